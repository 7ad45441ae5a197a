// The only source file that sees websocketpp. That library does not build as C++20, so this file
// is compiled as C++17 (see CMakeLists.txt) and must stay within it.

#include <linux/sockios.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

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

  static const size_t connection_read_buffer_size = 64 * 1024;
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

// websocketpp's permessage-deflate extension with a bound on what a message inflates to. The
// library checks its size limit against the compressed bytes only, so without this a frame of a
// few megabytes could inflate to gigabytes. The input goes to the inflater in slices small
// enough that none can overshoot the limit by more than about a megabyte.
template <class Config>
class BoundedDeflate : public websocketpp::extensions::permessage_deflate::enabled<Config> {
 public:
  std::error_code decompress(uint8_t const* buffer, size_t length, std::string& out) {
    constexpr size_t kSlice = 1024;
    for (size_t offset = 0; offset < length; offset += kSlice) {
      std::error_code error =
          Base::decompress(buffer + offset, std::min(kSlice, length - offset), out);
      if (error) return error;
      if (out.size() > kMaxFrameBytes) {
        return websocketpp::processor::error::make_error_code(
            websocketpp::processor::error::message_too_big);
      }
    }
    return {};
  }

 private:
  using Base = websocketpp::extensions::permessage_deflate::enabled<Config>;
};

// The same client, offering permessage-deflate in its upgrade request.
template <class Base>
struct DeflateConfig : ClientConfig<Base> {
  using type = DeflateConfig;
  using permessage_deflate_type = BoundedDeflate<typename Base::permessage_deflate_config>;
};

using PlainClient = websocketpp::client<ClientConfig<websocketpp::config::asio_client>>;
using TlsClient = websocketpp::client<ClientConfig<websocketpp::config::asio_tls_client>>;
using PlainDeflateClient = websocketpp::client<DeflateConfig<websocketpp::config::asio_client>>;
using TlsDeflateClient = websocketpp::client<DeflateConfig<websocketpp::config::asio_tls_client>>;
using SslContextPtr = std::shared_ptr<asio::ssl::context>;

// A pong from the client on the wire: two header bytes and the mask, then the ping's payload.
constexpr std::size_t kPongFrameBytes = 6;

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
  WebSocketTransport(TransportEvents& events, std::string cert_file_path)
      : events_(&events), cert_file_path_(std::move(cert_file_path)) {
    Setup(plain_);
    Setup(tls_);
    Setup(plain_deflate_);
    Setup(tls_deflate_);
    SetupTls(tls_);
    SetupTls(tls_deflate_);
  }

  ~WebSocketTransport() override {
    events_ = nullptr;
    Close();
    // Let the cancelled operations finish while everything they refer to still exists.
    io_.restart();
    for (int i = 0; i < 1000 && io_.poll_one() > 0; ++i) {
    }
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
    paused_ = false;
    compressed_ = false;
    owed_pong_.reset();
    owed_pong_bytes_ = 0;
    reopen_without_deflate_.reset();
    ForCurrent([](auto& connection) { Kill(connection); });
    ForgetConnections();
  }

  void SetReadingPaused(bool paused) override {
    if (paused == paused_ || !open_) return;
    paused_ = paused;
    ForCurrent([paused](auto& connection) { SetPaused(connection, paused); });
  }

  void Poll(std::size_t max_handlers, Clock::duration max_time) override {
    if (io_.stopped()) io_.restart();
    auto deadline = Clock::now() + max_time;
    for (std::size_t i = 0; i < max_handlers; ++i) {
      if (io_.poll_one() == 0) break;
      if (Clock::now() >= deadline) break;
    }
    SettleWhatWaits();
    if (reopen_without_deflate_) {
      // Outside websocketpp's handlers, so that the old socket is left alone while it unwinds.
      auto [address, secure] = std::move(*reopen_without_deflate_);
      reopen_without_deflate_.reset();
      Open(address, secure);
    }
  }

  Clock::time_point last_received() const override { return last_received_; }

  bool MayBlockOnDestruction() const override { return lookup_may_run_; }

  bool compressed() const override { return open_ && compressed_; }

 private:
  template <class Client>
  void Setup(Client& client) {
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    client.init_asio(&io_);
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
          if (!current()) return;
          last_received_ = Clock::now();
          if (message->get_opcode() == websocketpp::frame::opcode::text) {
            events_->OnText(std::move(message->get_raw_payload()));
          } else {
            events_->OnBinary(message->get_payload().size());
          }
        });
    created->set_ping_handler([this, current](websocketpp::connection_hdl, std::string payload) {
      if (!current()) return false;
      last_received_ = Clock::now();
      // websocketpp would queue a pong for every ping, and a flood of pings would pile them up
      // faster than they go out. The pong is sent after the poll's network work, one for the
      // latest ping, which answers all before it.
      owed_pong_bytes_ += kPongFrameBytes + payload.size();
      owed_pong_ = std::move(payload);
      return false;
    });
    created->set_pong_handler([this, current](websocketpp::connection_hdl, std::string) {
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

  // After the network work of a poll: what waits to be sent (in websocketpp, in the socket, and
  // the pongs owed) past kMaxWaitingToSend means a server that reads nothing, and the socket is
  // dropped as a dead peer; otherwise an owed pong goes out if the socket takes writes.
  void SettleWhatWaits() {
    if (!open_) return;
    std::size_t waiting = owed_pong_bytes_;
    ForCurrent([&](auto& connection) {
      waiting += connection.get_buffered_amount() + UnreadBySocket(connection);
    });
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
    if (!owed_pong_) return;
    ForCurrent([&](auto& connection) {
      if (!TakesWrites(connection)) return;
      std::error_code ignored;
      connection.pong(*owed_pong_, ignored);
      owed_pong_.reset();
      owed_pong_bytes_ = 0;
    });
  }

  template <class Connection>
  static void SetPaused(Connection& connection, bool paused) {
    if (paused) {
      connection.pause_reading();
    } else {
      connection.resume_reading();
    }
  }

  // Forgets the current socket after websocketpp has finished with it.
  void ReleaseCurrent() {
    ++generation_;
    open_ = false;
    owed_pong_.reset();
    owed_pong_bytes_ = 0;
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
  // Declared before the clients: their sockets and timers must go before it does.
  asio::io_context io_{1};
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
  bool paused_ = false;
  bool lookup_may_run_ = false;
  // The open socket negotiated permessage-deflate.
  bool compressed_ = false;
  // The server gave an answer to the offer that websocketpp cannot take; no more offers.
  bool deflate_unusable_ = false;
  // The payload of the latest ping not yet answered, and what the pongs owed would take on the
  // wire.
  std::optional<std::string> owed_pong_;
  std::size_t owed_pong_bytes_ = 0;
  // An open to make at the end of the current Poll, without the offer.
  std::optional<std::pair<ServerAddress, bool>> reopen_without_deflate_;
  std::string host_;
  bool host_is_ip_ = false;
  Clock::time_point last_received_ = Clock::now();
};

}  // namespace

std::unique_ptr<Transport> MakeWebSocketTransport(TransportEvents& events,
                                                  std::string cert_file_path) {
  return std::make_unique<WebSocketTransport>(events, std::move(cert_file_path));
}

}  // namespace ap
