#pragma once
// Access to the local mail servers started by the ctest fixture (scripts/mailserver): ports,
// password, certificate, and the maildirs behind the POP3 server.
#include <string>
#include <vector>

struct MailServerEnv {
    std::string dir;
    int pop3 = 0, pop3s = 0, smtp = 0, smtps = 0;
    std::string password, caFile, mailRoot, smtpTranscript;

    // The running servers; fails the calling test (and returns nullptr) when none is running.
    static const MailServerEnv* get();

    // A user name of its own for the running test, so tests never share a mailbox.
    static std::string userForTest();

    std::string maildir(const std::string& user) const;
    // Empties the user's maildir (a test run again against the same servers starts clean).
    void clear(const std::string& user) const;
    // Puts a message into the user's maildir as the MDA would; `order` fixes the server order.
    void deliver(const std::string& user, const std::string& raw, int order) const;
    // Message files in the user's maildir (new and cur), sorted by name.
    std::vector<std::string> messageFiles(const std::string& user) const;
    // The SMTP sessions in which some command mentions `token` (a test's own mailbox name),
    // each as the ordered list of the commands the client sent ("SIZE=<n>" of MAIL shown as
    // "SIZE=n", since it follows the message's length).
    std::vector<std::vector<std::string>> smtpSessions(const std::string& token) const;
};
