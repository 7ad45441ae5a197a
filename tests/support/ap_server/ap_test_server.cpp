// The WebSocket side of the test server. websocketpp does not build as C++20, so this file is
// compiled as C++17 (see CMakeLists.txt) and must stay within it.

#include "tests/support/ap_server/ap_test_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <websocketpp/config/asio.hpp>
#include <websocketpp/server.hpp>

#include "tests/support/ap_server/room.h"

// Runs a WebSocket listener on a thread of its own and hands what arrives to a room, which replies
// through callbacks into the endpoint. Once that thread is up, the endpoint and the room are used
// from it alone: public methods post a task there through Run and block until it is done, so
// neither needs a lock. The packet log and the observer are shared with test threads instead and
// sit behind a mutex. A separate helper at the end calls openssl to make certificates for the TLS
// variant.
extern char** environ;

namespace ap_test {
namespace {

using nlohmann::json;

// The listening side, plain or TLS, behind one interface so the rest needs no templates.
class Endpoint {
 public:
  virtual ~Endpoint() = default;
  // `bound` receives the port really in use, which differs from `port` when that is 0; on failure
  // `error` receives the reason.
  virtual bool Listen(uint16_t port, uint16_t& bound, std::string& error) = 0;
  virtual void StopListening() = 0;
  virtual void Send(int connection, const std::string& data, bool binary) = 0;
  // `abrupt` cuts the TCP connection without a WebSocket close handshake.
  virtual void Close(int connection, bool abrupt) = 0;
  virtual std::vector<int> Connections() const = 0;
};

// These run on whichever thread runs the io_context. `close` comes once for an id, and only after
// `open` has announced it.
struct EndpointEvents {
  std::function<void(int)> open;
  std::function<void(int, const std::string&, bool binary)> message;
  std::function<void(int)> close;
};

// Maps websocketpp handles to small integer ids and back, so the code outside never touches a type
// that depends on Config.
template <class Config>
class ServerEndpoint final : public Endpoint {
 public:
  using Server = websocketpp::server<Config>;

  ServerEndpoint(asio::io_context& io, EndpointEvents events, std::string cert, std::string key)
      : events_(std::move(events)), cert_(std::move(cert)), key_(std::move(key)) {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.init_asio(&io);
    // Lets a restart bind the same port while connections of the earlier listener still linger in
    // the TCP stack.
    server_.set_reuse_addr(true);
    server_.set_open_handler([this](websocketpp::connection_hdl hdl) {
      // Ids count up from 1 and are not reused. Both maps are filled before the event fires,
      // because the room may send to the new id from inside it.
      int id = ++last_id_;
      ids_[hdl] = id;
      handles_[id] = hdl;
      events_.open(id);
    });
    server_.set_close_handler([this](websocketpp::connection_hdl hdl) { Forget(hdl); });
    // A handshake that fails before opening has no id, so Forget returns without an event.
    server_.set_fail_handler([this](websocketpp::connection_hdl hdl) { Forget(hdl); });
    server_.set_message_handler(
        [this](websocketpp::connection_hdl hdl, typename Server::message_ptr message) {
          auto found = ids_.find(hdl);
          if (found == ids_.end()) return;
          events_.message(found->second, message->get_payload(),
                          message->get_opcode() != websocketpp::frame::opcode::text);
        });
    // Overload resolution picks the non-template version for the TLS server type and the empty
    // template for the plain one.
    SetupTls(server_);
  }

  bool Listen(uint16_t port, uint16_t& bound, std::string& error) override {
    std::error_code ec;
    server_.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // Each step runs only if the one before succeeded; a failure at any point ends in
    // stop_listening, so that Listen can be tried again.
    if (!ec) server_.start_accept(ec);
    if (!ec) bound = server_.get_local_endpoint(ec).port();
    if (ec) {
      error = ec.message();
      std::error_code ignored;
      server_.stop_listening(ignored);
      return false;
    }
    return true;
  }

  void StopListening() override {
    std::error_code ignored;
    server_.stop_listening(ignored);
  }

  void Send(int connection, const std::string& data, bool binary) override {
    auto found = handles_.find(connection);
    // A client may leave at any moment, so an id that is gone is ignored, as is a failed send.
    if (found == handles_.end()) return;
    std::error_code ignored;
    server_.send(found->second, data,
                 binary ? websocketpp::frame::opcode::binary : websocketpp::frame::opcode::text,
                 ignored);
  }

  void Close(int connection, bool abrupt) override {
    auto found = handles_.find(connection);
    if (found == handles_.end()) return;
    std::error_code ec;
    if (!abrupt) server_.close(found->second, websocketpp::close::status::normal, "", ec);
    // A normal close that is refused falls back to cutting the socket. The id is not erased here:
    // Forget does that once websocketpp reports the end, so Connections may still list it for a
    // while.
    if (abrupt || ec) {
      auto con = server_.get_con_from_hdl(found->second, ec);
      if (con) con->get_raw_socket().close(ec);
    }
  }

  // Returns a copy in order of acceptance, so callers can close connections while looping over it.
  std::vector<int> Connections() const override {
    std::vector<int> ids;
    for (const auto& entry : handles_) ids.push_back(entry.first);
    return ids;
  }

 private:
  void Forget(websocketpp::connection_hdl hdl) {
    auto found = ids_.find(hdl);
    if (found == ids_.end()) return;
    int id = found->second;
    // Erased before the event, so anything sent to this id from the close handler is dropped.
    ids_.erase(found);
    handles_.erase(id);
    events_.close(id);
  }

  template <class S>
  void SetupTls(S&) {}

  void SetupTls(websocketpp::server<websocketpp::config::asio_tls>& server) {
    // Called for each new connection, so the certificate and key files are read again every time
    // and must stay in place while the server runs.
    server.set_tls_init_handler([this](websocketpp::connection_hdl) {
      auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
      context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3);
      context->use_certificate_chain_file(cert_);
      context->use_private_key_file(key_, asio::ssl::context::pem);
      return context;
    });
  }

  Server server_;
  EndpointEvents events_;
  std::string cert_;
  std::string key_;
  int last_id_ = 0;
  // The handle is a weak pointer, which has no operator<; owner_less orders it by its control
  // block, so the lookup works even after the connection has expired.
  std::map<websocketpp::connection_hdl, int, std::owner_less<websocketpp::connection_hdl>> ids_;
  std::map<int, websocketpp::connection_hdl> handles_;
};

constexpr auto kServerThreadWait = std::chrono::seconds(10);

}  // namespace

class APTestServer::Impl {
 public:
  // The room's callbacks use endpoint_, which is still null while room_ is built; they can work
  // only after the endpoint is created below. TLS needs both files: with just one of them set, the
  // port is plain.
  explicit Impl(ServerOptions options)
      : tls_(!options.tls_cert_file.empty() && !options.tls_key_file.empty()),
        room_(options, Room::Output{[this](int id, const std::string& text) {
                                      endpoint_->Send(id, text, false);
                                    },
                                    [this](int id) { endpoint_->Close(id, false); },
                                    [this](int id, const json& packet) { Record(id, packet); }}) {
    EndpointEvents events{[this](int id) {
                            ++accepted_;
                            room_.OnOpen(id);
                            Observe({{"event", "open"}, {"connection", id}});
                          },
                          [this](int id, const std::string& data, bool binary) {
                            if (binary) {
                              room_.OnBinary(id);
                            } else {
                              room_.OnText(id, data);
                            }
                          },
                          [this](int id) {
                            room_.OnClose(id);
                            Observe({{"event", "close"}, {"connection", id}});
                          }};
    if (tls_) {
      endpoint_ = std::make_unique<ServerEndpoint<websocketpp::config::asio_tls>>(
          io_, events, options.tls_cert_file, options.tls_key_file);
    } else {
      endpoint_ = std::make_unique<ServerEndpoint<websocketpp::config::asio>>(io_, events, "", "");
    }
    std::string error;
    if (!endpoint_->Listen(options.port, port_, error)) {
      // Thrown before the thread starts, so there is nothing to join.
      throw std::runtime_error("test server cannot listen: " + error);
    }
    listening_ = true;
    thread_ = std::thread([this] {
      server_thread_id_ = std::this_thread::get_id();
      io_.run();
    });
    // Wait until the thread has recorded its id, so that Run can tell where it is called from.
    Run([] {});
  }

  // Must run on a thread other than the server's, since it joins that one. Sockets are cut on the
  // server thread first; then stop makes run() return even with handlers pending, and the join
  // ends all use of the members before they are destroyed.
  ~Impl() {
    Run([this] {
      endpoint_->StopListening();
      for (int id : endpoint_->Connections()) endpoint_->Close(id, true);
    });
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // Runs `task` on the server thread and waits for it.
  template <class Task>
  void Run(Task task) {
    // A task posted from the server thread would wait for itself forever. This path lets an
    // observer call the public methods, such as SendItems.
    if (std::this_thread::get_id() == server_thread_id_.load()) {
      task();
      return;
    }
    // Shared, so that a task still queued after a timed-out wait has something to run.
    auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    auto done = packaged->get_future();
    asio::post(io_, [packaged] { (*packaged)(); });
    if (done.wait_for(kServerThreadWait) != std::future_status::ready) {
      throw std::runtime_error("test server thread did not answer");
    }
    // Rethrows in the caller whatever the task threw.
    done.get();
  }

  // Written by the constructor before the thread starts and only read afterwards, so port() needs
  // neither Run nor a lock.
  uint16_t port_ = 0;
  const bool tls_;
  bool listening_ = false;
  // Declared before endpoint_, so it is destroyed after the sockets that use it.
  asio::io_context io_{1};
  // Keeps run() from returning when no socket or listener is left, as after Stop; otherwise a
  // later Start would post to a thread that has ended.
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_ =
      std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
          io_.get_executor());
  Room room_;
  std::unique_ptr<Endpoint> endpoint_;
  std::thread thread_;
  std::atomic<std::thread::id> server_thread_id_{};
  // Counts sockets ever opened and never goes down. Atomic because connections_accepted reads it
  // without Run.
  std::atomic<int> accepted_{0};

  mutable std::mutex records_mutex_;  // guards records_ and observer_; server and test threads
  std::vector<ReceivedPacket> records_;
  std::function<void(const json&)> observer_;

 private:
  void Record(int id, const json& packet) {
    std::function<void(const json&)> observer;
    {
      std::lock_guard<std::mutex> lock(records_mutex_);
      records_.push_back({id, packet});
      observer = observer_;
    }
    // Called on a copy after the lock is released, since the observer may call Received or
    // set_observer, which take the same mutex. The packet is already in the log by then.
    if (observer) observer(packet);
  }

  // Socket events reach the observer but are not added to records_.
  void Observe(const json& event) {
    std::function<void(const json&)> observer;
    {
      std::lock_guard<std::mutex> lock(records_mutex_);
      observer = observer_;
    }
    if (observer) observer(event);
  }
};

APTestServer::APTestServer(ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
APTestServer::~APTestServer() = default;

uint16_t APTestServer::port() const { return impl_->port_; }

std::string APTestServer::address() const { return "127.0.0.1:" + std::to_string(port()); }

void APTestServer::Stop() {
  impl_->Run([this] {
    impl_->endpoint_->StopListening();
    impl_->listening_ = false;
    // Abrupt, so clients see the connection vanish without a close frame, unlike in DropClients.
    for (int id : impl_->endpoint_->Connections()) impl_->endpoint_->Close(id, true);
  });
}

bool APTestServer::Start() {
  bool started = false;
  impl_->Run([&] {
    // Starting a server that already listens succeeds without a second Listen.
    if (impl_->listening_) {
      started = true;
      return;
    }
    std::string error;
    uint16_t bound = 0;
    // port_ holds the number found at construction, so a server created with port 0 that was given
    // 50123, say, comes back on 50123.
    started = impl_->endpoint_->Listen(impl_->port_, bound, error);
    impl_->listening_ = started;
  });
  return started;
}

// Returns once the closes have begun; the handshakes finish later, so open_connections may not be
// 0 yet.
void APTestServer::DropClients() {
  impl_->Run([this] {
    for (int id : impl_->endpoint_->Connections()) impl_->endpoint_->Close(id, false);
  });
}

void APTestServer::ReplaceRoom(ServerOptions options) {
  impl_->Run([&] { impl_->room_.Replace(std::move(options)); });
}

void APTestServer::SendItems(const std::vector<ServerItem>& items, bool announce,
                             const std::string& slot_name) {
  impl_->Run([&] { impl_->room_.SendItems(items, announce, slot_name); });
}

void APTestServer::SendCheckedLocations(const std::vector<int64_t>& locations,
                                        const std::string& slot_name) {
  impl_->Run([&] { impl_->room_.SendCheckedLocations(locations, slot_name); });
}

void APTestServer::SetDataStorage(const std::string& key, json value) {
  impl_->Run([&] { impl_->room_.SetDataStorage(key, std::move(value)); });
}

void APTestServer::SendPacket(const json& packet) {
  // A packet {"cmd":"X"} goes out as [{"cmd":"X"}]. The replace handler turns invalid UTF-8 into
  // the replacement character, where dump would throw by default.
  SendRaw(json::array({packet}).dump(-1, ' ', false, json::error_handler_t::replace));
}

void APTestServer::SendRaw(const std::string& text) {
  impl_->Run([&] {
    // Goes straight to the endpoint, so the room neither sees the text nor updates its state.
    for (int id : impl_->endpoint_->Connections()) impl_->endpoint_->Send(id, text, false);
  });
}

void APTestServer::SendBinary(const std::string& bytes) {
  impl_->Run([&] {
    for (int id : impl_->endpoint_->Connections()) impl_->endpoint_->Send(id, bytes, true);
  });
}

// Copies the log under the lock without going through Run, so it does not wait for the server
// thread.
std::vector<ReceivedPacket> APTestServer::Received() const {
  std::lock_guard<std::mutex> lock(impl_->records_mutex_);
  return impl_->records_;
}

std::vector<json> APTestServer::ReceivedCommands(const std::string& cmd) const {
  std::vector<json> packets;
  for (const ReceivedPacket& record : Received()) {
    // The json() default makes a packet without "cmd" compare as null, and one whose "cmd" is not
    // a string compares unequal instead of throwing.
    if (record.packet.value("cmd", json()) == cmd) packets.push_back(record.packet);
  }
  return packets;
}

int APTestServer::connections_accepted() const { return impl_->accepted_.load(); }

int APTestServer::open_connections() const {
  int count = 0;
  impl_->Run([&] { count = static_cast<int>(impl_->endpoint_->Connections().size()); });
  return count;
}

// A call already under way on the server thread uses its own copy, so the old observer may still
// be running when this returns.
void APTestServer::set_observer(std::function<void(const json&)> observer) {
  std::lock_guard<std::mutex> lock(impl_->records_mutex_);
  impl_->observer_ = std::move(observer);
}

namespace {

// Runs a program with these arguments, without a shell, its output discarded.
bool RunQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // posix_spawnp wants char* entries; these point into `arguments`, which outlives the call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number, 0 for success, rather than setting errno.
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A program ended by a signal counts as failed, as does a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool MakeTestCertificates(const std::string& directory, const std::vector<std::string>& names,
                          TestCertificates& out) {
  // The paths are filled in before any file exists, so they are set even when the result is false.
  out.ca_file = directory + "/ca.pem";
  out.cert_file = directory + "/server.pem";
  out.key_file = directory + "/server.key";
  const std::string ca_key = directory + "/ca.key";
  const std::string request = directory + "/server.csr";
  const std::string extensions = directory + "/server.ext";
  std::string alt_names;
  for (const std::string& name : names) alt_names += (alt_names.empty() ? "" : ",") + name;
  {
    // The scope closes the file, and so flushes it, before openssl reads it.
    std::ofstream ext(extensions);
    ext << "subjectAltName=" << alt_names << "\n"
        << "basicConstraints=CA:FALSE\n"
        << "keyUsage=digitalSignature\n"
        << "extendedKeyUsage=serverAuth\n";
    if (!ext) return false;
  }
  // Three steps, each using files of the earlier ones: a self-signed authority, the server's key
  // and signing request, then the certificate signed by the authority. The && chain stops at the
  // first failure. -nodes leaves the keys unencrypted, so the server can load its key without a
  // passphrase.
  return RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", ca_key, "-out",
                     out.ca_file, "-days", "2", "-subj", "/CN=Vantrel Test CA"}) &&
         RunQuietly({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", out.key_file, "-out",
                     request, "-subj", "/CN=vantrel-test-server"}) &&
         RunQuietly({"openssl", "x509", "-req", "-in", request, "-CA", out.ca_file, "-CAkey",
                     ca_key, "-CAcreateserial", "-out", out.cert_file, "-days", "2", "-extfile",
                     extensions});
}

}  // namespace ap_test
