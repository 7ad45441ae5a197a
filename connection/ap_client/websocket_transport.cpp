// The only source file that sees websocketpp. That library does not build as C++20, so this file
// is compiled as C++17 (see CMakeLists.txt) and must stay within it.

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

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

using PlainClient = websocketpp::client<ClientConfig<websocketpp::config::asio_client>>;
using TlsClient = websocketpp::client<ClientConfig<websocketpp::config::asio_tls_client>>;
using SslContextPtr = std::shared_ptr<asio::ssl::context>;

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
    tls_.set_tls_init_handler([this](websocketpp::connection_hdl) { return MakeSslContext(); });
    tls_.set_socket_init_handler(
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
    if (secure) {
      OpenWith(tls_, tls_connection_, address, secure);
    } else {
      OpenWith(plain_, plain_connection_, address, secure);
    }
  }

  bool Send(const std::string& text) override {
    std::error_code error;
    if (plain_connection_ && open_) {
      error = plain_connection_->send(text, websocketpp::frame::opcode::text);
    } else if (tls_connection_ && open_) {
      error = tls_connection_->send(text, websocketpp::frame::opcode::text);
    } else {
      return false;
    }
    return !error;
  }

  void Ping() override {
    std::error_code error;
    if (plain_connection_ && open_) plain_connection_->ping("", error);
    if (tls_connection_ && open_) tls_connection_->ping("", error);
  }

  void Close() override {
    ++generation_;
    open_ = false;
    paused_ = false;
    if (plain_connection_) Kill(*plain_connection_);
    if (tls_connection_) Kill(*tls_connection_);
    plain_connection_.reset();
    tls_connection_.reset();
  }

  void SetReadingPaused(bool paused) override {
    if (paused == paused_ || !open_) return;
    paused_ = paused;
    if (plain_connection_) SetPaused(*plain_connection_, paused);
    if (tls_connection_) SetPaused(*tls_connection_, paused);
  }

  void Poll(std::size_t max_handlers, Clock::duration max_time) override {
    if (io_.stopped()) io_.restart();
    auto deadline = Clock::now() + max_time;
    for (std::size_t i = 0; i < max_handlers; ++i) {
      if (io_.poll_one() == 0) break;
      if (Clock::now() >= deadline) break;
    }
  }

  Clock::time_point last_received() const override { return last_received_; }

  bool MayBlockOnDestruction() const override { return lookup_may_run_; }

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

  template <class Client, class ConnectionPtr>
  void OpenWith(Client& client, ConnectionPtr& slot, const ServerAddress& address, bool secure) {
    auto uri =
        std::make_shared<websocketpp::uri>(secure, address.host, address.port, address.resource);
    std::error_code error;
    ConnectionPtr created = client.get_connection(uri, error);
    if (error || !created) {
      if (events_) events_->OnFail(ForLog(error.message()));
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
    created->set_open_handler([this, current](websocketpp::connection_hdl) {
      if (!current()) return;
      open_ = true;
      last_received_ = Clock::now();
      events_->OnOpen();
    });
    created->set_fail_handler([this, current](websocketpp::connection_hdl) {
      auto connection = current();
      if (!connection) return;
      std::string reason = DescribeFailure(*connection);
      if constexpr (std::is_same_v<Client, TlsClient>) {
        long verify = SSL_get_verify_result(connection->get_socket().native_handle());
        if (verify != X509_V_OK) {
          reason = "the server's certificate did not verify (" +
                   std::string(X509_verify_cert_error_string(verify)) + ")";
        }
      }
      if (connection->get_ec() != websocketpp::transport::error::timeout) lookup_may_run_ = false;
      ReleaseCurrent();
      events_->OnFail(std::move(reason));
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
    created->set_ping_handler([this, current](websocketpp::connection_hdl, std::string) {
      if (!current()) return false;
      last_received_ = Clock::now();
      return true;
    });
    created->set_pong_handler([this, current](websocketpp::connection_hdl, std::string) {
      if (current()) last_received_ = Clock::now();
    });
    slot = created;
    client.connect(created);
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
    plain_connection_.reset();
    tls_connection_.reset();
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
  PlainClient::connection_ptr plain_connection_;
  TlsClient::connection_ptr tls_connection_;
  uint64_t generation_ = 0;
  bool open_ = false;
  bool paused_ = false;
  bool lookup_may_run_ = false;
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
