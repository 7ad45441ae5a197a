#pragma once

// LiveServer: the live page for a streaming program's browser source. It listens on 127.0.0.1
// only and serves exactly one page, at "/", and the page's WebSocket, also at "/"; every other
// path is answered 404. It takes no input from the page: what a page sends is read and dropped,
// and a page that sends more than a little (kMostInputBytes) is disconnected. Each page first
// gets the map (LiveMapMessage), then the latest state, then every state published after it.
//
// A slow or vanished browser never slows the tracker: Publish only hands the message to the
// server's own thread, and a page whose messages pile up unsent beyond most_queued_bytes (it
// stopped reading) is disconnected there. States published faster than the thread sends them
// are merged: each is whole, so only the latest is sent.
//
// Requests must name the server by the address it listens on (Host 127.0.0.1:PORT or
// localhost:PORT), and a WebSocket opened by a web page must come from this page (its Origin),
// so that no other site a browser has open can read what the page shows.
//
// Start, Publish, Port and GetCounts may be called from any thread; the destructor stops the
// thread and closes every connection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "live_page/live_state.h"

struct LiveServerOptions {
  uint16_t port = 0;  // 0: any free port
  std::string page;   // the page's HTML
  // The first message to every page.
  std::string map_message;
  // A page with more than this unsent is disconnected.
  size_t most_queued_bytes = size_t{1} << 20;
};

class LiveServer {
 public:
  // What a page may send, all messages and pings together, before it is disconnected.
  static constexpr size_t kMostInputBytes = 1024;

  // Listens and starts the server's thread; null, with the reason in *error, when it cannot
  // listen (the port is taken, say).
  static std::unique_ptr<LiveServer> Start(LiveServerOptions options, std::string* error);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // The port it listens on.
  uint16_t Port() const;

  // Any thread; returns at once. Every page connected gets the state, and a page that connects
  // later gets the latest one.
  void Publish(const LiveState& state);

  struct Counts {
    int pages = 0;          // WebSocket connections open now
    int dropped_slow = 0;   // disconnected for not reading
    int dropped_input = 0;  // disconnected for sending
    int states_sent = 0;    // states the server thread has sent on, to however many pages
  };
  Counts GetCounts() const;

  class Impl;

 private:
  explicit LiveServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The files the server serves: the page, and the world's map file, checked as the window reads
// it. A map file that cannot be read becomes a map message that tells the page why; a page that
// cannot be read is an error, with the reason in *error. `style` as for LiveMapMessage.
bool ReadLivePageFiles(const std::string& page_path, const std::string& map_path,
                       const std::map<std::string, std::string>& style, LiveServerOptions& options,
                       std::string* error);
