#pragma once
// The server file pelmora.ini: plain lines "SMTP=", "POP3=", "MAIL=", "APOP=" followed by the
// value, Shift_JIS with CR LF. It is looked up by its bare name in the current directory.
#include <QString>

struct ServerSettings {
    QString smtp;
    QString pop3;
    QString mail;
    qint16 apop = 0;
};

namespace serverfile {

inline const QString kFileName = QStringLiteral("pelmora.ini");

// Reads the file into settings. Lines are matched on their first five characters, exactly and
// case-sensitively; a value is at most 100 characters; a later line replaces an earlier one.
// Returns false (settings untouched) when there is no such file.
bool read(const QString& path, ServerSettings& settings);

// Parses the text of the file (exposed for tests of the line rules).
void parse(const QByteArray& contents, ServerSettings& settings);

// Writes exactly four lines: SMTP, POP3, MAIL and APOP (as "0" or "1" for the check box).
bool write(const QString& path, const ServerSettings& settings);

// The leading number of a text as a 16-bit value: blanks skipped, optional sign, digits;
// 0 when there are none; clamped to the 16-bit range.
qint16 leadingNumber16(const QString& text);

} // namespace serverfile
