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

// Sets an environment variable (or, with nullptr, removes it) until the end of the scope, as a
// user would start the program with it: SSL_CERT_FILE and SSL_CERT_DIR choose what is trusted.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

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
