#include "connection/ap_client/ap_client.h"

#include <algorithm>
#include <list>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "connection/ap_client/address.h"
#include "connection/ap_client/event_loop.h"
#include "connection/ap_client/packets.h"
#include "connection/ap_client/session.h"
#include "connection/ap_client/transport.h"
#include "util/log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Work per poll() of a caller that drives the client itself.
constexpr std::size_t kHandlersPerPoll = 4096;
constexpr auto kTimePerPoll = std::chrono::milliseconds(70);
// Packets and handler calls per turn of the loop: between two turns the network work that has
// come meanwhile is done, so that pings are answered even while the server floods us.
constexpr std::size_t kStepsPerTurn = 5000;
constexpr auto kTimePerTurn = std::chrono::milliseconds(50);
// Reading stops while this much received text waits to be handled, and resumes below the second.
constexpr std::size_t kPauseReadingAbove = std::size_t{32} << 20;
constexpr std::size_t kResumeReadingBelow = std::size_t{8} << 20;

}  // namespace

// The connection attempts around the session: which scheme to try, when to try again, and the
// keepalive of an open socket; and the turns of the loop that hand the session its work. Each
// turn is a handler of the loop, posted when the transport reports something or a deadline
// comes, and never from inside the transport's own handlers.
class APClient::Impl final : public ap::TransportEvents, public ap::SessionLink {
 public:
  Impl(std::string uuid, std::string game, const std::string& server_address,
       std::string cert_file_path, APClientTimings timings)
      : timings_(timings),
        session_(std::move(uuid), std::move(game), *this, timings),
        delay_(timings.reconnect_delay) {
    std::string error;
    address_ = ap::ParseServerAddress(server_address, error);
    if (address_) {
      next_attempt_at_ = Clock::now();
      attempt_ = Attempt::kWaiting;
    } else {
      // Told once the loop first runs, with the program's handlers in place.
      session_.ReportConnectionError(
          APConnectionError::kBadAddress,
          "Cannot connect to \"" + ap::ForLog(server_address) + "\": " + error + ".");
    }
    transport_ = ap::MakeWebSocketTransport(*this, *loop_, std::move(cert_file_path));
    ArmWake();
  }

  ~Impl() override {
    session_.Stop();
    stopped_ = true;
    *alive_ = false;
    wake_.reset();
    program_timers_.clear();
    if (transport_->MayBlockOnDestruction()) {
      // A host-name lookup cannot be cancelled, and the transport's destruction waits for it;
      // let that wait happen off the caller's thread, with the loop it runs on.
      try {
        std::thread([transport = std::move(transport_), loop = std::move(loop_)]() mutable {
          transport.reset();
          loop.reset();
        }).detach();
        return;
      } catch (const std::system_error&) {
      }
    }
    transport_.reset();
  }

  void Poll() {
    if (stopped_) return;
    Resume();
    // A turn that leaves work behind posts no other within this poll: the next poll goes on.
    polling_ = true;
    struct EndOfPoll {
      bool& polling;
      ~EndOfPoll() { polling = false; }
    } end_of_poll{polling_};
    loop_->Poll(kHandlersPerPoll, kTimePerPoll);
  }

  void Run() {
    Resume();
    loop_->Run();
  }

  void Stop() { loop_->Stop(); }

  void Post(std::optional<Clock::time_point> when, std::function<void()> work) {
    // The loop may run this after the client has gone (while a transport is torn down).
    loop_->Post([this, alive = alive_, when, work = std::move(work)]() mutable {
      if (!*alive || stopped_) return;
      if (!when) {
        work();
        return;
      }
      auto timer = program_timers_.emplace(program_timers_.end(), *loop_);
      timer->At(*when, [this, timer, work = std::move(work)] {
        // The timer's work is moved out of it before it runs: the timer may go now.
        program_timers_.erase(timer);
        if (!stopped_) work();
      });
    });
  }

  void Reset() {
    if (stopped_) return;
    stopped_ = true;
    session_.Stop();
    transport_->Close();
    attempt_ = Attempt::kIdle;
    wake_->Cancel();
    program_timers_.clear();
    WriteLog("AP: client reset");
  }

  // After a call from the program that may have set a deadline or queued handler calls (a
  // Connect sent, a socket dropped), and where a handler's exception left the loop.
  void Resume() {
    if (stopped_) return;
    if (!session_.idle()) ScheduleTurn();
    ArmWake();
  }

  APClientState State() const {
    if (stopped_) return APClientState::kDisconnected;
    APClientState state = session_.state();
    if (state != APClientState::kDisconnected) return state;
    // An open socket still counts as connecting while the session has not yet handled the queued
    // opening and reports kDisconnected.
    return attempt_ == Attempt::kOpening || attempt_ == Attempt::kOpen
               ? APClientState::kSocketConnecting
               : APClientState::kDisconnected;
  }

  // kEnded counts as reconnecting, because SocketEnded has yet to choose between another round and
  // kIdle.
  bool WillReconnect() const { return !stopped_ && attempt_ != Attempt::kIdle; }

  ap::APSession& session() { return session_; }
  const ap::APSession& session() const { return session_; }

  // TransportEvents, called from inside the transport's handlers on the loop.
  void OnOpen() override {
    attempt_ = Attempt::kOpen;
    reading_paused_ = false;
    opened_at_ = Clock::now();
    preferred_secure_ = current_secure_;
    last_ping_ = Clock::now();
    WriteLog("AP: connected to " + address_->Uri(current_secure_) +
             (transport_->compressed() ? ", compressed" : ", not compressed"));
    session_.QueueOpened();
    ScheduleTurn();
  }
  void OnFail(std::string reason, bool certificate_rejected) override {
    if (certificate_rejected) {
      failure_ = "the server's certificate did not verify (" + reason + ")";
      certificate_failure_ = std::move(reason);
    } else {
      failure_ = std::move(reason);
    }
    attempt_failed_ = true;
    ScheduleTurn();
  }
  void OnText(std::string text) override {
    session_.QueueText(std::move(text));
    // Reading stops at the end of this message if too much waits already.
    UpdateReading();
    ScheduleTurn();
  }
  void OnBinary(std::size_t bytes) override {
    session_.QueueBinary(bytes);
    ScheduleTurn();
  }
  void OnClose(std::string reason) override {
    attempt_ = Attempt::kEnded;
    session_.QueueClosed(std::move(reason));
    ScheduleTurn();
  }

  // SessionLink, called by the session.
  bool SendText(const std::string& text) override {
    return !stopped_ && attempt_ == Attempt::kOpen && transport_->Send(text);
  }
  void CloseSocket() override {
    transport_->Close();
    // kWaiting and kIdle are left alone, so a further close neither cancels a planned attempt nor
    // revives a client that has given up.
    if (attempt_ == Attempt::kOpen || attempt_ == Attempt::kOpening) attempt_ = Attempt::kEnded;
  }
  void SocketEnded(bool reconnect) override {
    if (stopped_) return;
    // Only a connection that stayed up a while shows that the server works; one that a server
    // ends right after it opened makes the next wait longer, as a failed attempt does.
    if (Clock::now() - opened_at_ >= timings_.stable_connection) delay_ = timings_.reconnect_delay;
    if (reconnect) {
      ScheduleRound();
    } else {
      attempt_ = Attempt::kIdle;
      WriteLog("AP: not reconnecting, since the server refused the slot on that connection");
    }
  }

 private:
  enum class Attempt {
    kIdle,     // nothing planned: bad address, refused slot, or reset
    kWaiting,  // the next attempt starts at next_attempt_at_
    kOpening,
    kOpen,
    kEnded,  // the socket closed; the session decides what follows
  };

  // One turn: the attempts' deadlines and the keepalive, the session's deadlines, then a bounded
  // portion of the session's work; another turn follows while work is left.
  void Turn() {
    if (stopped_) return;
    UpdateReading();
    RunTimers();
    session_.Tick();
    session_.Dispatch(kStepsPerTurn, kTimePerTurn);
    if (stopped_) return;
    UpdateReading();
    if (!session_.idle() && !polling_) ScheduleTurn();
    ArmWake();
  }

  void ScheduleTurn() {
    if (turn_posted_ || stopped_) return;
    turn_posted_ = true;
    loop_->Post([this, alive = alive_] {
      if (!*alive) return;
      turn_posted_ = false;
      Turn();
    });
  }

  // The next time something falls due: an attempt's deadline or the next attempt, the keepalive
  // of the open socket, or a deadline of the session. The wake-up may come early (the keepalive
  // moves on with every frame received, and is then only looked at again); never late.
  void ArmWake() {
    if (stopped_) return;
    std::optional<Clock::time_point> next = session_.next_deadline();
    auto consider = [&](Clock::time_point when) {
      if (!next || when < *next) next = when;
    };
    switch (attempt_) {
      case Attempt::kOpening:
        consider(attempt_deadline_);
        break;
      case Attempt::kWaiting:
        consider(next_attempt_at_);
        break;
      case Attempt::kOpen: {
        const Clock::time_point heard = transport_->last_received();
        consider(heard + timings_.silence_limit);
        consider(std::max(heard, last_ping_) + timings_.keepalive_interval);
        break;
      }
      case Attempt::kIdle:
      case Attempt::kEnded:
        break;
    }
    if (!next) {
      wake_->Cancel();
    } else if (!wake_->armed() || wake_->when() > *next) {
      wake_->At(*next, [this] { Turn(); });
    }
  }

  // A ping that is all but due goes out at the wake-up meant for it: the pong to the last ping
  // moves the deadline on by a round trip after the wake-up was set, and waking once more for
  // that would double the keepalive's wake-ups.
  Clock::duration KeepaliveSlack() const {
    return std::min<Clock::duration>(std::chrono::seconds(1), timings_.keepalive_interval / 10);
  }

  void RunTimers() {
    auto now = Clock::now();
    if (attempt_ == Attempt::kOpening && (attempt_failed_ || now >= attempt_deadline_)) {
      std::string reason =
          attempt_failed_ ? failure_ : "no answer within " + ap::SecondsText(timings_.open_timeout);
      transport_->Close();
      WriteLog("AP: could not open " + address_->Uri(current_secure_) + ": " + reason);
      round_failures_.emplace_back(address_->Uri(current_secure_), std::move(reason));
      if (++round_index_ < round_.size()) {
        StartAttempt();
      } else {
        ScheduleRound();
        // The program hears why the round failed as soon as it has (while the client goes on
        // trying): a certificate that does not verify, or what the sockets said.
        if (certificate_failure_) {
          session_.ReportConnectionError(APConnectionError::kCertificate,
                                         "The server's certificate could not be verified: " +
                                             ap::ForLog(*certificate_failure_, 200));
        } else {
          session_.ReportConnectionError(APConnectionError::kUnreachable, RoundFailure());
        }
      }
    } else if (attempt_ == Attempt::kWaiting && now >= next_attempt_at_) {
      StartRound();
    } else if (attempt_ == Attempt::kOpen) {
      auto quiet = now - transport_->last_received();
      if (quiet >= timings_.silence_limit) {
        session_.DropSocket("nothing heard from the server for " +
                            ap::SecondsText(timings_.silence_limit));
      } else if (quiet + KeepaliveSlack() >= timings_.keepalive_interval &&
                 now - last_ping_ + KeepaliveSlack() >= timings_.keepalive_interval) {
        transport_->Ping();
        last_ping_ = now;
      }
    }
  }

  // "Could not connect to the Archipelago server at HOST:PORT: REASON.", with each address tried
  // and its reason when the reasons differ.
  std::string RoundFailure() const {
    const std::string& host = address_->host;
    std::string text =
        "Could not connect to the Archipelago server at " +
        ap::ForLog(host.find(':') == std::string::npos ? host : "[" + host + "]", 200) + ":" +
        std::to_string(address_->port) + ": ";
    const bool alike = std::all_of(
        round_failures_.begin(), round_failures_.end(),
        [&](const auto& failure) { return failure.second == round_failures_.front().second; });
    if (alike) return text + round_failures_.front().second + ".";
    for (size_t i = 0; i < round_failures_.size(); ++i) {
      if (i > 0) text += "; ";
      text += ap::ForLog(round_failures_[i].first, 200) + ": " + round_failures_[i].second;
    }
    return text + ".";
  }

  void StartRound() {
    session_.ReportAttempt(std::nullopt);
    round_.clear();
    round_failures_.clear();
    certificate_failure_.reset();
    switch (address_->scheme) {
      case ap::ServerAddress::Scheme::kPlain:
        round_ = {false};
        break;
      case ap::ServerAddress::Scheme::kSecure:
        round_ = {true};
        break;
      case ap::ServerAddress::Scheme::kEither:
        // A port speaks only one of the two, and the wrong one fails within a round trip; once
        // one has worked, reconnects try it first.
        if (preferred_secure_) {
          round_ = {*preferred_secure_, !*preferred_secure_};
        } else {
          round_ = {false, true};
        }
        break;
    }
    round_index_ = 0;
    StartAttempt();
  }

  void StartAttempt() {
    // All state of the attempt is set before Open, so that no event meets what the previous
    // attempt left. The deadline is its own as well: a round of two schemes can take twice the
    // open timeout.
    current_secure_ = round_[round_index_];
    attempt_failed_ = false;
    failure_.clear();
    attempt_ = Attempt::kOpening;
    attempt_deadline_ = Clock::now() + timings_.open_timeout;
    WriteLog("AP: connecting to " + address_->Uri(current_secure_));
    transport_->Open(*address_, current_secure_);
  }

  void ScheduleRound() {
    attempt_ = Attempt::kWaiting;
    next_attempt_at_ = Clock::now() + delay_;
    WriteLog("AP: next connection attempt in " + ap::SecondsText(delay_));
    delay_ = std::min(delay_ * 2, timings_.reconnect_delay_cap);
    session_.ReportAttempt(next_attempt_at_);
  }

  // Between the two limits the current setting stays: 33 MiB queued pauses reading, 20 MiB on the
  // way down keeps it paused, and 7 MiB resumes it.
  void UpdateReading() {
    if (stopped_ || attempt_ != Attempt::kOpen) return;
    std::size_t queued = session_.queued_bytes();
    if (!reading_paused_ && queued > kPauseReadingAbove) {
      reading_paused_ = true;
      transport_->SetReadingPaused(true);
    } else if (reading_paused_ && queued < kResumeReadingBelow) {
      reading_paused_ = false;
      transport_->SetReadingPaused(false);
    }
  }

  const APClientTimings timings_;
  std::optional<ap::ServerAddress> address_;
  // Before everything that runs on it; it goes last.
  std::unique_ptr<ap::EventLoop> loop_ = std::make_unique<ap::EventLoop>();
  ap::APSession session_;
  std::unique_ptr<ap::Transport> transport_;
  bool stopped_ = false;
  // False once the client is being destroyed, for work posted to the loop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool turn_posted_ = false;
  // Inside poll(), as opposed to run().
  bool polling_ = false;
  std::unique_ptr<ap::LoopTimer> wake_ = std::make_unique<ap::LoopTimer>(*loop_);
  // The program's post_at work, each until it has run.
  std::list<ap::LoopTimer> program_timers_;

  Attempt attempt_ = Attempt::kIdle;
  std::vector<bool> round_;  // the schemes of this round, secure or not, in order
  std::size_t round_index_ = 0;
  bool current_secure_ = false;
  std::optional<bool> preferred_secure_;
  bool attempt_failed_ = false;
  std::string failure_;
  Clock::time_point attempt_deadline_;
  Clock::time_point next_attempt_at_;
  std::chrono::milliseconds delay_;
  Clock::time_point last_ping_;
  Clock::time_point opened_at_;
  bool reading_paused_ = false;
  // Why TLS refused the server's certificate in this round of attempts, if it did, and the
  // address and reason of each attempt of the round that failed.
  std::optional<std::string> certificate_failure_;
  std::vector<std::pair<std::string, std::string>> round_failures_;
};

APClient::APClient(std::string uuid, std::string game, const std::string& server_address,
                   std::string cert_file_path, APClientTimings timings)
    : impl_(std::make_unique<Impl>(std::move(uuid), std::move(game), server_address,
                                   std::move(cert_file_path), timings)) {}

APClient::~APClient() = default;

void APClient::poll() { impl_->Poll(); }

void APClient::run() { impl_->Run(); }

void APClient::stop() { impl_->Stop(); }

void APClient::post(std::function<void()> work) { impl_->Post(std::nullopt, std::move(work)); }

void APClient::post_at(std::chrono::steady_clock::time_point when, std::function<void()> work) {
  impl_->Post(when, std::move(work));
}

void APClient::set_room_info_handler(RoomInfoHandler handler) {
  impl_->session().handlers.room_info = std::move(handler);
}
void APClient::set_location_checked_handler(LocationCheckedHandler handler) {
  impl_->session().handlers.location_checked = std::move(handler);
}
void APClient::set_slot_disconnected_handler(SlotDisconnectedHandler handler) {
  impl_->session().handlers.slot_disconnected = std::move(handler);
}
void APClient::set_socket_disconnected_handler(SocketDisconnectedHandler handler) {
  impl_->session().handlers.socket_disconnected = std::move(handler);
}
void APClient::set_items_received_handler(ItemsReceivedHandler handler) {
  impl_->session().handlers.items_received = std::move(handler);
}
void APClient::set_retrieved_handler(RetrievedHandler handler) {
  impl_->session().handlers.retrieved = std::move(handler);
}
void APClient::set_set_reply_handler(SetReplyHandler handler) {
  impl_->session().handlers.set_reply = std::move(handler);
}
void APClient::set_slot_connected_handler(SlotConnectedHandler handler) {
  impl_->session().handlers.slot_connected = std::move(handler);
}
void APClient::set_slot_refused_handler(SlotRefusedHandler handler) {
  impl_->session().handlers.slot_refused = std::move(handler);
}
void APClient::set_connection_error_handler(ConnectionErrorHandler handler) {
  impl_->session().handlers.connection_error = std::move(handler);
}
void APClient::set_data_package_handler(DataPackageHandler handler) {
  impl_->session().handlers.data_package = std::move(handler);
}
void APClient::set_data_package_answered_handler(DataPackageAnsweredHandler handler) {
  impl_->session().handlers.data_package_answered = std::move(handler);
}
void APClient::set_attempt_handler(AttemptHandler handler) {
  impl_->session().handlers.attempt = std::move(handler);
}
void APClient::set_hint_points_handler(HintPointsHandler handler) {
  impl_->session().handlers.hint_points = std::move(handler);
}

bool APClient::ConnectSlot(const std::string& name, const std::string& password, int items_handling,
                           const std::vector<std::string>& tags, APVersion version) {
  const bool sent = impl_->session().ConnectSlot(name, password, items_handling, tags, version);
  impl_->Resume();
  return sent;
}

int APClient::get_team_number() const { return impl_->session().team(); }
int APClient::get_player_number() const { return impl_->session().slot(); }
const std::vector<int64_t>& APClient::get_missing_locations() const {
  return impl_->session().missing_locations();
}
const std::vector<int64_t>& APClient::get_checked_locations() const {
  return impl_->session().checked_locations();
}
const std::vector<NetworkPlayer>& APClient::get_players() const {
  return impl_->session().players();
}
std::string APClient::get_seed_name() const { return impl_->session().seed_name(); }
APVersion APClient::get_server_version() const { return impl_->session().server_version(); }
APVersion APClient::get_generator_version() const { return impl_->session().generator_version(); }
const APHintPoints& APClient::get_hint_points() const { return impl_->session().hint_points(); }
const std::vector<std::string>& APClient::get_room_games() const {
  return impl_->session().room_games();
}
const std::map<std::string, std::string>& APClient::get_datapackage_checksums() const {
  return impl_->session().datapackage_checksums();
}

bool APClient::Get(const std::vector<std::string>& keys) { return impl_->session().Get(keys); }
bool APClient::SetNotify(const std::vector<std::string>& keys) {
  return impl_->session().SetNotify(keys);
}
bool APClient::GetDataPackage(const std::vector<std::string>& games) {
  return impl_->session().GetDataPackage(games);
}

bool APClient::Say(const std::string& text) { return impl_->session().Say(text); }

void APClient::reset() { impl_->Reset(); }

APClientState APClient::state() const { return impl_->State(); }

bool APClient::will_reconnect() const { return impl_->WillReconnect(); }
