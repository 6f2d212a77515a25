/*
 * Loads, once per process, the settings that the mail-server fixture writes: the file
 * KOSEI_MAILSERVER_STATE names a directory, and that directory's "env" file holds KEY=VALUE lines.
 * The loaded settings are kept in one static MailServerEnv, which the other methods read. With it
 * a test derives a mailbox name of its own, empties that maildir, delivers messages into it
 * through tmp and new, lists the message files, and groups the SMTP transcript into per-test
 * sessions.
 */
#include "MailServerEnv.h"

#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Only when running as root, and only if a "mail" account exists, p is given to that account; a
// failing chown is ignored.
void giveToMailUser(const fs::path& p)
{
    if (geteuid() != 0)
        return;
    if (passwd* pw = getpwnam("mail"))
        (void)chown(p.c_str(), pw->pw_uid, pw->pw_gid);
}

} // namespace

const MailServerEnv* MailServerEnv::get()
{
    static MailServerEnv env;
    static bool loaded = false;
    // loaded stays false until an env file with POP3_PORT is read, so every later call tries
    // again.
    if (!loaded) {
        std::string state = readBytes(KOSEI_MAILSERVER_STATE);
        // Strips the trailing newlines and spaces around the directory path.
        while (!state.empty() && (state.back() == '\n' || state.back() == ' '))
            state.pop_back();
        std::map<std::string, std::string> kv;
        std::istringstream in(readBytes(fs::path(state) / "env"));
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                kv[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // Only POP3_PORT is checked; std::stoi throws if any other port is missing or empty.
        if (kv.count("POP3_PORT")) {
            env.dir = state;
            env.pop3 = std::stoi(kv["POP3_PORT"]);
            env.pop3s = std::stoi(kv["POP3S_PORT"]);
            env.smtp = std::stoi(kv["SMTP_PORT"]);
            env.smtps = std::stoi(kv["SMTPS_PORT"]);
            env.password = kv["MAIL_PASSWORD"];
            env.caFile = kv["CA_FILE"];
            env.mailRoot = kv["MAIL_ROOT"];
            env.smtpTranscript = kv["SMTP_TRANSCRIPT"];
            loaded = true;
        }
    }
    if (!loaded) {
        ADD_FAILURE() << "the local mail servers are not running (ctest fixture mailserver_start; "
                      << KOSEI_MAILSERVER_STATE << ")";
        return nullptr;
    }
    return &env;
}

std::string MailServerEnv::userForTest()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::string user;
    // Letters are lowercased and every other non-alphanumeric becomes '-', so "Pop3/Fetch" with
    // test "Get" gives "pop3-fetch-get".
    for (char c : name)
        user += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    // Long names are cut, with a hash of the whole name so that cases of one parameterised test
    // (which differ only at the end) still get mailboxes of their own.
    if (user.size() > 60) {
        char suffix[16];
        // The suffix is '-' and 8 hex digits, 9 characters, so the name is cut to 51 characters
        // plus the suffix, 60 in all.
        std::snprintf(suffix, sizeof suffix, "-%08zx", std::hash<std::string>{}(user) & 0xffffffffu);
        user = user.substr(0, 60 - std::strlen(suffix)) + suffix;
    }
    return user;
}

std::string MailServerEnv::maildir(const std::string& user) const { return mailRoot + "/" + user; }

void MailServerEnv::clear(const std::string& user) const { fs::remove_all(maildir(user)); }

void MailServerEnv::deliver(const std::string& user, const std::string& raw, int order) const
{
    fs::path box = maildir(user);
    for (const char* sub : {"", "cur", "new", "tmp"}) {
        fs::create_directories(box / sub);
        giveToMailUser(box / sub);
    }
    char name[64];
    // For order 3 and pid 1234 this gives "1700000003.M3P1234.test". Orders of equal digit count
    // keep the name sort in order.
    snprintf(name, sizeof name, "%d.M%dP%d.test", 1700000000 + order, order, static_cast<int>(getpid()));
    fs::path tmp = box / "tmp" / name;
    // The file is written under tmp and then renamed into new, so a reader of new never sees a
    // partly written message.
    writeBytes(tmp, raw);
    giveToMailUser(tmp);
    fs::rename(tmp, box / "new" / name);
}

std::vector<std::string> MailServerEnv::messageFiles(const std::string& user) const
{
    std::vector<std::string> out;
    for (const char* sub : {"cur", "new"}) {
        fs::path d = fs::path(maildir(user)) / sub;
        // A missing directory is skipped, so an undelivered user yields an empty list.
        if (!fs::exists(d))
            continue;
        for (const auto& e : fs::directory_iterator(d))
            out.push_back(e.path().string());
    }
    // Sorting by file name alone keeps a message's place after the server moves it from new to
    // cur.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename() < fs::path(b).filename();
    });
    return out;
}

std::vector<std::vector<std::string>> MailServerEnv::smtpSessions(const std::string& token) const
{
    std::map<int, std::vector<std::string>> sessions;
    std::istringstream in(readBytes(smtpTranscript));
    for (std::string line; std::getline(in, line);) {
        // Transcript lines are "session<TAB>command"; lines without a tab are dropped.
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string command = line.substr(tab + 1);
        if (size_t size = command.find(" SIZE="); size != std::string::npos) {
            // "MAIL FROM:<a> SIZE=1234 BODY=8BIT" becomes "MAIL FROM:<a> SIZE=n BODY=8BIT".
            size_t end = command.find_first_not_of("0123456789", size + 6);
            command.replace(size + 6, (end == std::string::npos ? command.size() : end) - size - 6, "n");
        }
        sessions[std::stoi(line.substr(0, tab))].push_back(command);
    }
    std::vector<std::vector<std::string>> out;
    // The map yields sessions in ascending number order.
    for (auto& [number, commands] : sessions)
        if (std::any_of(commands.begin(), commands.end(),
                        [&](const std::string& c) { return c.find(token) != std::string::npos; }))
            out.push_back(std::move(commands));
    return out;
}
