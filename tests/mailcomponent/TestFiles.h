#pragma once
// Small file helpers for the mail component's tests.
#include "MailCharset.h"
#include "MailComponent.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

inline std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `piece` over and over, to at least `bytes` bytes (large inputs for the parsers).
inline std::string repeated(std::string_view piece, size_t bytes)
{
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes)
        s += piece;
    return s;
}

inline std::string u8(const std::string& cp932) { return mailcharset::cp932ToUtf8(cp932); }
inline std::string sj(const std::string& utf8) { return mailcharset::utf8ToCp932(utf8); }

// The component's last error text, as UTF-8 for assertions and failure output.
inline std::string lastError()
{
    std::string text;
    int size = 8192;
    MailGetMessage(0, text, size);
    return u8(text);
}

// A fresh empty folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mailtest.XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
