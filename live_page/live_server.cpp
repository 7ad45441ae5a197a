// The live page's server over websocketpp, which serves the page's HTTP request as well as its
// WebSocket. websocketpp does not build as C++20, so this file is compiled as C++17 (see
// CMakeLists.txt) and must stay within it.

#include "live_page/live_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Handle = websocketpp::connection_hdl;
namespace status = websocketpp::http::status_code;

// The kernel's share of what is on its way to a page; what does not fit waits in the
// connection's queue, which most_queued_bytes bounds.
constexpr int kSocketSendBuffer = 256 * 1024;
// A request, or a page that does not answer the closing handshake, has this long.
constexpr long kHandshakeTimeoutMs = 5000;
constexpr long kCloseTimeoutMs = 1000;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

class LiveServer::Impl {
 public:
  explicit Impl(LiveServerOptions options) : options_(std::move(options)) {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.init_asio(&io_);
    server_.set_reuse_addr(true);
    server_.set_open_handshake_timeout(kHandshakeTimeoutMs);
    server_.set_close_handshake_timeout(kCloseTimeoutMs);
    server_.set_max_message_size(LiveServer::kMostInputBytes);
    server_.set_max_http_body_size(LiveServer::kMostInputBytes);
    // Once the socket is accepted: before, it is not open yet.
    server_.set_tcp_post_init_handler([this](Handle hdl) {
      std::error_code ec;
      Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
      if (!ec) {
        con->get_raw_socket().set_option(asio::socket_base::send_buffer_size(kSocketSendBuffer),
                                         ec);
      }
    });
    server_.set_http_handler([this](Handle hdl) { AnswerRequest(hdl); });
    server_.set_validate_handler([this](Handle hdl) { return AcceptsWebSocket(hdl); });
    server_.set_open_handler([this](Handle hdl) { Opened(hdl); });
    server_.set_close_handler([this](Handle hdl) { Forget(hdl); });
    server_.set_fail_handler([this](Handle hdl) { Forget(hdl); });
    server_.set_message_handler(
        [this](Handle hdl, Server::message_ptr message) { Received(hdl, message->get_payload()); });
    server_.set_ping_handler([this](Handle hdl, const std::string& payload) {
      Received(hdl, payload);
      return true;
    });
    server_.set_pong_handler(
        [this](Handle hdl, const std::string& payload) { Received(hdl, payload); });
  }

  ~Impl() {
    if (!thread_.joinable()) return;
    std::promise<void> closed;
    asio::post(io_, [this, &closed] {
      std::error_code ignored;
      server_.stop_listening(ignored);
      for (auto& page : pages_) Disconnect(page.first);
      pages_.clear();
      pages_open_ = 0;
      closed.set_value();
    });
    // The loop answers at once unless a handler is stuck; it is stopped either way, and what the
    // pages still had on its way is dropped with it.
    closed.get_future().wait_for(std::chrono::seconds(2));
    work_.reset();
    io_.stop();
    thread_.join();
  }

  bool Listen(std::string* error) {
    std::error_code ec;
    server_.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), options_.port), ec);
    if (!ec) server_.start_accept(ec);
    if (!ec) port_ = server_.get_local_endpoint(ec).port();
    if (ec) {
      if (error != nullptr) {
        *error = "127.0.0.1:" + std::to_string(options_.port) + ": " + ec.message();
      }
      std::error_code ignored;
      server_.stop_listening(ignored);
      return false;
    }
    thread_ = std::thread([this] { io_.run(); });
    return true;
  }

  uint16_t Port() const { return port_; }

  void Publish(LiveState state) {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_ = std::move(state);
    if (send_posted_) return;  // the send on its way takes this state instead
    send_posted_ = true;
    asio::post(io_, [this] { SendLatest(); });
  }

  LiveServer::Counts GetCounts() const {
    LiveServer::Counts counts;
    counts.pages = pages_open_.load();
    counts.dropped_slow = dropped_slow_.load();
    counts.dropped_input = dropped_input_.load();
    counts.states_sent = states_sent_.load();
    return counts;
  }

 private:
  // Whether the request names this server: a page on another site that a name of its own leads
  // here (DNS rebinding) names that instead.
  bool HostIsOurs(const Server::connection_ptr& con) const {
    const std::string host = Lower(con->get_request_header("Host"));
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
  }

  // A browser names the page that opens a WebSocket; only this page may.
  bool OriginIsOurs(const Server::connection_ptr& con) const {
    const std::string origin = Lower(con->get_request_header("Origin"));
    if (origin.empty()) return true;  // not a browser's page: a program on this computer
    const std::string port = ":" + std::to_string(port_);
    return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
  }

  void AnswerRequest(Handle hdl) {
    std::error_code ec;
    Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
    if (ec) return;
    con->append_header("Cache-Control", "no-store");
    con->append_header("X-Content-Type-Options", "nosniff");
    if (!HostIsOurs(con)) {
      Refuse(con, status::forbidden, "Forbidden");
      return;
    }
    if (con->get_resource() != "/") {
      Refuse(con, status::not_found, "Not found");
      return;
    }
    if (con->get_request().get_method() != "GET") {
      con->append_header("Allow", "GET");
      Refuse(con, status::method_not_allowed, "Method not allowed");
      return;
    }
    con->set_status(status::ok);
    con->append_header("Content-Type", "text/html; charset=utf-8");
    // Nothing but the page itself and its WebSocket: no script, style, font or picture from
    // anywhere else, and the page cannot be framed by another site.
    const std::string port = std::to_string(port_);
    con->append_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; "
                       "style-src 'unsafe-inline'; img-src data:; connect-src ws://127.0.0.1:" +
                           port + " ws://localhost:" + port +
                           "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    con->append_header("Referrer-Policy", "no-referrer");
    con->set_body(options_.page);
  }

  static void Refuse(const Server::connection_ptr& con, status::value code, const char* text) {
    con->set_status(code);
    con->append_header("Content-Type", "text/plain; charset=utf-8");
    con->set_body(std::string(text) + "\n");
  }

  bool AcceptsWebSocket(Handle hdl) {
    std::error_code ec;
    Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
    if (ec) return false;
    if (!HostIsOurs(con) || !OriginIsOurs(con)) {
      con->set_status(status::forbidden);
      return false;
    }
    if (con->get_resource() != "/") {
      con->set_status(status::not_found);
      return false;
    }
    return true;
  }

  // Each state is whole, so states published faster than they are sent are merged: the latest
  // is sent, once.
  void SendLatest() {
    LiveState state;
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      state = std::move(pending_);
      send_posted_ = false;
    }
    // Written here rather than by Publish, which the window's thread calls.
    last_state_ = LiveStateMessage(state);
    std::vector<Handle> slow;
    for (const auto& page : pages_) {
      if (!Send(page.first, last_state_)) slow.push_back(page.first);
    }
    for (const Handle& hdl : slow) {
      ++dropped_slow_;
      Drop(hdl);
    }
    ++states_sent_;
  }

  void Opened(Handle hdl) {
    pages_[hdl] = 0;
    pages_open_ = static_cast<int>(pages_.size());
    if (!Send(hdl, options_.map_message) || (!last_state_.empty() && !Send(hdl, last_state_))) {
      ++dropped_slow_;
      Drop(hdl);
    }
  }

  void Forget(Handle hdl) {
    pages_.erase(hdl);
    pages_open_ = static_cast<int>(pages_.size());
  }

  void Received(Handle hdl, const std::string& payload) {
    auto page = pages_.find(hdl);
    if (page == pages_.end()) return;
    // Every frame counts for something, however small, so that a stream of empty ones ends too.
    page->second += std::max<size_t>(payload.size(), 16);
    if (page->second > LiveServer::kMostInputBytes) {
      ++dropped_input_;
      Drop(hdl);
    }
  }

  // Queues the message; false, sending nothing, when the page already has more than its bound
  // waiting.
  bool Send(Handle hdl, const std::string& message) {
    std::error_code ec;
    Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
    if (ec) return true;  // already gone
    if (con->get_buffered_amount() > options_.most_queued_bytes) return false;
    con->send(message, websocketpp::frame::opcode::text);
    return true;
  }

  void Drop(Handle hdl) {
    Disconnect(hdl);
    Forget(hdl);
  }

  // At once: a page that does not read would never take a closing frame either.
  void Disconnect(Handle hdl) {
    std::error_code ec;
    Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
    if (!ec) con->get_raw_socket().close(ec);
  }

  const LiveServerOptions options_;
  uint16_t port_ = 0;
  // Declared before the server and the connections, which must go first.
  asio::io_context io_{1};
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_ =
      std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
          io_.get_executor());
  Server server_;
  // Server thread only: the open pages with what each has sent so far, and the latest state.
  std::map<Handle, size_t, std::owner_less<Handle>> pages_;
  std::string last_state_;
  // The state published last and not yet taken by the server thread, and whether a send of it
  // is on its way there. Publish's callers and the server thread.
  std::mutex pending_mutex_;
  LiveState pending_;
  bool send_posted_ = false;
  // Written on the server thread, read on any.
  std::atomic<int> pages_open_{0};
  std::atomic<int> dropped_slow_{0};
  std::atomic<int> dropped_input_{0};
  std::atomic<int> states_sent_{0};
  std::thread thread_;
};

std::unique_ptr<LiveServer> LiveServer::Start(LiveServerOptions options, std::string* error) {
  auto impl = std::make_unique<Impl>(std::move(options));
  if (!impl->Listen(error)) return nullptr;
  return std::unique_ptr<LiveServer>(new LiveServer(std::move(impl)));
}

LiveServer::LiveServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LiveServer::~LiveServer() = default;

uint16_t LiveServer::Port() const { return impl_->Port(); }

void LiveServer::Publish(const LiveState& state) { impl_->Publish(state); }

LiveServer::Counts LiveServer::GetCounts() const { return impl_->GetCounts(); }
