#pragma once

// What the client tests share: a recorder that registers every handler and keeps every call
// in order, and bounded polling loops.

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "connection/ap_client/ap_client.h"

namespace ap_client_test {

using namespace std::chrono_literals;
using nlohmann::json;

// Short waits, so that reconnects and time-outs happen within a test's patience.
inline APClientTimings FastTimings() {
  APClientTimings timings;
  timings.reconnect_delay = 100ms;
  timings.reconnect_delay_cap = 400ms;
  timings.open_timeout = 2000ms;
  timings.room_info_timeout = 2000ms;
  timings.connect_reply_timeout = 2000ms;
  timings.sync_interval = 200ms;
  return timings;
}

struct Login {
  std::string name = "Player";
  std::string password;
  int items_handling = 7;
  std::vector<std::string> tags = {"Tracker"};
  APVersion version{0, 4, 0};
};

struct Recorder {
  std::vector<std::string> events;  // handler names in call order
  std::vector<bool> connect_results;
  std::vector<json> slot_data;
  std::vector<std::pair<int, int>> team_and_slot;  // read inside the slot-connected handler
  std::vector<std::vector<int64_t>> checked;
  std::vector<std::vector<NetworkItem>> items;
  std::vector<std::vector<std::string>> refusals;
  std::vector<std::map<std::string, json>> retrieved;
  struct SetReply {
    std::string key;
    json value;
    json original;
  };
  std::vector<SetReply> set_replies;
  std::vector<std::string> connection_errors;
  std::vector<APConnectionError> connection_error_kinds;
  // Run inside the handler of that name, after recording, when set.
  std::map<std::string, std::function<void()>> then;

  int Count(const std::string& name) const {
    int count = 0;
    for (const auto& event : events) count += event == name;
    return count;
  }
  std::vector<NetworkItem> AllItems() const {
    std::vector<NetworkItem> all;
    for (const auto& batch : items) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }

  // Registers every handler; the room-info handler logs in with `login`.
  void Attach(APClient& client, Login login = {}) {
    client.set_room_info_handler([this, &client, login] {
      Note("room_info");
      connect_results.push_back(client.ConnectSlot(login.name, login.password, login.items_handling,
                                                   login.tags, login.version));
    });
    client.set_slot_connected_handler([this, &client](const json& data) {
      slot_data.push_back(data);
      team_and_slot.emplace_back(client.get_team_number(), client.get_player_number());
      Note("slot_connected");
    });
    client.set_location_checked_handler([this](const std::vector<int64_t>& ids) {
      checked.push_back(ids);
      Note("location_checked");
    });
    client.set_items_received_handler([this](const std::vector<NetworkItem>& batch) {
      items.push_back(batch);
      Note("items_received");
    });
    client.set_slot_refused_handler([this](const std::vector<std::string>& errors) {
      refusals.push_back(errors);
      Note("slot_refused");
    });
    client.set_slot_disconnected_handler([this] { Note("slot_disconnected"); });
    client.set_socket_disconnected_handler([this] { Note("socket_disconnected"); });
    client.set_retrieved_handler([this](const std::map<std::string, json>& values) {
      retrieved.push_back(values);
      Note("retrieved");
    });
    client.set_set_reply_handler(
        [this](const std::string& key, const json& value, const json& original) {
          set_replies.push_back({key, value, original});
          Note("set_reply");
        });
    client.set_connection_error_handler([this](APConnectionError kind, const std::string& message) {
      connection_errors.push_back(message);
      connection_error_kinds.push_back(kind);
      Note("connection_error");
    });
  }

 private:
  void Note(const std::string& name) {
    events.push_back(name);
    auto follow_up = then.find(name);
    if (follow_up != then.end() && follow_up->second) follow_up->second();
  }
};

// Polls until `done` holds or `timeout` passes; true when it held.
inline bool PollUntil(APClient& client, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    client.poll();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

// Polls for a while, for tests that show that something does not happen.
inline void PollFor(APClient& client, std::chrono::milliseconds duration) {
  PollUntil(
      client, [] { return false; }, duration);
}

}  // namespace ap_client_test
