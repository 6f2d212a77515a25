#pragma once
// What the receive tests with and without windows share: a plain message as a sender writes
// it, one with two attached files, and the account file of a program folder.
#include "TempProgramDir.h"

#include <QByteArray>

#include <string>

namespace receivetest {

inline std::string plainMessage(const std::string& subject, const std::string& body)
{
    return "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject +
           "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0900\r\nMessage-ID: <" + subject +
           "@example.jp>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

// A message with two attached files, each holding `tag`, under the same two names every time.
inline std::string messageWithTwoAttachments(const std::string& subject, const std::string& tag)
{
    auto base64 = [](const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); };
    return "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject
           + "\r\nDate: Sat, 12 Dec 2026 11:00:00 +0900\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
             "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\ntext of " + subject + "\r\n"
             "--b1\r\nContent-Type: application/pdf\r\n"
             "Content-Disposition: attachment; filename*=UTF-8''%E8%A6%8B%E7%A9%8D%E6%9B%B8.pdf\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + base64("pdf of " + tag) + "\r\n"
             "--b1\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\n"
             "Content-Disposition: attachment; filename=\"photo.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + base64("jpeg of " + tag) + "\r\n--b1--\r\n";
}

// The user id and password the receive reads (an empty one as the account dialog leaves it).
inline void writeAccount(const TempProgramDir& dir, const std::string& id, const std::string& password)
{
    dir.write(QStringLiteral("★MailData/iniIdPass.ini"),
              QByteArray("[EXEINI]\r\nNAME=") + id.c_str() + "\r\nNAME2=" + password.c_str() + "\r\nNAME3=1\r\n");
}

// The server file of a program folder, for the local servers of the test fixture.
inline void writeServerFile(const TempProgramDir& dir, int smtpPort, int pop3Port)
{
    dir.write(QStringLiteral("pelmora.ini"), "SMTP=127.0.0.1:" + QByteArray::number(smtpPort) + "\r\nPOP3=127.0.0.1:" +
                                                 QByteArray::number(pop3Port) + "\r\nMAIL=me@example.jp\r\nAPOP=0\r\n");
}

} // namespace receivetest
