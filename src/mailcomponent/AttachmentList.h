#pragma once
// The attachments argument of the send call: full file paths joined by ",". A path may hold a
// comma of its own, so the list is cut only where a comma begins another full path, and the
// files on disk settle the rest. Files chosen one by one go across exactly instead: each path
// followed by a NUL byte, which no path can hold.
#include <cstdint>
#include <string>
#include <vector>

namespace attachmentlist {

// The paths of the list, in order, blanks around each removed, empty items dropped.
// "/a/x.txt,/b/y.png" gives two paths; "/a/見積書,第2版.pdf" stays one path (the comma is not
// followed by the start of a full path). A piece that names nothing on disk is joined with the
// pieces after it when together they name an existing file ("/a/dir,/z.txt" for a folder whose
// name ends in a comma).
// A list that holds a NUL is cut at every NUL and nowhere else, each path kept exactly as it
// is (empty pieces dropped).
std::vector<std::string> split(const std::string& list);

// The exact form of a list of paths: each followed by a NUL. split() gives the same paths back,
// whatever commas, blanks or ",/" they hold.
std::string join(const std::vector<std::string>& paths);

// The content type of a file, from the shared MIME database (by name and first bytes);
// "application/octet-stream" when the database knows nothing better.
std::string contentType(const std::string& fileName, const std::string& head);

// The most that the attachments of one message may hold together, in bytes. Mail servers
// commonly refuse messages much larger than this (base64 makes the files a third larger on
// the wire), and a message is built in memory before it is handed to the server.
constexpr std::uint64_t kMaxTotalBytes = 20u * 1024u * 1024u;

} // namespace attachmentlist
