#pragma once

// Text of the world, the server and the slot state is UTF-8; the toolkit's strings are not
// assumed to be.

#include <wx/string.h>

#include <string_view>

inline wxString FromUtf8(std::string_view text) {
  return wxString::FromUTF8(text.data(), text.size());
}
