#pragma once
// Writing attachments into the attachment folder: safe names, never overwriting.
#include <string>
#include <string_view>

// A file name from a mail, made safe for the folder: only the last path component, no control
// characters, no leading dots (so no "..", no hidden files), at most 200 bytes (UTF-8 kept
// whole, the extension kept). Empty when nothing usable is left.
std::string safeFileName(std::string_view utf8Name);

// Creates a new file in `folder` named `name`, or "stem(2).ext", "stem(3).ext", ... when that
// name is taken, and writes `bytes`. Returns the name used, or empty after a failure (the
// error text is set then).
std::string writeNewFile(const std::string& folder, const std::string& name, std::string_view bytes);

// `folder` as given by the caller, without a trailing separator ("\" from the original
// interface is accepted). Creates the folder when it is missing; false when it cannot.
bool prepareFolder(std::string& folder);
