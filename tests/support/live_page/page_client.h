#pragma once

// A client of the live page's server that a test drives byte by byte over 127.0.0.1: whole HTTP
// requests as written, and a WebSocket whose frames it reads, or never reads, and whose input it
// chooses. Every byte received is kept, so that a test can look for what must never be sent.
// Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace live_test {

using std::chrono::milliseconds;

struct HttpAnswer {
  int status = 0;    // 0 when no answer came
  std::string head;  // the status line and the header lines
  std::string body;
};

// Sends `request` (a whole HTTP request) and reads the answer until the server closes.
HttpAnswer SendHttp(uint16_t port, const std::string& request,
                    milliseconds timeout = milliseconds(5000));
// A GET of `path` naming the server as `host` (empty: "127.0.0.1:PORT"), with more header lines
// ("Name: value\r\n" each) when given.
HttpAnswer Get(uint16_t port, const std::string& path, const std::string& host = "",
               const std::string& more_headers = "");
// The value of a header of the answer ("Content-Type"); empty when it has none.
std::string HeaderOf(const HttpAnswer& answer, const std::string& name);

// A port of 127.0.0.1 that nothing listened on a moment ago.
uint16_t UnusedPort();

// The local addresses that listen on this TCP port, as the kernel's table (/proc/net/tcp or
// /proc/net/tcp6) writes them: "0100007F" is 127.0.0.1.
std::vector<std::string> ListeningAddresses(uint16_t port, const char* table = "/proc/net/tcp");

class PageSocket {
 public:
  // Connects and sends the opening handshake for `path` with the extra header lines, and reads
  // the server's answer to it. `receive_buffer`, when not 0, is the socket's SO_RCVBUF, set before
  // connecting: a client that then reads nothing stops taking bytes soon.
  explicit PageSocket(uint16_t port, const std::string& path = "/",
                      const std::string& more_headers = "", int receive_buffer = 0);
  ~PageSocket();
  PageSocket(const PageSocket&) = delete;
  PageSocket& operator=(const PageSocket&) = delete;

  // The handshake's HTTP status: 101 when the WebSocket is open.
  int Status() const { return status_; }
  // The next text message; nothing when none came in time, or the server closed the connection.
  std::optional<std::string> NextMessage(milliseconds timeout = milliseconds(5000));
  // The next text message whose text holds `part`, skipping the others.
  std::optional<std::string> NextMessageWith(std::string_view part,
                                             milliseconds timeout = milliseconds(5000));
  // Sends a text frame (masked, as a client must); false when the connection is gone.
  bool SendText(std::string_view text);
  // Reads (and drops) until the server has closed the connection; false when it is still open
  // after `timeout`.
  bool WaitUntilClosed(milliseconds timeout = milliseconds(5000));
  // Every byte received so far, the handshake's answer included.
  const std::string& Received() const { return received_; }

 private:
  // Reads more bytes into the buffer, waiting at most until `deadline`; false at the end.
  bool ReadMore(std::chrono::steady_clock::time_point deadline);

  int socket_ = -1;
  int status_ = 0;
  bool closed_ = false;
  std::string received_;
  std::string unread_;  // received, not yet taken as frames
};

}  // namespace live_test
