/*
 * Turns text into lower-case, accent-free UTF-8 and tests it for typed words. FoldForSearch
 * decodes one code point at a time, replaces or drops it by range, and encodes again what it
 * keeps. SearchWords puts the typed text through the same folding and then splits it.
 * MatchesAllWords compares plain bytes, so the text it is given must have been folded as well.
 */
#include "tracker/location_search.h"

#include <cstdint>

namespace {

// The base letters of U+00C0 to U+017F, lower case; "" where the character has none to fold to
// (×, ÷) and is kept as it is.
constexpr const char* kLatinBase[] = {
    // U+00C0: ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "ae",
    "c",
    "e",
    "e",
    "e",
    "e",
    "i",
    "i",
    "i",
    "i",
    // U+00D0: ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß
    "d",
    "n",
    "o",
    "o",
    "o",
    "o",
    "o",
    "",
    "o",
    "u",
    "u",
    "u",
    "u",
    "y",
    "th",
    "ss",
    // U+00E0: àáâãäåæçèéêëìíîï
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "ae",
    "c",
    "e",
    "e",
    "e",
    "e",
    "i",
    "i",
    "i",
    "i",
    // U+00F0: ðñòóôõö÷øùúûüýþÿ
    "d",
    "n",
    "o",
    "o",
    "o",
    "o",
    "o",
    "",
    "o",
    "u",
    "u",
    "u",
    "u",
    "y",
    "th",
    "y",
    // U+0100: ĀāĂăĄąĆćĈĉĊċČčĎď
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "c",
    "c",
    "c",
    "c",
    "c",
    "c",
    "c",
    "c",
    "d",
    "d",
    // U+0110: ĐđĒēĔĕĖėĘęĚěĜĝĞğ
    "d",
    "d",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "g",
    "g",
    "g",
    "g",
    // U+0120: ĠġĢģĤĥĦħĨĩĪīĬĭĮį
    "g",
    "g",
    "g",
    "g",
    "h",
    "h",
    "h",
    "h",
    "i",
    "i",
    "i",
    "i",
    "i",
    "i",
    "i",
    "i",
    // U+0130: İıĲĳĴĵĶķĸĹĺĻļĽľĿ
    "i",
    "i",
    "ij",
    "ij",
    "j",
    "j",
    "k",
    "k",
    "k",
    "l",
    "l",
    "l",
    "l",
    "l",
    "l",
    "l",
    // U+0140: ŀŁłŃńŅņŇňŉŊŋŌōŎŏ
    "l",
    "l",
    "l",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "o",
    "o",
    "o",
    "o",
    // U+0150: ŐőŒœŔŕŖŗŘřŚśŜŝŞş
    "o",
    "o",
    "oe",
    "oe",
    "r",
    "r",
    "r",
    "r",
    "r",
    "r",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    // U+0160: ŠšŢţŤťŦŧŨũŪūŬŭŮů
    "s",
    "s",
    "t",
    "t",
    "t",
    "t",
    "t",
    "t",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    // U+0170: ŰűŲųŴŵŶŷŸŹźŻżŽžſ
    "u",
    "u",
    "u",
    "u",
    "w",
    "w",
    "y",
    "y",
    "y",
    "z",
    "z",
    "z",
    "z",
    "z",
    "z",
    "s",
};

// Does no range check of its own and relies on NextCodePoint having refused surrogates and values
// above 0x10FFFF. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The code point that starts at text[i], advancing i past it; false (i past the bad byte) for a
// byte that starts no well-formed sequence.
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& code_point) {
  // The index moves before any test, so a failure still makes progress and the caller's loop ends.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) {
    code_point = lead;
    return true;
  }
  int length = 0;
  // The smallest value that needs a sequence of this length. It refuses overlong forms: C0 80
  // decodes to 0, which is below 0x80.
  uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1;
    code_point = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2;
    code_point = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3;
    code_point = lead & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  // Here length counts only the bytes after the lead. A sequence cut off by the end of the text
  // loses its lead byte, and the rest is then tried afresh.
  if (i + length > text.size()) return false;
  for (int k = 0; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    // The index still stands just after the lead, so the byte that broke the sequence is read
    // again as a start: in E2 41 42 only E2 is lost, and "ab" remains.
    if ((next & 0xC0) != 0x80) return false;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // From here the whole sequence is consumed, even when its value is refused: ED A0 80 (U+D800)
  // disappears in one step.
  i += length;
  return code_point >= least && code_point <= 0x10FFFF &&
         !(code_point >= 0xD800 && code_point <= 0xDFFF);
}

bool IsBlank(uint32_t code_point) {
  return code_point == ' ' || (code_point >= '\t' && code_point <= '\r') || code_point == 0xA0 ||
         code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200A) ||
         code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202F ||
         code_point == 0x205F || code_point == 0x3000;
}

}  // namespace

std::string FoldForSearch(std::string_view utf8) {
  std::string folded;
  // No branch writes more bytes than it read, since table entries have at most two letters for a
  // two-byte character, so this reservation is enough.
  folded.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t code_point = 0;
    if (!NextCodePoint(utf8, i, code_point)) continue;
    if (code_point < 0x80) {
      // Line breaks and tabs become spaces here too, which lets callers join several names with a
      // newline.
      folded += static_cast<char>(code_point >= 'A' && code_point <= 'Z' ? code_point + 32
                                  : IsBlank(code_point)                  ? ' '
                                                                         : code_point);
    } else if (code_point >= 0xC0 && code_point <= 0x17F && *kLatinBase[code_point - 0xC0]) {
      // The table starts at U+00C0, so É (U+00C9) reads entry 9, "e". An empty entry fails the
      // condition above and falls through to AppendUtf8, which keeps the character.
      folded += kLatinBase[code_point - 0xC0];
    } else if (code_point >= 0x300 && code_point <= 0x36F) {
      // A combining accent, as typed on keyboards that compose letters afterwards.
    } else if (IsBlank(code_point)) {
      folded += ' ';
    } else {
      AppendUtf8(folded, code_point);
    }
  }
  return folded;
}

std::vector<std::string> SearchWords(std::string_view typed) {
  std::vector<std::string> words;
  const std::string folded = FoldForSearch(typed);
  size_t start = 0;
  while (start < folded.size()) {
    // A space is the only separator needed, because folding has already turned the other blanks
    // into one. For "a  b" the ends found are 1, 2 and 4; the second piece is empty and is
    // skipped, leaving "a" and "b".
    size_t end = folded.find(' ', start);
    if (end == std::string::npos) end = folded.size();
    if (end > start) words.push_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool MatchesAllWords(std::string_view folded, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // A word may match inside a longer one, and words may overlap: "to" and "tower" are both
    // satisfied by a single "tower".
    if (folded.find(word) == std::string_view::npos) return false;
  }
  return true;
}
