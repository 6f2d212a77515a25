// The settings files as they lie on the disk: profile files (the ini files of the data folder)
// and the server file, the file of servers that offered TLS, and the automatic check's file.
// Reads every key the program reads, then writes a key and reads it back.
#include "AutoCheckFile.h"
#include "FuzzSupport.h"
#include "ProfileFile.h"
#include "ServerFile.h"
#include "ServerName.h"
#include "TlsMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzFolder folder;
    const QString file = QString::fromStdString((folder.path() / "ini.ini").string());
    {
        QFile f(file);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static const char* const sections[][2] = {
        {"ini", "Check1"}, {"ini", "Check2"}, {"IdPass", "NAME"}, {"IdPass", "NAME2"}, {"Form", "Left"},
        {"FLASH", "FLASH"}, {"SOUND", "SOUND"}, {"Sound", "sound"}, {"", ""}, {"a", "b"}};
    for (const auto& [section, key] : sections) {
        (void)GetPrivateProfileInt(section, key, -7, file);
        for (int room : {1, 2, 5, 256}) {
            ProfileString s = GetPrivateProfileString(section, key, QStringLiteral("既定"), room, file);
            FUZZ_CHECK(s.count >= 0 && s.count < room);
        }
        (void)profileValue(section, key, file);
    }

    // A key written into whatever the file held reads back as written, and the other keys of
    // the file keep their values.
    const QString before = profileValue(QStringLiteral("FLASH"), QStringLiteral("FLASH"), file);
    FUZZ_CHECK(WritePrivateProfileString(QStringLiteral("ini"), QStringLiteral("Check1"), QStringLiteral("値1"), file));
    FUZZ_CHECK(profileValue(QStringLiteral("ini"), QStringLiteral("Check1"), file) == QStringLiteral("値1"));
    FUZZ_CHECK(profileValue(QStringLiteral("FLASH"), QStringLiteral("FLASH"), file) == before);

    // The same bytes as the server file.
    ServerSettings settings;
    serverfile::parse(bytes, settings);
    FUZZ_CHECK(settings.smtp.size() <= 100 && settings.pop3.size() <= 100 && settings.mail.size() <= 100);
    ServerSettings fromFile;
    FUZZ_CHECK(serverfile::read(file, fromFile));
    const QString serverPath = QString::fromStdString((folder.path() / "pelmora.ini").string());
    FUZZ_CHECK(serverfile::write(serverPath, settings));
    ServerSettings again;
    FUZZ_CHECK(serverfile::read(serverPath, again));
    // What the server dialog writes back reads as the same settings.
    FUZZ_CHECK(again.smtp == settings.smtp && again.pop3 == settings.pop3 && again.mail == settings.mail
               && again.apop == settings.apop);
    (void)serverfile::leadingNumber16(QString::fromUtf8(bytes));

    // The server names it holds, as the mail component reads them before connecting.
    for (const auto& [text, smtp] : {std::pair{settings.pop3, false}, std::pair{settings.smtp, true}}) {
        ServerName name;
        if (parseServerName(text.toStdString(), smtp, name)) {
            FUZZ_CHECK(!name.host.empty());
            FUZZ_CHECK(name.port > 0 && name.port < 65536);
            FUZZ_CHECK(name.host.find_first_of(" \r\n\t/") == std::string::npos);
        }
    }

    // The same bytes as the file of servers that offered TLS: each name it yields is one line of
    // the form the component writes, and reads back as itself.
    const std::set<std::string> names = tlsmemory::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    FUZZ_CHECK(names.size() <= tlsmemory::kMaxNames);
    std::string written;
    for (const std::string& line : names) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        written += line + "\r\n";
    }
    FUZZ_CHECK(tlsmemory::parse(written) == names);

    // The same bytes as the automatic check's file: whatever it holds, the wait is a sensible one.
    {
        const QString program = QString::fromStdString(folder.path().string());
        FUZZ_CHECK(QDir(program).mkpath(QStringLiteral("★MailData")));
        QFile f(autocheckfile::path(program));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const AutoCheckSetting check = autocheckfile::read(QString::fromStdString(folder.path().string()));
    FUZZ_CHECK(check.minutes >= AutoCheckSetting::kMinMinutes && check.minutes <= AutoCheckSetting::kMaxMinutes);
    return 0;
}
