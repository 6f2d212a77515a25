/*
 * Converts between attachment lists and the paths in them, and names a file's MIME type. A list
 * made by join is NUL-separated, and split reads it back as it is. A list without NUL is
 * comma-separated, and split checks the disk to tell a comma inside a name from a separator.
 * contentType asks GIO's content-type database.
 */
#include "AttachmentList.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace attachmentlist {

namespace {

std::string trimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> split(const std::string& list)
{
    // In the NUL form, pieces are taken as given, neither trimmed nor checked on disk; empty
    // pieces between NULs are dropped.
    if (list.find('\0') != std::string::npos) {
        std::vector<std::string> paths;
        size_t start = 0;
        for (size_t end; (end = list.find('\0', start)) != std::string::npos; start = end + 1)
            if (end > start)
                paths.push_back(list.substr(start, end - start));
        if (start < list.size())
            paths.push_back(list.substr(start));
        return paths;
    }
    // Cut at every comma that is followed (after blanks) by "/", the start of a full path.
    std::vector<std::string> pieces;
    std::string cur;
    // Blanks after a comma stay in the next piece, so pieces joined again with "," give back the
    // original text.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == ',') {
            size_t j = list.find_first_not_of(" \t", i + 1);
            if (j != std::string::npos && list[j] == '/') {
                pieces.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur += list[i];
    }
    pieces.push_back(cur);

    std::vector<std::string> paths;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string path = trimBlanks(pieces[i]);
        // A piece that names nothing on disk is joined with the pieces after it until the text
        // names a regular file. For example, "/tmp/a, /b.txt" splits into "/tmp/a" and " /b.txt",
        // and when a folder "a, " holds b.txt the two become one path. When no join matches, the
        // trimmed piece is kept as it is.
        if (!exists(path)) {
            std::string joined = pieces[i];
            for (size_t k = i + 1; k < pieces.size(); ++k) {
                joined += "," + pieces[k];
                if (isFile(trimBlanks(joined))) {
                    path = trimBlanks(joined);
                    // The joined pieces are used up, and the loop goes on after the last of them.
                    i = k;
                    break;
                }
            }
        }
        // Pieces that are blank after trimming are dropped, so an empty list gives no path.
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

std::string join(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths) {
        // Each path ends in NUL, so even a one-path list holds a NUL and split takes its NUL
        // branch; no paths give an empty string.
        list += path;
        list += '\0';
    }
    return list;
}

std::string contentType(const std::string& fileName, const std::string& head)
{
    gboolean uncertain = FALSE;
    // The guess uses both the name and the leading bytes in head; the uncertain flag is not
    // consulted.
    gchar* guessed = g_content_type_guess(fileName.c_str(), reinterpret_cast<const guchar*>(head.data()),
                                          head.size(), &uncertain);
    std::string type = "application/octet-stream";
    if (guessed) {
        if (gchar* mime = g_content_type_get_mime_type(guessed)) {
            // A type the database cannot name ("application/x-zerosize" for an empty file and
            // the like) is still a type; only one without a slash is no use in a header.
            std::string m = mime;
            // A type with a blank, a line end, ';' or '"' would break the header, so it falls back
            // to application/octet-stream, as does a failed guess.
            if (m.find('/') != std::string::npos && m.find_first_of(" \t\r\n;\"") == std::string::npos)
                type = m;
            g_free(mime);
        }
        g_free(guessed);
    }
    return type;
}

} // namespace attachmentlist
