#include "util/release_version.h"

#include <charconv>
#include <regex>
#include <system_error>

namespace {

// No longer text can hold a release number worth reading, and the regular expression engine
// recurses about once per character, so a huge body must not reach it.
constexpr size_t kMaxVersionTextLength = 256;

}  // namespace

Version ParseVersion(std::string_view text) {
  // A VERSION file ends with a line break like any text file; only what lies between the
  // surrounding whitespace has to be the release number.
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
  if (text.size() > kMaxVersionTextLength) return {};

  static const std::regex kPattern("v([0-9]*).([0-9]*).([0-9]*)", std::regex::ECMAScript);
  std::match_results<std::string_view::const_iterator> match;
  try {
    if (!std::regex_match(text.begin(), text.end(), match, kPattern)) return {};
  } catch (const std::regex_error&) {
    return {};
  }
  Version version;
  int* parts[] = {&version.major, &version.minor, &version.revision};
  for (int i = 0; i < 3; ++i) {
    const auto& group = match[i + 1];
    if (group.length() == 0) continue;
    const char* begin = text.data() + (group.first - text.begin());
    const char* end = begin + group.length();
    auto [stop, error] = std::from_chars(begin, end, *parts[i]);
    if (error != std::errc() || stop != end) return {};
  }
  return version;
}

std::string VersionText(const Version& version) {
  return "v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.revision);
}
