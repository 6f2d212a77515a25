#include "AttachmentFiles.h"

#include "MailError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

std::string safeFileName(std::string_view in)
{
    std::string name(in);
    size_t sep = name.find_last_of("/\\");
    if (sep != std::string::npos)
        name = name.substr(sep + 1);
    std::string clean;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        clean += c;
    }
    size_t b = clean.find_first_not_of(" .");
    size_t e = clean.find_last_not_of(" ");
    if (b == std::string::npos)
        return {};
    clean = clean.substr(b, e - b + 1);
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
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = n == 1 ? name : stem + "(" + std::to_string(n) + ")" + ext;
        std::string path = folder + "/" + candidate;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
        return candidate;
    }
    mailerror::set("添付ファイル「" + name + "」と同じ名前のファイルが多すぎるため、保存できませんでした。");
    return {};
}
