#pragma once
// The local SMTP server of the ctest fixture `mailserver` (scripts/mailserver), as the sending
// tests use it: its ports and password, and the messages it delivered into a user's maildir,
// read back with Python's standard mail parser.
#include "AppState.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct ReceivedMail {
    QString from, to, subject, deliveredTo, body;
};

class SmtpTestServer {
public:
    int smtp = 0, smtps = 0;
    QString password, mailRoot;

    // The running servers; fails the calling test (returns false) when none is running.
    bool load()
    {
        QFile state(QStringLiteral(KOSEI_MAILSERVER_STATE));
        if (!state.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "the local mail servers are not running (ctest fixture mailserver)";
            return false;
        }
        QFile env(QDir(QString::fromUtf8(state.readAll().trimmed())).filePath(QStringLiteral("env")));
        if (!env.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no env file of the local mail servers";
            return false;
        }
        for (const QByteArray& line : env.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = line.left(eq);
            const QString value = QString::fromUtf8(line.mid(eq + 1));
            if (key == "SMTP_PORT") smtp = value.toInt();
            if (key == "SMTPS_PORT") smtps = value.toInt();
            if (key == "MAIL_PASSWORD") password = value;
            if (key == "MAIL_ROOT") mailRoot = value;
        }
        return smtp > 0;
    }

    // Points the program's sending at this server, with an account it accepts.
    void configure(AppState& state) const
    {
        state.smtpServer = QStringLiteral("127.0.0.1:%1").arg(smtp);
        state.mailAddress = QStringLiteral("sender@example.jp");
        state.userId = QStringLiteral("sender");
        state.password = password;
        state.accountConfirmed = true; // as typed in the account dialog
    }

    // A mailbox name of the running test's own.
    static QString userForTest(const QString& suffix = {})
    {
        // The suite's name too, and a hash of the whole when it is cut: tests of other suites
        // with the same name run at the same time under ctest -j.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString full = QString::fromUtf8(info->test_suite_name()) + u'-' + QString::fromUtf8(info->name()) + suffix;
        QString user;
        for (const QChar c : full.toLower())
            if (c.isLetterOrNumber() && c.unicode() < 128)
                user += c;
        if (user.size() > 50)
            user = user.left(41) + u'-' + QString::number(qHash(full), 16).right(8);
        return user;
    }

    // The messages in the user's maildir, in the order they were delivered.
    QList<ReceivedMail> messages(const QString& user) const
    {
        QStringList files;
        for (const char* sub : {"new", "cur"}) {
            QDir d(mailRoot + u'/' + user + u'/' + QLatin1String(sub));
            for (const QString& f : d.entryList(QDir::Files))
                files.append(d.filePath(f));
        }
        // Maildir names begin "<seconds>.M<microseconds>P...", the numbers without leading zeros:
        // the delivery order is the numeric order of the two.
        auto deliveredAt = [](const QString& path) {
            const QString name = QFileInfo(path).fileName();
            const qint64 seconds = name.section(u'.', 0, 0).toLongLong();
            const QString unique = name.section(u'.', 1, 1);
            const qint64 micro = unique.startsWith(u'M') ? unique.mid(1).section(u'P', 0, 0).toLongLong() : 0;
            return seconds * 1000000 + micro;
        };
        std::sort(files.begin(), files.end(),
                  [&](const QString& a, const QString& b) { return deliveredAt(a) < deliveredAt(b); });
        QList<ReceivedMail> out;
        for (const QString& f : files) {
            QProcess p;
            p.start(QStringLiteral("python3"), {QStringLiteral(KOSEI_SOURCE_DIR "/tests/compose/read_mail.py"), f});
            p.waitForFinished(30000);
            const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
            out.append({o[QStringLiteral("from")].toString(), o[QStringLiteral("to")].toString(),
                        o[QStringLiteral("subject")].toString(), o[QStringLiteral("delivered_to")].toString(),
                        o[QStringLiteral("body")].toString()});
        }
        return out;
    }
};
