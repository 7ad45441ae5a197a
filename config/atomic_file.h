#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `contents` in one step: the new text goes to a temporary file
// beside it, is flushed to disk and then renamed over the old one, so a crash, a full disk or any
// other failure leaves either the old file or the new one, never a torn mix. A symbolic link at
// `path` is followed, and an existing file's permission bits are kept. Returns false, with the old
// file untouched and the temporary file removed, when anything fails. An existing file that the
// user may not write is left alone (false); in a directory where no temporary file can be made,
// a file that the user may write is rewritten in place instead, the one way left to keep the
// change.
bool ReplaceFileContents(const std::string& path, std::string_view contents);
