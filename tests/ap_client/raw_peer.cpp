/*
 * Plays the server end of a WebSocket connection on bare sockets and writes compressed messages
 * directly with zlib, so that a test controls the bytes sent after the handshake. The constructor
 * binds and listens before it starts the thread, so the port is known when it returns. On that
 * thread Serve() accepts a client, answers its upgrade request, runs the script on the socket and
 * closes it before accepting another. The destructor sets stopping_ and joins; the waiting loops
 * here check that flag, and a script has to return once it is set, or the join never ends.
 */
#include "tests/ap_client/raw_peer.h"

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace ap_client_test {
namespace {

// The Sec-WebSocket-Accept value for a client's key.
std::string AcceptKey(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // Base64 turns each three bytes begun into four characters, and EVP_EncodeBlock adds a
  // terminating zero: the 20 digest bytes need 4 * 7 + 1 = 29, and the zero lets the result be
  // read as a C string.
  unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return reinterpret_cast<char*>(encoded);
}

// Reads the client's upgrade request and answers it; false when the client went away first.
bool Handshake(RawPeer& peer, int socket, const std::string& deflate_answer) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (peer.stopping() || request.size() > 16384) return false;
    ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got == 0) return false;
    if (got < 0) {
      // Serve() gave the socket a 200 ms receive timeout, which shows up here as EAGAIN; going
      // round again reaches the stopping() check.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    request.append(buffer, static_cast<size_t>(got));
  }
  const std::string name = "Sec-WebSocket-Key: ";
  size_t at = request.find(name);
  if (at == std::string::npos) return false;
  size_t end = request.find("\r\n", at);
  std::string key = request.substr(at + name.size(), end - at - name.size());
  std::string extensions;
  if (!deflate_answer.empty() && request.find("permessage-deflate") != std::string::npos) {
    extensions = "Sec-WebSocket-Extensions: " + deflate_answer + "\r\n";
  }
  return peer.Send(socket,
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                       AcceptKey(key) + "\r\n" + extensions + "\r\n");
}

}  // namespace

RawPeer::RawPeer(Script script, int receive_buffer, std::string deflate_answer)
    : script_(std::move(script)), deflate_answer_(std::move(deflate_answer)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("no socket");
  if (receive_buffer > 0) {
    // Set on the listener before listen(), because accepted sockets take their buffer size from
    // it.
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so bind() picks a free one and getsockname() writes it back into the
  // address.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawPeer::~RawPeer() {
  stopping_ = true;
  // Joined before the listener is closed, since Serve() polls that descriptor until its loop ends.
  thread_.join();
  close(listener_);
}

std::string RawPeer::Frame(uint8_t opcode, std::string_view payload, bool final) {
  std::string frame(1, static_cast<char>((final ? 0x80 : 0) | opcode));
  // The length takes one of three forms, high byte first: 125 fits in the second byte, 300 becomes
  // 126, 0x01, 0x2C, and 70000 becomes 127 and eight bytes.
  if (payload.size() < 126) {
    frame += static_cast<char>(payload.size());
  } else if (payload.size() <= 0xFFFF) {
    frame += static_cast<char>(126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  } else {
    frame += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame += static_cast<char>((static_cast<uint64_t>(payload.size()) >> shift) & 0xFF);
    }
  }
  frame += payload;
  return frame;
}

bool RawPeer::Send(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping()) return false;
    // MSG_NOSIGNAL turns a write to a client that has gone into an error return; a SIGPIPE would
    // end the test program.
    ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void RawPeer::WaitForHangUp(int socket) {
  while (!stopping()) {
    pollfd waiting{socket, POLLRDHUP, 0};
    if (poll(&waiting, 1, 50) == 1 && (waiting.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
  }
}

void RawPeer::Serve() {
  while (!stopping()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) != 1) continue;
    int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    timeval timeout{0, 200000};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Counted before the handshake, so connections() includes clients whose upgrade failed.
    ++connections_;
    if (Handshake(*this, socket, deflate_answer_)) script_(*this, socket);
    close(socket);
  }
}

std::string PeerDeflate::Compress(std::string_view text, Ending ending, bool takeover) {
  z_stream stream{};
  // Negative window bits ask zlib for raw deflate data without its header and checksum, the form
  // permessage-deflate carries.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  if (takeover && !sent_.empty()) {
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(sent_.data()),
                         static_cast<uInt>(sent_.size()));
  }
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool flush = ending == Ending::kFlush;
  const int result = deflate(&stream, flush ? Z_SYNC_FLUSH : Z_FINISH);
  out.erase(out.size() - stream.avail_out);
  deflateEnd(&stream);
  if (result != (flush ? Z_OK : Z_STREAM_END) || out.size() < 4) {
    throw std::runtime_error("deflate failed");
  }
  if (flush) {
    out.erase(out.size() - 4);  // 00 00 ff ff
  } else if (ending == Ending::kFinalBlockThenEmpty) {
    out += '\0';
  }
  sent_.append(text);
  // Deflate can refer back at most 32768 bytes (1 << 15), so older text is dropped from the front.
  // Messages sent without takeover are kept here too.
  if (sent_.size() > (1u << MAX_WBITS)) sent_.erase(0, sent_.size() - (1u << MAX_WBITS));
  return out;
}

}  // namespace ap_client_test
