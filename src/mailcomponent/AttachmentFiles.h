#pragma once
// Writing attachments into the attachment folder: safe names, never overwriting.
#include <string>
#include <string_view>

// The one filter for every file name the program makes from mail text (attachment names, the
// files of long bodies, quick-save names): the characters that are not seen but act on the
// name are dropped (Unicode categories Cc, Cf, Zl and Zp: control characters, direction
// overrides, zero-width and other format characters, line and paragraph separators), as are
// bytes that are not UTF-8; leading dots, blanks and '-' (no "..", no hidden file, no name
// that reads as an option) and trailing blanks go. Path separators are the caller's business.
// Empty when nothing usable is left.
std::string cleanFileName(std::string_view utf8Name);

// A file name from a mail, made safe for the folder: only the last path component, through
// cleanFileName, at most 200 bytes (UTF-8 kept whole, the extension kept). Empty when nothing
// usable is left.
std::string safeFileName(std::string_view utf8Name);

// Creates a new file in `folder` named `name`, or "stem(2).ext", "stem(3).ext", ... when that
// name is taken, and writes `bytes`. Returns the name used, or empty after a failure (the
// error text is set then).
std::string writeNewFile(const std::string& folder, const std::string& name, std::string_view bytes);

// `folder` as given by the caller, without a trailing separator ("\" from the original
// interface is accepted). Creates the folder when it is missing; false when it cannot.
bool prepareFolder(std::string& folder);
