#pragma once

// A protocol client's session without a socket, for benchmarks that hand it frames themselves:
// what it sends goes nowhere.

#include <chrono>
#include <limits>
#include <string>

#include "connection/ap_client/session.h"

namespace bench {

class QuietLink : public ap::SessionLink {
 public:
  bool SendText(const std::string&) override { return true; }
  void CloseSocket() override {}
  void SocketEnded(bool) override {}
};

// Handles everything queued, the handlers' calls included.
inline void Drain(ap::APSession& session) {
  while (!session.idle()) {
    session.Dispatch(std::numeric_limits<std::size_t>::max(), std::chrono::hours(1));
  }
}

// A session that has read RoomInfo and sent Connect.
inline void OpenAndLogIn(ap::APSession& session) {
  session.QueueOpened();
  session.QueueText(R"([{"cmd":"RoomInfo","password":false,"tags":["AP"],"seed_name":"bench",)"
                    R"("version":{"major":0,"minor":5,"build":0,"class":"Version"}}])");
  Drain(session);
  session.ConnectSlot("Player", "", 7, {"Tracker"}, {0, 6, 2});
}

}  // namespace bench
