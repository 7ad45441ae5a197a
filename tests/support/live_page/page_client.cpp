#include "tests/support/live_page/page_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace live_test {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(uint16_t port, int receive_buffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Must come before connect(), because TCP settles its window scaling during the connection
  // handshake.
  if (receive_buffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// send() may take only part of the bytes, so the loop drops what was taken and offers the rest.
// MSG_NOSIGNAL turns a connection closed by the server into a false result instead of a SIGPIPE
// that would end the test program.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Appends what arrives within the time left; false at the end of the stream or the deadline.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline) {
  // The cast truncates, so less than a whole millisecond counts as no time left. Returning then
  // also keeps a negative value from poll(), which would wait without limit.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[16384];
  const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  into.append(buffer, static_cast<size_t>(got));
  return true;
}

// atoi stops at the first non-digit, so the text may run on past the status line; the PageSocket
// constructor passes its whole buffer. Without a space the status is 0.
int StatusOf(const std::string& head) {
  // "HTTP/1.1 404 Not Found"
  const size_t space = head.find(' ');
  return space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
}

// The unsigned char parameter matters: tolower is undefined for the negative values a plain char
// can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Status stays 0 when connecting fails or no blank line ends the head. A server that leaves the
// connection open costs the whole timeout, after which the bytes that did arrive are still parsed.
HttpAnswer SendHttp(uint16_t port, const std::string& request, milliseconds timeout) {
  HttpAnswer answer;
  const int fd = Connect(port, 0);
  if (fd < 0) return answer;
  std::string bytes;
  if (SendAll(fd, request)) {
    const auto deadline = Clock::now() + timeout;
    while (ReadSome(fd, bytes, deadline)) {
    }
  }
  close(fd);
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return answer;
  answer.head = bytes.substr(0, end);
  answer.body = bytes.substr(end + 4);
  answer.status = StatusOf(answer.head);
  return answer;
}

// "Connection: close" asks the server to end the stream, which is what lets SendHttp return before
// its timeout.
HttpAnswer Get(uint16_t port, const std::string& path, const std::string& host,
               const std::string& more_headers) {
  return SendHttp(port, "GET " + path + " HTTP/1.1\r\nHost: " +
                            (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n" +
                            more_headers + "Connection: close\r\n\r\n");
}

// The search runs on a lower-case copy, but the value is cut from the original so that it keeps
// its case; Lower keeps the length, so positions agree. The leading line break ties the name to
// the start of a line: asking for "Type" does not match inside "Content-Type".
std::string HeaderOf(const HttpAnswer& answer, const std::string& name) {
  const std::string wanted = "\r\n" + Lower(name) + ":";
  const std::string head = Lower(answer.head);
  const size_t at = head.find(wanted);
  if (at == std::string::npos) return "";
  size_t from = at + wanted.size();
  const size_t to = answer.head.find("\r\n", from);
  while (from < answer.head.size() && answer.head[from] == ' ') ++from;
  // The last header has no line break after it, since SendHttp cut the head before the blank line;
  // its value runs to the end.
  return answer.head.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

uint16_t UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address asks for port 0, so the kernel picks a free one and getsockname reports which. 0
  // is returned when either call fails.
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::vector<std::string> ListeningAddresses(uint16_t port, const char* table) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  std::vector<std::string> addresses;
  char port_hex[8];
  // The table writes ports as four upper-case hex digits: 8080 is looked for as "1F90", as in
  // "0100007F:1F90".
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const size_t colon = local.rfind(':');
    // State 0A is a listening socket. Connections accepted on the port show the same local port in
    // other states and must not count.
    if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == port_hex) {
      addresses.push_back(local.substr(0, colon));
    }
  }
  return addresses;
}

PageSocket::PageSocket(uint16_t port, const std::string& path, const std::string& more_headers,
                       int receive_buffer)
    : socket_(Connect(port, receive_buffer)) {
  if (socket_ < 0) return;
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\n" +
                              more_headers + "\r\n";
  // When sending or reading the answer fails, the object still exists, with status 0.
  if (!SendAll(socket_, request)) return;
  const auto deadline = Clock::now() + milliseconds(5000);
  size_t end;
  while ((end = unread_.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadMore(deadline)) return;
  }
  status_ = StatusOf(unread_);
  // Only the head is removed: the server's first frames may have arrived in the same read and are
  // left for NextMessage.
  unread_.erase(0, end + 4);
  // After a refusal the bytes are an HTTP body, not frames; closed_ stops further reading, while
  // the descriptor stays open until the destructor.
  if (status_ != 101) closed_ = true;
}

PageSocket::~PageSocket() {
  if (socket_ >= 0) close(socket_);
}

// closed_ is set here at the end of the stream or on a receive error, but not at the deadline.
// WaitUntilClosed relies on this to tell the two kinds of false apart.
bool PageSocket::ReadMore(Clock::time_point deadline) {
  if (closed_ || socket_ < 0) return false;
  const size_t before = unread_.size();
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd ready{socket_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[65536];
  const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  unread_.append(buffer, static_cast<size_t>(got));
  // unread_ may still hold older bytes that are already recorded, so only the part after `before`
  // is copied.
  received_.append(unread_, before, std::string::npos);
  return true;
}

std::optional<std::string> PageSocket::NextMessage(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string message;
  while (true) {
    // A server's frame: FIN and opcode, then the length (7 bits, or 16 or 64 after 126 or 127);
    // it is never masked.
    if (unread_.size() >= 2) {
      // Plain char may be signed; without the cast a byte such as 0x81 would spoil the length
      // arithmetic.
      const auto byte = [&](size_t i) { return static_cast<uint8_t>(unread_[i]); };
      const bool final = (byte(0) & 0x80) != 0;
      const int opcode = byte(0) & 0x0f;
      uint64_t length = byte(1) & 0x7f;
      size_t header = 2;
      if (length == 126) header = 4;
      if (length == 127) header = 10;
      if (unread_.size() >= header) {
        if (header > 2) {
          length = 0;
          // The extended length is big-endian: after 126, the bytes 0x01 0x2C give (1 << 8) | 0x2C
          // = 300.
          for (size_t i = 2; i < header; ++i) length = (length << 8) | byte(i);
        }
        // Nothing is erased until the whole frame is here, so a frame cut off by the deadline
        // stays in unread_ for the next call.
        if (unread_.size() >= header + length) {
          std::string payload = unread_.substr(header, length);
          unread_.erase(0, header + length);
          // A close frame ends reading for good, even if the TCP connection is still up.
          if (opcode == 0x8) {
            closed_ = true;
            return std::nullopt;
          }
          if (opcode == 0x1 || opcode == 0x0) {
            message += payload;
            if (final) return message;
          }
          continue;  // control frames, or more fragments to come
        }
      }
    }
    if (!ReadMore(deadline)) return std::nullopt;
  }
}

std::optional<std::string> PageSocket::NextMessageWith(std::string_view part,
                                                       milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Each call gets only the time that remains, so skipped messages do not extend the timeout.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    std::optional<std::string> message = NextMessage(left);
    if (!message) return std::nullopt;
    if (message->find(part) != std::string::npos) return message;
  }
  return std::nullopt;
}

bool PageSocket::SendText(std::string_view text) {
  if (socket_ < 0) return false;
  std::string frame;
  frame += static_cast<char>(0x81);
  if (text.size() < 126) {
    frame += static_cast<char>(0x80 | text.size());
  } else {
    // 0x80 marks the payload as masked, and 126 announces a two-byte length: a text of 300 bytes
    // starts 0x81 0xFE 0x01 0x2C.
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>((text.size() >> 8) & 0xff);
    frame += static_cast<char>(text.size() & 0xff);
  }
  // The fixed seed repeats the same sequence of masks in each run; the generator is shared by all
  // PageSockets.
  static std::mt19937 random(42);
  char mask[4];
  for (char& m : mask) m = static_cast<char>(random() & 0xff);
  frame.append(mask, 4);
  for (size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
  return SendAll(socket_, frame);
}

bool PageSocket::WaitUntilClosed(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!closed_) {
    // A failed read with closed_ set is the end being waited for, and the loop then finishes with
    // true. Frames are dropped unparsed, so a close frame arriving here does not count by itself;
    // the stream must end.
    if (!ReadMore(deadline) && !closed_) return false;
    unread_.clear();
  }
  return true;
}

}  // namespace live_test
