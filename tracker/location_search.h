#pragma once

// Finding locations and areas by name as a player types: each word typed must appear somewhere in
// the text, in any order, regardless of case and accents ("cafe" finds "Café", "STRASSE" finds
// "Straße"). Text is folded once (FoldForSearch) and compared as bytes, so that a search of every
// location of the world costs microseconds.

#include <string>
#include <string_view>
#include <vector>

// The text in lower case without accents: Latin letters with diacritics become their base letters
// (ligatures and ß their two letters), combining marks are dropped, and every kind of blank
// becomes a space. Other characters stay as they are; bytes that are not UTF-8 are dropped.
std::string FoldForSearch(std::string_view utf8);

// The folded words of what was typed: blank-separated, empty ones dropped. No words: no search.
std::vector<std::string> SearchWords(std::string_view typed);

// Whether every word occurs in the folded text; true for no words.
bool MatchesAllWords(std::string_view folded, const std::vector<std::string>& words);
