// The only source file that sees websocketpp. That library does not build as C++20, so this file
// is compiled as C++17 (see CMakeLists.txt) and must stay within it.

#include <linux/sockios.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/extensions/permessage_deflate/enabled.hpp>

#include "connection/ap_client/event_loop.h"
#include "connection/ap_client/packets.h"
#include "connection/ap_client/transport.h"
#include "util/log.h"

namespace ap {
namespace {

// Our own limits on top of websocketpp's client configurations: server messages up to 16 MiB, a
// larger read buffer for big Connected and ReceivedItems packets, and step timeouts no shorter
// than the client's own deadline for a whole attempt.
template <class Base>
struct ClientConfig : Base {
  using type = ClientConfig;
  using base = Base;

  static const size_t connection_read_buffer_size = size_t{64} * 1024;
  static const size_t max_message_size = kMaxFrameBytes;
  static const long timeout_open_handshake = 30000;
  static const long timeout_close_handshake = 1000;
  static const long timeout_pong = 20000;

  struct transport_config : public base::transport_config {
    static const long timeout_socket_pre_init = 30000;
    static const long timeout_proxy = 30000;
    static const long timeout_socket_post_init = 30000;
    static const long timeout_dns_resolve = 30000;
    static const long timeout_connect = 30000;
    static const long timeout_socket_shutdown = 1000;
  };
  using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
};

// websocketpp's permessage-deflate extension (its negotiation, and the compression of what we
// send) with an inflater of our own for what the server sends. websocketpp's inflater checks the
// size limit against the compressed bytes only, so that a frame of a few megabytes could inflate
// to gigabytes; and a message whose deflate stream ends with a final block, which the extension
// allows a sender to write, leaves it at the end of its stream, so that every later message
// inflates to nothing. This one is told where each message ends (see the processor below).
//
// Whatever the server's context takeover, the window of what came before is kept across
// messages: a server that takes its context over refers back into it, one that does not never
// does. A stream that ends starts a new one on the same window, within a message or at the next.
template <class Config>
class ServerInflate : public websocketpp::extensions::permessage_deflate::enabled<Config> {
 public:
  ServerInflate() = default;
  ServerInflate(const ServerInflate&) = delete;
  ServerInflate& operator=(const ServerInflate&) = delete;
  ~ServerInflate() {
    if (ready_) inflateEnd(&stream_);
  }

  std::error_code init(bool is_server) {
    std::error_code error = Base::init(is_server);
    if (error || ready_) return error;
    // The widest window reads what a sender wrote with any narrower one.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return ZlibError();
    ready_ = true;
    return {};
  }

  // A piece of a compressed message's payload, inflated onto `out` (the message so far).
  std::error_code Inflate(const uint8_t* data, std::size_t length, std::string& out) {
    if (!ready_) return ZlibError();
    while (length > 0) {
      // What follows a final block within its message (padding, or a stream of its own) is read
      // as a new stream on the same window.
      if (stream_ended_ && !StartStreamAgain()) return ZlibError();
      const auto piece = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
      stream_.next_in = const_cast<Bytef*>(data);
      stream_.avail_in = piece;
      std::error_code error = Drain(out);
      const std::size_t used = piece - stream_.avail_in;
      read_in_message_ += used;
      data += used;
      length -= used;
      if (error) return error;
    }
    return {};
  }

  // The message is complete: the four bytes that the sender left off its flush go in, unless its
  // stream ended with a final block (after which they mean nothing) or it read nothing at all.
  std::error_code EndMessage(std::string& out) {
    if (!ready_) return ZlibError();
    std::error_code error;
    if (!stream_ended_ && read_in_message_ > 0) {
      static const uint8_t kTail[4] = {0x00, 0x00, 0xff, 0xff};
      stream_.next_in = const_cast<Bytef*>(kTail);
      stream_.avail_in = sizeof kTail;
      error = Drain(out);
    }
    read_in_message_ = 0;
    if (!error && stream_ended_ && !StartStreamAgain()) error = ZlibError();
    return error;
  }

 private:
  using Base = websocketpp::extensions::permessage_deflate::enabled<Config>;

  static std::error_code ZlibError() {
    return websocketpp::extensions::permessage_deflate::error::make_error_code(
        websocketpp::extensions::permessage_deflate::error::zlib_error);
  }

  // Inflates the stream's input onto `out` until the input is used up or the stream ends. Each
  // step writes at most a buffer's worth, so the message can pass its limit by no more than that.
  std::error_code Drain(std::string& out) {
    unsigned char buffer[16384];
    for (;;) {
      stream_.next_out = buffer;
      stream_.avail_out = sizeof buffer;
      const int result = inflate(&stream_, Z_SYNC_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream_.avail_out);
      if (out.size() > kMaxFrameBytes) {
        return websocketpp::processor::error::make_error_code(
            websocketpp::processor::error::message_too_big);
      }
      if (result == Z_STREAM_END) {
        stream_ended_ = true;
        return {};
      }
      // No progress: the input is used up and nothing more waits to come out.
      if (result == Z_BUF_ERROR) return {};
      if (result != Z_OK) return ZlibError();
      if (stream_.avail_in == 0 && stream_.avail_out > 0) return {};
    }
  }

  // A new deflate stream on the window of the old one.
  bool StartStreamAgain() {
    unsigned char window[1u << MAX_WBITS];
    uInt size = sizeof window;
    stream_ended_ = false;
    read_in_message_ = 0;
    return inflateGetDictionary(&stream_, window, &size) == Z_OK &&
           inflateReset(&stream_) == Z_OK &&
           (size == 0 || inflateSetDictionary(&stream_, window, size) == Z_OK);
  }

  z_stream stream_{};
  bool ready_ = false;
  bool stream_ended_ = false;        // the stream read a final block
  std::size_t read_in_message_ = 0;  // bytes of this message the current stream has read
};

template <class Deflate>
constexpr bool kInflatesItself = false;
template <class Config>
constexpr bool kInflatesItself<ServerInflate<Config>> = true;

// The same client, offering permessage-deflate in its upgrade request.
template <class Base>
struct DeflateConfig : ClientConfig<Base> {
  using type = DeflateConfig;
  using permessage_deflate_type = ServerInflate<typename Base::permessage_deflate_config>;
};

using PlainConfig = ClientConfig<websocketpp::config::asio_client>;
using TlsConfig = ClientConfig<websocketpp::config::asio_tls_client>;
using PlainDeflateConfig = DeflateConfig<websocketpp::config::asio_client>;
using TlsDeflateConfig = DeflateConfig<websocketpp::config::asio_tls_client>;

// What websocketpp's frame reader does with a piece of a data or control frame's payload, less
// its check of text against UTF-8: compressed pieces go to our inflater, the rest is appended as
// it came. (A server's frames are never masked; the frame reader has refused any that are.)
template <class Message, class Deflate>
std::error_code TakePayload(Message& message, Deflate& deflate, uint8_t* data, std::size_t length) {
  std::string& out = message.msg_ptr->get_raw_payload();
  if constexpr (kInflatesItself<Deflate>) {
    if (deflate.is_enabled() && message.msg_ptr->get_compressed()) {
      return deflate.Inflate(data, length, out);
    }
  }
  out.append(reinterpret_cast<const char*>(data), length);
  return {};
}

template <class Message, class Deflate>
std::error_code EndPayload(Message& message, Deflate& deflate) {
  if constexpr (kInflatesItself<Deflate>) {
    if (deflate.is_enabled() && message.msg_ptr->get_compressed()) {
      return deflate.EndMessage(message.msg_ptr->get_raw_payload());
    }
  }
  return {};
}

}  // namespace
}  // namespace ap

// websocketpp's frame reader, changed in two of its steps for our client's configurations. Text
// is taken as the bytes it is: websocketpp would close the socket at the first byte that is no
// UTF-8 (code 1007), and against a server whose data package holds one the client would reconnect
// for ever; the session reads such text leniently instead. And the end of each compressed message
// is told to the inflater rather than fed to it as four more bytes.
#define VANTREL_READ_SERVER_PAYLOADS(Config)                                                    \
  template <>                                                                                   \
  size_t hybi13<Config>::process_payload_bytes(uint8_t* buf, size_t len, lib::error_code& ec) { \
    ec = ap::TakePayload(*m_current_msg, m_permessage_deflate, buf, len);                       \
    if (ec) return 0;                                                                           \
    m_bytes_needed -= len;                                                                      \
    return len;                                                                                 \
  }                                                                                             \
  template <>                                                                                   \
  lib::error_code hybi13<Config>::finalize_message() {                                          \
    lib::error_code ec = ap::EndPayload(*m_current_msg, m_permessage_deflate);                  \
    if (!ec) m_state = READY;                                                                   \
    return ec;                                                                                  \
  }

namespace websocketpp::processor {
VANTREL_READ_SERVER_PAYLOADS(ap::PlainConfig)
VANTREL_READ_SERVER_PAYLOADS(ap::TlsConfig)
VANTREL_READ_SERVER_PAYLOADS(ap::PlainDeflateConfig)
VANTREL_READ_SERVER_PAYLOADS(ap::TlsDeflateConfig)
}  // namespace websocketpp::processor

#undef VANTREL_READ_SERVER_PAYLOADS

namespace ap {
namespace {

using PlainClient = websocketpp::client<PlainConfig>;
using TlsClient = websocketpp::client<TlsConfig>;
using PlainDeflateClient = websocketpp::client<PlainDeflateConfig>;
using TlsDeflateClient = websocketpp::client<TlsDeflateConfig>;
using SslContextPtr = std::shared_ptr<asio::ssl::context>;

// A pong from the client on the wire: two header bytes and the mask, then the ping's payload.
constexpr std::size_t kPongFrameBytes = 6;
// One pong answers every ping before it, so pongs go out at most this often; sooner only when
// the pongs they stand for would take this many bytes, so that a server that reads them is never
// taken for one that reads nothing.
constexpr auto kPongInterval = std::chrono::milliseconds(100);
constexpr std::size_t kPongAtOnceAbove = std::size_t{64} << 10;
// What waits to be sent is looked at this long after a frame was queued: long enough for a
// server that reads to take it.
constexpr auto kSendSettleDelay = std::chrono::milliseconds(100);

template <class Client>
constexpr bool kOffersDeflate =
    std::is_same_v<Client, PlainDeflateClient> || std::is_same_v<Client, TlsDeflateClient>;
template <class Client>
constexpr bool kIsTls =
    std::is_same_v<Client, TlsClient> || std::is_same_v<Client, TlsDeflateClient>;

// Why the server's answer to our permessage-deflate offer cannot be used, or nothing when it can
// (or the server declined to compress). A server that answers with the extension compresses its
// frames, and websocketpp, having failed to take the answer, would refuse the first of them; so
// the answer is put once more to the very negotiation websocketpp ran on it.
template <class Config>
std::optional<std::string> UnusableDeflateAnswer(websocketpp::connection<Config>& connection) {
  const std::string& header = connection.get_response_header("Sec-WebSocket-Extensions");
  if (header.empty()) return std::nullopt;
  websocketpp::http::parameter_list extensions;
  if (connection.get_response().get_header_as_plist("Sec-WebSocket-Extensions", extensions)) {
    return "the answer \"" + ForLog(header, 120) + "\" cannot be read";
  }
  std::string reason = "the answer \"" + ForLog(header, 120) + "\" names no permessage-deflate";
  for (const auto& [name, attributes] : extensions) {
    if (name != "permessage-deflate") continue;
    typename Config::permessage_deflate_type probe;
    std::error_code error = probe.negotiate(attributes).first;
    if (!error) error = probe.init(false);
    if (!error) return std::nullopt;
    reason = "websocketpp cannot take the answer \"" + ForLog(header, 120) + "\" (" +
             error.message() + ")";
  }
  return reason;
}

template <class Connection>
std::string DescribeFailure(Connection& connection) {
  std::string reason = connection.get_ec().message();
  // Only a failed TLS handshake says more underneath (a plain port, a protocol mismatch).
  namespace socket_errors = websocketpp::transport::asio::socket::error;
  auto transport_error = connection.get_transport_ec();
  if (transport_error &&
      connection.get_ec() == websocketpp::transport::asio::socket::make_error_code(
                                 socket_errors::tls_handshake_failed)) {
    reason += " (" + transport_error.message() + ")";
  }
  int status = connection.get_response_code();
  if (status != 0 && status != 101) reason += ", HTTP status " + std::to_string(status);
  return ForLog(reason, 300);
}

template <class Connection>
std::string DescribeClose(Connection& connection) {
  auto remote = connection.get_remote_close_code();
  if (remote != websocketpp::close::status::no_status &&
      remote != websocketpp::close::status::abnormal_close) {
    std::string reason = "closed by the server, code " + std::to_string(remote);
    if (!connection.get_remote_close_reason().empty()) {
      reason += ": " + ForLog(connection.get_remote_close_reason(), 120);
    }
    return reason;
  }
  auto local = connection.get_local_close_code();
  if (local == websocketpp::close::status::message_too_big) {
    return "the server sent a message larger than 16 MiB";
  }
  if (connection.get_ec()) return "connection lost: " + ForLog(connection.get_ec().message(), 200);
  return "connection closed, code " + std::to_string(local);
}

class WebSocketTransport final : public Transport {
 public:
  WebSocketTransport(TransportEvents& events, EventLoop& loop, std::string cert_file_path)
      : events_(&events), cert_file_path_(std::move(cert_file_path)), loop_(loop) {
    Setup(plain_);
    Setup(tls_);
    Setup(plain_deflate_);
    Setup(tls_deflate_);
    SetupTls(tls_);
    SetupTls(tls_deflate_);
  }

  ~WebSocketTransport() override {
    events_ = nullptr;
    *alive_ = false;
    Close();
    settle_timer_.Cancel();
    // Let the cancelled operations finish while everything they refer to still exists.
    loop_.Drain();
  }

  void Open(const ServerAddress& address, bool secure) override {
    Close();
    host_ = address.host;
    host_is_ip_ = address.HostIsIpLiteral();
    if (!host_is_ip_) lookup_may_run_ = true;
    const bool deflate = !deflate_unusable_;
    if (secure && deflate) {
      OpenWith(tls_deflate_, tls_deflate_connection_, address);
    } else if (secure) {
      OpenWith(tls_, tls_connection_, address);
    } else if (deflate) {
      OpenWith(plain_deflate_, plain_deflate_connection_, address);
    } else {
      OpenWith(plain_, plain_connection_, address);
    }
  }

  bool Send(const std::string& text) override {
    if (!open_) return false;
    bool sent = false;
    ForCurrent(
        [&](auto& connection) { sent = !connection.send(text, websocketpp::frame::opcode::text); });
    if (sent) SettleBy(Clock::now() + kSendSettleDelay);
    return sent;
  }

  void Ping() override {
    if (!open_) return;
    ForCurrent([](auto& connection) {
      std::error_code ignored;
      connection.ping("", ignored);
    });
  }

  void Close() override {
    ++generation_;
    open_ = false;
    pause_wanted_ = false;
    reading_stopped_ = false;
    compressed_ = false;
    owed_pong_.reset();
    owed_pong_bytes_ = 0;
    reopen_without_deflate_.reset();
    settle_timer_.Cancel();
    ForCurrent([](auto& connection) { Kill(connection); });
    ForgetConnections();
  }

  // websocketpp's own pause and resume are posted to the io context, and its resume starts a read
  // whether or not one is still outstanding: paused and resumed before the last read completed,
  // a connection reads twice at once into its one buffer, which cuts messages and ends the socket.
  // So reading stops only inside the message handler, where the read that brought the message has
  // completed and the next is not yet started, and starts again only once it has stopped.
  void SetReadingPaused(bool paused) override {
    if (!open_) return;
    pause_wanted_ = paused;
    if (paused || !reading_stopped_) return;
    reading_stopped_ = false;
    ForCurrent([](auto& connection) { connection.handle_resume_reading(); });
  }

  Clock::time_point last_received() const override { return last_received_; }

  bool MayBlockOnDestruction() const override { return lookup_may_run_; }

  bool compressed() const override { return open_ && compressed_; }

 private:
  template <class Client>
  void Setup(Client& client) {
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    client.init_asio(&loop_.io());
    client.set_user_agent("Vantrel");
    client.set_max_message_size(kMaxFrameBytes);
    // A finished host-name lookup is the only one that could keep the destructor waiting.
    client.set_tcp_pre_init_handler(
        [this](websocketpp::connection_hdl) { lookup_may_run_ = false; });
  }

  template <class Client>
  void SetupTls(Client& client) {
    client.set_tls_init_handler([this](websocketpp::connection_hdl) { return MakeSslContext(); });
    client.set_socket_init_handler(
        [this](websocketpp::connection_hdl, asio::ssl::stream<asio::ip::tcp::socket>& stream) {
          // Chain verification alone would accept any trusted certificate; bind it to our host.
          SSL* ssl = stream.native_handle();
          SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
          if (host_is_ip_) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
          } else {
            SSL_set1_host(ssl, host_.c_str());
          }
        });
  }

  SslContextPtr MakeSslContext() {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
    context->set_verify_mode(asio::ssl::verify_peer);
    std::error_code error;
    if (!cert_file_path_.empty()) {
      context->load_verify_file(cert_file_path_, error);
      if (!error) return context;
      if (!reported_cert_file_) {
        reported_cert_file_ = true;
        WriteLog("AP: could not use the certificate file " + ForLog(cert_file_path_) + " (" +
                 error.message() + "); verifying against the system's trusted certificates");
      }
    }
    context->set_default_verify_paths(error);
    return context;
  }

  // Calls `use` with the current socket's connection, if there is one.
  template <class Use>
  void ForCurrent(Use use) {
    if (plain_connection_) use(*plain_connection_);
    if (tls_connection_) use(*tls_connection_);
    if (plain_deflate_connection_) use(*plain_deflate_connection_);
    if (tls_deflate_connection_) use(*tls_deflate_connection_);
  }

  void ForgetConnections() {
    plain_connection_.reset();
    tls_connection_.reset();
    plain_deflate_connection_.reset();
    tls_deflate_connection_.reset();
  }

  // The server answered our offer with a permessage-deflate that websocketpp did not take: this
  // socket would fail at the server's first compressed frame. The same attempt goes on, at once,
  // on a socket that offers no compression; the transport offers none to this server again.
  void FallBackWithoutDeflate(const ServerAddress& address, bool secure, const std::string& why) {
    WriteLog("AP: not compressing: " + why + "; opening again without compression");
    deflate_unusable_ = true;
    ++generation_;
    reopen_without_deflate_.emplace(address, secure);
    // Outside websocketpp's handlers, so that the old socket is left alone while it unwinds.
    loop_.Post([this, alive = alive_] {
      if (!*alive || !reopen_without_deflate_) return;
      auto [reopen_address, reopen_secure] = std::move(*reopen_without_deflate_);
      reopen_without_deflate_.reset();
      Open(reopen_address, reopen_secure);
    });
  }

  template <class Client, class ConnectionPtr>
  void OpenWith(Client& client, ConnectionPtr& slot, const ServerAddress& address) {
    constexpr bool secure = kIsTls<Client>;
    auto uri =
        std::make_shared<websocketpp::uri>(secure, address.host, address.port, address.resource);
    std::error_code error;
    ConnectionPtr created = client.get_connection(uri, error);
    if (error || !created) {
      if (events_) events_->OnFail(ForLog(error.message()), false);
      return;
    }
    const uint64_t generation = generation_;
    using Connection = typename Client::connection_type;
    std::weak_ptr<Connection> weak = created;
    // Every callback first checks that its socket is still the current one; a socket dropped while
    // its host-name lookup or handshake was still running is killed at its next sign of life.
    auto current = [this, generation, weak]() -> std::shared_ptr<Connection> {
      auto locked = weak.lock();
      if (!locked) return nullptr;
      if (generation != generation_ || events_ == nullptr) {
        Kill(*locked);
        return nullptr;
      }
      return locked;
    };
    created->set_tcp_post_init_handler([current](websocketpp::connection_hdl) { current(); });
    created->set_open_handler([this, current, address](websocketpp::connection_hdl) {
      auto connection = current();
      if (!connection) return;
      if constexpr (kOffersDeflate<Client>) {
        if (auto unusable = UnusableDeflateAnswer(*connection)) {
          Kill(*connection);
          FallBackWithoutDeflate(address, secure, *unusable);
          return;
        }
        compressed_ = !connection->get_response_header("Sec-WebSocket-Extensions").empty();
      }
      open_ = true;
      last_received_ = Clock::now();
      events_->OnOpen();
    });
    created->set_fail_handler([this, current, address](websocketpp::connection_hdl) {
      auto connection = current();
      if (!connection) return;
      if constexpr (kOffersDeflate<Client>) {
        if (connection->get_ec() == websocketpp::error::extension_neg_failed) {
          FallBackWithoutDeflate(address, secure, "the extension could not be set up");
          return;
        }
      }
      std::string reason = DescribeFailure(*connection);
      bool certificate_rejected = false;
      if constexpr (secure) {
        long verify = SSL_get_verify_result(connection->get_socket().native_handle());
        if (verify != X509_V_OK) {
          reason = X509_verify_cert_error_string(verify);
          certificate_rejected = true;
        }
      }
      if (connection->get_ec() != websocketpp::transport::error::timeout) lookup_may_run_ = false;
      ReleaseCurrent();
      events_->OnFail(std::move(reason), certificate_rejected);
    });
    created->set_close_handler([this, current](websocketpp::connection_hdl) {
      auto connection = current();
      if (!connection) return;
      std::string reason = DescribeClose(*connection);
      ReleaseCurrent();
      events_->OnClose(std::move(reason));
    });
    created->set_message_handler(
        [this, current](websocketpp::connection_hdl, typename Client::message_ptr message) {
          auto connection = current();
          if (!connection) return;
          last_received_ = Clock::now();
          if (message->get_opcode() == websocketpp::frame::opcode::text) {
            events_->OnText(std::move(message->get_raw_payload()));
          } else {
            events_->OnBinary(message->get_payload().size());
          }
          if (pause_wanted_ && !reading_stopped_) {
            // Called directly, not posted: the read that follows this frame is then never made.
            connection->handle_pause_reading();
            reading_stopped_ = true;
          }
        });
    created->set_ping_handler([this, current](websocketpp::connection_hdl, std::string payload) {
      if (!current()) return false;
      last_received_ = Clock::now();
      // websocketpp would queue a pong for every ping, and a flood of pings would pile them up
      // faster than they go out. One pong for the latest ping, which answers all before it, is
      // sent once the network work at hand is done.
      owed_pong_bytes_ += kPongFrameBytes + payload.size();
      owed_pong_ = std::move(payload);
      SettleBy(owed_pong_bytes_ > kPongAtOnceAbove
                   ? Clock::now()
                   : std::max(Clock::now(), last_pong_ + kPongInterval));
      return false;
    });
    created->set_pong_handler([this, current](websocketpp::connection_hdl, const std::string&) {
      if (current()) last_received_ = Clock::now();
    });
    slot = created;
    client.connect(created);
  }

  // Whether the socket beneath the connection has room for more bytes now.
  template <class Connection>
  static bool TakesWrites(Connection& connection) {
    pollfd socket{connection.get_raw_socket().native_handle(), POLLOUT, 0};
    return ::poll(&socket, 1, 0) == 1 && (socket.revents & POLLOUT) != 0;
  }

  // Bytes written to the socket that the server has not taken yet.
  template <class Connection>
  static std::size_t UnreadBySocket(Connection& connection) {
    int queued = 0;
    if (ioctl(connection.get_raw_socket().native_handle(), SIOCOUTQ, &queued) != 0) return 0;
    return queued > 0 ? static_cast<std::size_t>(queued) : 0;
  }

  // Makes SettleWhatWaits run at `when` at the latest.
  void SettleBy(Clock::time_point when) {
    if (settle_timer_.armed() && settle_timer_.when() <= when) return;
    settle_timer_.At(when, [this] { SettleWhatWaits(); });
  }

  // After the network work that follows a send or a ping: what waits to be sent (in websocketpp,
  // in the socket, and the pongs owed) past kMaxWaitingToSend means a server that reads nothing,
  // and the socket is dropped as a dead peer; otherwise an owed pong goes out if the socket takes
  // writes, or is tried again a little later.
  void SettleWhatWaits() {
    if (!open_) return;
    std::size_t unread = 0;
    ForCurrent([&](auto& connection) {
      unread += connection.get_buffered_amount() + UnreadBySocket(connection);
    });
    const std::size_t waiting = unread + owed_pong_bytes_;
    if (waiting > kMaxWaitingToSend) {
      // Reset rather than closed: a close would leave the kernel trying to hand what waits to a
      // peer that takes nothing.
      ForCurrent([](auto& connection) {
        linger reset{1, 0};
        setsockopt(connection.get_raw_socket().native_handle(), SOL_SOCKET, SO_LINGER, &reset,
                   sizeof reset);
        Kill(connection);
      });
      ReleaseCurrent();
      events_->OnClose("the server reads nothing: " + std::to_string(waiting) +
                       " bytes wait to be sent; leaving it as a dead peer");
      return;
    }
    if (owed_pong_) {
      ForCurrent([&](auto& connection) {
        if (!TakesWrites(connection)) return;
        std::error_code ignored;
        connection.pong(*owed_pong_, ignored);
        owed_pong_.reset();
        owed_pong_bytes_ = 0;
        last_pong_ = Clock::now();
      });
    }
    // Looked at again while anything waits: until the server has taken it all, or has been left.
    if (owed_pong_) {
      SettleBy(Clock::now() + kPongInterval);
    } else if (unread > 0) {
      SettleBy(Clock::now() + kSendSettleDelay);
    }
  }

  // Forgets the current socket after websocketpp has finished with it.
  void ReleaseCurrent() {
    ++generation_;
    open_ = false;
    pause_wanted_ = false;
    reading_stopped_ = false;
    owed_pong_.reset();
    owed_pong_bytes_ = 0;
    settle_timer_.Cancel();
    ForgetConnections();
  }

  // Closing the bottom socket cancels whatever the connection is doing; its handlers then find
  // that it is no longer current.
  template <class Connection>
  static void Kill(Connection& connection) {
    std::error_code ignored;
    connection.get_raw_socket().close(ignored);
  }

  TransportEvents* events_;
  std::string cert_file_path_;
  bool reported_cert_file_ = false;
  // Outlives the transport: its sockets and timers go before the loop does.
  EventLoop& loop_;
  // False once the transport is being destroyed, for work posted to the loop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PlainClient plain_;
  TlsClient tls_;
  PlainDeflateClient plain_deflate_;
  TlsDeflateClient tls_deflate_;
  // At most one of these is set: the current socket's connection.
  PlainClient::connection_ptr plain_connection_;
  TlsClient::connection_ptr tls_connection_;
  PlainDeflateClient::connection_ptr plain_deflate_connection_;
  TlsDeflateClient::connection_ptr tls_deflate_connection_;
  uint64_t generation_ = 0;
  bool open_ = false;
  // Reading is to stop at the next message; it has stopped, and no read is outstanding.
  bool pause_wanted_ = false;
  bool reading_stopped_ = false;
  bool lookup_may_run_ = false;
  // The open socket negotiated permessage-deflate.
  bool compressed_ = false;
  // The server gave an answer to the offer that websocketpp cannot take; no more offers.
  bool deflate_unusable_ = false;
  // The payload of the latest ping not yet answered, and what the pongs owed would take on the
  // wire.
  std::optional<std::string> owed_pong_;
  std::size_t owed_pong_bytes_ = 0;
  Clock::time_point last_pong_;
  LoopTimer settle_timer_{loop_};
  // An open to make at the end of the current Poll, without the offer.
  std::optional<std::pair<ServerAddress, bool>> reopen_without_deflate_;
  std::string host_;
  bool host_is_ip_ = false;
  Clock::time_point last_received_ = Clock::now();
};

}  // namespace

std::unique_ptr<Transport> MakeWebSocketTransport(TransportEvents& events, EventLoop& loop,
                                                  std::string cert_file_path) {
  return std::make_unique<WebSocketTransport>(events, loop, std::move(cert_file_path));
}

}  // namespace ap
