#pragma once

// The WebSocket beneath the protocol client: one socket at a time on the client's event loop,
// which reports what happened through TransportEvents on the loop's thread, from inside the loop's
// handlers. Kept free of websocketpp so that only its own source file sees that library.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "connection/ap_client/address.h"

namespace ap {

class EventLoop;

inline constexpr std::size_t kMaxWaitingToSend = std::size_t{1} << 20;

class TransportEvents {
 public:
  virtual ~TransportEvents() = default;
  virtual void OnOpen() = 0;
  // The socket being opened did not open; `certificate_rejected` when TLS refused the server's
  // certificate (the reason then says why).
  virtual void OnFail(std::string reason, bool certificate_rejected) = 0;
  virtual void OnText(std::string text) = 0;
  virtual void OnBinary(std::size_t bytes) = 0;
  // The open socket closed, or was dropped because the server read nothing of what waited to be
  // sent; nothing more comes from it.
  virtual void OnClose(std::string reason) = 0;
};

class Transport {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Transport() = default;
  // Drops any current socket and starts opening a new one; the outcome arrives later, as OnOpen or
  // OnFail.
  virtual void Open(const ServerAddress& address, bool secure) = 0;
  // Queues one text frame on the open socket; false when there is none or it refused.
  virtual bool Send(const std::string& text) = 0;
  virtual void Ping() = 0;
  // Drops the current socket at once; no further event comes from it.
  virtual void Close() = 0;
  // Paused, reading stops once the next message has come in; resumed, it goes on. Never more than
  // one read is outstanding, however the two follow each other.
  virtual void SetReadingPaused(bool paused) = 0;
  // When the open socket last received anything, pings and pongs included.
  virtual Clock::time_point last_received() const = 0;
  // Whether destroying the transport might wait for a host-name lookup that is still running.
  virtual bool MayBlockOnDestruction() const = 0;
  // Whether the open socket compresses its messages (permessage-deflate).
  virtual bool compressed() const = 0;
};

// Plain and TLS WebSocket over asio, offering permessage-deflate; a server whose answer to the
// offer cannot be used is tried again at once without it, and offered it no more. What waits to
// be sent is bounded: one pong answers the pings that came before it (so a flood of pings cannot
// pile pongs up), and a socket with more than kMaxWaitingToSend waiting to be sent is dropped as
// a dead peer. Text frames are handed on as the bytes they are, well-formed UTF-8 or not. TLS
// verifies the server's chain against the certificate file when one is given (the system's trusted
// roots when it is empty or cannot be read) and checks the host name; a failed verification fails
// the attempt.
// `loop` outlives the transport.
std::unique_ptr<Transport> MakeWebSocketTransport(TransportEvents& events, EventLoop& loop,
                                                  std::string cert_file_path);

}  // namespace ap
