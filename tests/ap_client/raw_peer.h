#pragma once

// A WebSocket server that does only what a test's script tells it, for hostile peers that no
// library plays: one that pings without ever reading, one that closes with a code and a reason of
// its own making. It listens on 127.0.0.1, completes the opening handshake of each connection
// and then hands the socket to the script, on a thread of its own, one connection after another.
// The script's sends time out after 200 ms, so that it can check stopping() and the destructor
// never waits long.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace ap_client_test {

class RawPeer {
 public:
  using Script = std::function<void(RawPeer& peer, int socket)>;

  // `receive_buffer`, when not 0, is the sockets' SO_RCVBUF: small, a peer that does not read
  // stops taking bytes soon. `deflate_answer`, when not empty, is the Sec-WebSocket-Extensions
  // answer to a client that offers permessage-deflate ("permessage-deflate", say).
  explicit RawPeer(Script script, int receive_buffer = 0, std::string deflate_answer = "");
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  std::string address() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }
  bool stopping() const { return stopping_.load(); }

  // A server frame (unmasked) with this opcode and payload; the opcode may carry RSV1 (0x40),
  // which marks a compressed message's first frame.
  static std::string Frame(uint8_t opcode, std::string_view payload, bool final = true);
  // Sends all of `bytes`, waiting while the socket is full; false when the client has gone or
  // the peer is stopping.
  bool Send(int socket, std::string_view bytes);
  // Waits, reading nothing, until the client has closed its side, or the peer is stopping.
  void WaitForHangUp(int socket);

 private:
  void Serve();

  Script script_;
  std::string deflate_answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The server's side of permessage-deflate, in the ways the extension lets a sender write a
// message. Each message is a deflate stream of its own; one that takes the context over is primed
// with the last 32 KiB sent before it, and so refers back into them as a stream carried on across
// messages would.
class PeerDeflate {
 public:
  enum class Ending {
    kFlush,                // the usual way: a flush, its empty block's last four bytes left off
    kFinalBlock,           // a final block and nothing after it
    kFinalBlockThenEmpty,  // a final block, and the first byte of an empty block after it
  };
  std::string Compress(std::string_view text, Ending ending, bool takeover = true);

 private:
  std::string sent_;  // the last 32 KiB of the messages so far
};

}  // namespace ap_client_test
