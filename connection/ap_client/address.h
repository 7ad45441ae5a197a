#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ap {

inline constexpr uint16_t kDefaultPort = 38281;

// A server address as the user typed it, taken apart. Without a scheme both plain and secure
// WebSocket are worth trying, since a server port speaks only one of them.
struct ServerAddress {
  enum class Scheme { kPlain, kSecure, kEither };

  Scheme scheme = Scheme::kEither;
  std::string host;  // IPv6 literals without their brackets
  uint16_t port = kDefaultPort;
  std::string resource = "/";  // path and query, always starting with "/"

  bool HostIsIpLiteral() const;
  // "ws://host:port/resource" or "wss://...", with brackets around an IPv6 host.
  std::string Uri(bool secure) const;
};

// Accepts "host", "host:port", "ws://host[:port][/path]", "wss://..." and "archipelago://..."
// (which means plain WebSocket); surrounding blanks are ignored. Anything else, including
// control characters, blanks inside, user names or an out-of-range port, is refused with a
// reason in `error`.
std::optional<ServerAddress> ParseServerAddress(std::string_view text, std::string& error);

}  // namespace ap
