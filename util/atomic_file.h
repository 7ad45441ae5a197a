#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `contents` in one step: the new text goes to a temporary file
// beside it, is flushed to disk and then renamed over the old one, so a crash, a full disk or any
// other failure leaves either the old file or the new one, never a torn mix. A symbolic link at
// `path` is followed, and an existing file's permission bits are kept. Returns false, with the old
// file untouched and the temporary file removed, when anything fails, and then puts the reason
// into *reason when that is given: the system's words for what failed ("No space left on device";
// "Permission denied" for a file the user may not write, "Read-only file system" for one on a
// file system mounted read-only). Anything at `path` that is not a plain file (a directory, a
// device, a pipe, also behind a link) is never replaced.
//
// An existing file that the user may not write is left alone. In a directory where no temporary
// file can be made, a file that the user may write is rewritten in place instead, the one way
// left to keep the change; the space for the new text is claimed before the old text is touched,
// and should writing fail all the same, the old text is put back, so the file is never left cut
// short or shorter.
bool ReplaceFileContents(const std::string& path, std::string_view contents,
                         std::string* reason = nullptr);
