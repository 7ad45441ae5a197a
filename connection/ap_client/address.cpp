/*
 * Takes apart a typed server address and builds the WebSocket URI from the parts. Parsing narrows
 * one view of the text step by step: blanks, scheme, resource, host, then port. Each refusal sets
 * the error text and returns nothing at once, so the later steps can rely on what the earlier ones
 * let through. A part the user left out keeps the default of its ServerAddress field.
 */
#include "connection/ap_client/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ap {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The prefix must be given in lower case, as only the typed side is lowered. The length test keeps
// std::equal from reading past a shorter text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char typed) {
           return std::tolower(static_cast<unsigned char>(typed)) == lower;
         });
}

// With '@' not in this set, "user@host" is refused as a host name.
bool IsHostNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Literal(const std::string& host) {
  in6_addr address;
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

bool IsIpv4Literal(const std::string& host) {
  in_addr address;
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace

bool ServerAddress::HostIsIpLiteral() const { return IsIpv4Literal(host) || IsIpv6Literal(host); }

std::string ServerAddress::Uri(bool secure) const {
  std::string uri = secure ? "wss://" : "ws://";
  uri += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  uri += ":" + std::to_string(port) + resource;
  return uri;
}

std::optional<ServerAddress> ParseServerAddress(std::string_view text, std::string& error) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) {
    error = "the server address is empty";
    return std::nullopt;
  }
  // Bytes from 0x80 up pass here, so a path may hold UTF-8.
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      error = "the server address contains blanks or control characters";
      return std::nullopt;
    }
  }

  ServerAddress address;
  if (StartsWithNoCase(text, "wss://")) {
    address.scheme = ServerAddress::Scheme::kSecure;
    text.remove_prefix(6);
  } else if (StartsWithNoCase(text, "ws://")) {
    address.scheme = ServerAddress::Scheme::kPlain;
    text.remove_prefix(5);
  } else if (StartsWithNoCase(text, "archipelago://")) {
    address.scheme = ServerAddress::Scheme::kPlain;
    text.remove_prefix(14);
  } else if (text.find("://") != std::string_view::npos) {
    error = "the server address has an unsupported scheme";
    return std::nullopt;
  }

  size_t authority_end = text.find_first_of("/?#");
  std::string_view authority = text.substr(0, authority_end);
  std::string_view rest =
      authority_end == std::string_view::npos ? std::string_view() : text.substr(authority_end);
  // A fragment is never sent to the server.
  rest = rest.substr(0, rest.find('#'));
  // "host:5000?x=1#top" leaves "?x=1" here and becomes "/?x=1", as a request target has to start
  // with a slash.
  if (!rest.empty())
    address.resource = rest.front() == '/' ? std::string(rest) : "/" + std::string(rest);

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "the server address has an unclosed '['";
      return std::nullopt;
    }
    // For "[::1]:5000" close is 4, so the host is "::1" and the text after the bracket ":5000".
    address.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "the server address has text after ']'";
        return std::nullopt;
      }
      port_text = after.substr(1);
      if (port_text.empty()) {
        error = "the server address has an empty port";
        return std::nullopt;
      }
    }
    // Also refuses "[]" and a bracketed host name.
    if (!IsIpv6Literal(address.host)) {
      error = "the server address has an invalid IPv6 address";
      return std::nullopt;
    }
  } else if (std::count(authority.begin(), authority.end(), ':') > 1) {
    // A bare IPv6 literal; it cannot carry a port without brackets.
    address.host = std::string(authority);
    if (!IsIpv6Literal(address.host)) {
      error = "the server address has an invalid host";
      return std::nullopt;
    }
  } else {
    size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) {
        error = "the server address has an empty port";
        return std::nullopt;
      }
    }
    if (address.host.empty() ||
        !std::all_of(address.host.begin(), address.host.end(), IsHostNameChar)) {
      error = "the server address has an invalid host name";
      return std::nullopt;
    }
  }

  // Empty here means that no port was typed, since a colon with nothing after it was refused
  // above; the default port then stays.
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, failure] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first non-digit, so "80x" is caught by the end test, and a number
    // too large for unsigned by the failure code. The range test makes the narrowing cast exact.
    if (failure != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      error = "the server address has an invalid port";
      return std::nullopt;
    }
    address.port = static_cast<uint16_t>(value);
  }
  return address;
}

}  // namespace ap
