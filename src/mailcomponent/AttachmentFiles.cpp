#include "AttachmentFiles.h"

#include "MailError.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cut UTF-8 text to at most `limit` bytes at a character boundary.
std::string cutUtf8(std::string_view s, size_t limit)
{
    if (s.size() <= limit)
        return std::string(s);
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return std::string(s.substr(0, n));
}

bool mkdirs(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !mkdirs(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Characters that are not seen in a name but act on it: the control characters (Cc: C0, DEL
// and C1), the format characters (Cf: direction marks, embeddings, overrides and isolates, so
// that "invoice<RLO>txt.exe" cannot pass for "invoiceexe.txt"; zero-width characters, the
// soft hyphen, the word joiner and invisible operators, the byte-order mark, tag characters)
// and the line and paragraph separators (Zl, Zp).
bool invisibleInName(gunichar c)
{
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

// Numbers already given to a name in a folder: the next "name(n)" is looked for from there,
// so a message with many parts of one name, or a folder that already holds many, does not
// try every taken number again for each new file.
std::mutex g_numbersLock;
std::map<std::string, int> g_nextNumber;

std::string numbered(const std::string& stem, const std::string& ext, int n)
{
    return stem + "(" + std::to_string(n) + ")" + ext;
}

} // namespace

std::string cleanFileName(std::string_view in)
{
    std::string clean;
    clean.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const gunichar c = g_utf8_get_char_validated(in.data() + i, static_cast<gssize>(in.size() - i));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++i; // a byte that is not UTF-8: dropped like an invisible character
            continue;
        }
        const size_t length = static_cast<size_t>(g_utf8_next_char(in.data() + i) - (in.data() + i));
        if (!invisibleInName(c))
            clean.append(in.substr(i, length));
        i += length;
    }
    // No leading dot (hidden files, ".."), blank or '-' (a name that reads as an option to a
    // command the user may run on the folder), no trailing blank.
    size_t b = clean.find_first_not_of(" .-");
    size_t e = clean.find_last_not_of(" ");
    if (b == std::string::npos)
        return {};
    return clean.substr(b, e - b + 1);
}

std::string safeFileName(std::string_view in)
{
    size_t sep = in.find_last_of("/\\");
    if (sep != std::string_view::npos)
        in = in.substr(sep + 1);
    std::string clean = cleanFileName(in);
    if (clean.size() > 200) {
        size_t dot = clean.rfind('.');
        std::string ext = (dot != std::string::npos && clean.size() - dot <= 16) ? clean.substr(dot) : std::string();
        clean = cutUtf8(clean, 200 - ext.size()) + ext;
    }
    return clean;
}

bool prepareFolder(std::string& folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty())
        folder = ".";
    return mkdirs(folder);
}

std::string writeNewFile(const std::string& folder, const std::string& name, std::string_view bytes)
{
    size_t dot = name.rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    std::string ext = (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot);
    const std::string key = folder + "/" + name;
    int next = 2;
    {
        std::lock_guard<std::mutex> g(g_numbersLock);
        if (auto it = g_nextNumber.find(key); it != g_nextNumber.end())
            next = it->second;
    }
    // A remembered number is trusted only while the file just below it is still there: after
    // the folder was emptied or made again, numbering starts afresh.
    struct stat st;
    if (next > 2 && stat((folder + "/" + numbered(stem, ext, next - 1)).c_str(), &st) != 0)
        next = 2;
    // The plain name first, then the numbers from the first one not known to be taken.
    for (int n = 1; n < INT_MAX; n = n == 1 ? next : n + 1) {
        std::string candidate = n == 1 ? name : numbered(stem, ext, n);
        std::string path = folder + "/" + candidate;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            mailerror::set("添付ファイル「" + candidate + "」を作成できませんでした。", {}, std::strerror(errno));
            return {};
        }
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                int err = errno;
                close(fd);
                unlink(path.c_str());
                mailerror::set("添付ファイル「" + candidate + "」を書き込めませんでした。", {}, std::strerror(err));
                return {};
            }
            off += static_cast<size_t>(w);
        }
        if (close(fd) != 0) {
            int err = errno;
            unlink(path.c_str());
            mailerror::set("添付ファイル「" + candidate + "」を書き込めませんでした。", {}, std::strerror(err));
            return {};
        }
        if (n > 1) {
            std::lock_guard<std::mutex> g(g_numbersLock);
            g_nextNumber[key] = n + 1;
        }
        return candidate;
    }
    mailerror::set("添付ファイル「" + name + "」と同じ名前のファイルが多すぎるため、保存できませんでした。");
    return {};
}
