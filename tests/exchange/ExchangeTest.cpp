// Mail moving in and out of the store, end to end on real files: messages imported from an mbox
// file and a Maildir folder through the receive's own reading, exported again as mbox and .eml
// files, read back by Python's mailbox and email packages (as another mail program would) and
// imported into a fresh store, where every record and every attachment must come out the same.
#include "LineEnds.h"
#include "MailComponent.h"
#include "MailExport.h"
#include "ReceivedFilesIndex.h"
#include "MailImport.h"
#include "MailRecordStore.h"
#include "MailServerEnv.h"
#include "MailService.h"
#include "Mbox.h"
#include "ReceiveSession.h"
#include "ReceivedRecord.h"
#include "ShiftJis.h"
#include "StoreClaim.h"
#include "TempProgramDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QByteArray utf8Word(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray binaryFile()
{
    QByteArray bytes;
    for (int i = 0; i < 1024; ++i)
        bytes += char(i * 7 % 256);
    return bytes;
}

QString longText()
{
    QString text;
    for (int i = 0; i < 900; ++i)
        text += QStringLiteral("%1行目：長い手紙の本文です。日本語の文章が続きます。\r\n").arg(i + 1);
    return text; // about 45,000 bytes in CP932: more than a record holds
}

// Four messages as senders write them: ISO-2022-JP with a file of its own name, Shift_JIS
// with lines that look like mbox separators, a long UTF-8 letter, and plain ASCII.
std::vector<QByteArray> sampleMessages()
{
    const QByteArray attached = binaryFile().toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < attached.size(); i += 76)
        wrapped += attached.mid(i, 76) + "\r\n";
    return {
        "From: " + utf8Word(QStringLiteral("山田花子")) + " <hanako@example.jp>\r\n"
        "To: me@example.jp\r\n"
        "Subject: =?ISO-2022-JP?B?GyRCRTpJVSVVJSElJCVrJEckORsoQg==?=\r\n"
        "Date: Sat, 12 Dec 2026 11:00:00 +0900\r\n"
        "Message-ID: <one@example.jp>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "\x1b$B$3$s$K$A$O\x1b(B\r\n"
        "--b1\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''%E8%B3%87%E6%96%99.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped + "--b1--\r\n",

        "From: taro@example.jp\r\n"
        "Subject: " + utf8Word(QStringLiteral("区切りに見える行")) + "\r\n"
        "Date: Sun, 13 Dec 2026 08:30:00 +0900\r\n"
        "Message-ID: <two@example.jp>\r\n"
        "Content-Type: text/plain; charset=Shift_JIS\r\n\r\n"
        + sjis::fromUnicode(QStringLiteral("日本語の本文です。\r\n\r\nFrom here on, a line that opens a message in mbox.\r\n"
                                           ">From a quoted one\r\n①②③と㈱\r\n")),

        "From: " + utf8Word(QStringLiteral("長文 太郎")) + " <long@example.jp>\r\n"
        "Subject: " + utf8Word(QStringLiteral("長い手紙")) + "\r\n"
        "Date: Sun, 13 Dec 2026 09:00:00 +0900\r\n"
        "Message-ID: <three@example.jp>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + longText().toUtf8(),

        "From: plain@example.com\r\nSubject: plain ASCII\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\n\r\n"
        "Just text.\r\n",
    };
}

QByteArray mboxOf(const std::vector<QByteArray>& messages)
{
    QByteArray file;
    for (const QByteArray& m : messages)
        file += mbox::entry("sender@example.jp", QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC), m);
    return file;
}

std::vector<MailRecord> recordsOf(const QString& programDir)
{
    std::vector<MailRecord> all;
    ReceivedMailStore store(programDir);
    MailRecord r;
    for (qint64 n = 1; store.read(n, r) == records::ReadResult::Ok; ++n)
        all.push_back(r);
    return all;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What Python's mailbox and email packages read from an exported mbox file or .eml folder.
QJsonArray readWithPython(const char* kind, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(KOSEI_READ_MAIL_FILES), QString::fromLatin1(kind), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        mail.initialize();
        for (TempProgramDir* d : {&a, &b})
            QDir(d->path()).mkdir(QStringLiteral("★MailData"));
    }
    void TearDown() override { mail.end(); }

    ImportSummary importMbox(const TempProgramDir& into, const QByteArray& file)
    {
        const QString path = work.file(QStringLiteral("in.mbox"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();
        return MailImport(mail, into.path()).fromMbox(path);
    }

    // Export hooks that know the files a record brought, as the attachment index will.
    MailExport::Hooks withFiles(const TempProgramDir& from, QMap<qint64, QStringList> files)
    {
        MailExport::Hooks hooks;
        hooks.attachmentsOf = [&from, files](qint64 n, const MailRecord&) {
            QList<ExportAttachment> list;
            for (const QString& name : files.value(n))
                list.append({name, from.file(QStringLiteral("添付フォルダ/") + name)});
            return list;
        };
        return hooks;
    }

    ComponentMailService mail;
    TempProgramDir a, b, work;
};

} // namespace

TEST_F(Exchange, ImportReadsEveryMessageAsAReceiveDoes)
{
    const ImportSummary s = importMbox(a, mboxOf(sampleMessages()));
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_EQ(s.messages, 4);
    EXPECT_EQ(s.imported, 4);
    EXPECT_EQ(s.firstRecord, 1);
    EXPECT_EQ(s.lastRecord, 4);
    const auto r = recordsOf(a.path());
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(TrimSpaces(r[0].subject()), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(TrimSpaces(r[0].from()), QStringLiteral("山田花子 <hanako@example.jp>"));
    EXPECT_EQ(TrimSpaces(r[0].date()), QStringLiteral("Sat, 12 Dec 2026 11:00:00 +0900"));
    EXPECT_EQ(TrimSpaces(r[0].body()), QStringLiteral("こんにちは\r\n") + ReceivedRecord::attachmentLine());
    EXPECT_EQ(a.read(QStringLiteral("添付フォルダ/資料.bin")), binaryFile());
    EXPECT_EQ(TrimSpaces(r[1].body()), QStringLiteral("日本語の本文です。\r\n\r\nFrom here on, a line that opens a message "
                                                      "in mbox.\r\n>From a quoted one\r\n①②③と㈱\r\n"));
    // The long letter: the record ends by naming the file that holds it whole.
    EXPECT_TRUE(TrimSpaces(r[2].body()).endsWith(ReceivedRecord::wholeTextLine(QStringLiteral("長い手紙.txt"))));
    EXPECT_EQ(sjis::toUnicode(a.read(QStringLiteral("添付フォルダ/長い手紙.txt"))), longText());
    EXPECT_EQ(TrimSpaces(r[3].body()), QStringLiteral("Just text.\r\n"));
    // The import reached its durable point: the journal holds nothing more.
    EXPECT_FALSE(a.exists(QStringLiteral("★MailData/uidl.dat")));
    EXPECT_EQ(MailImport::summaryText(s), QStringLiteral("4 通のメールを取り込みました。"));
}

// The same messages received from Dovecot and imported from a file make the same records.
TEST_F(Exchange, ImportedRecordsAreTheRecordsTheReceiveMakes)
{
    const MailServerEnv* env = MailServerEnv::get();
    ASSERT_NE(env, nullptr);
    const std::string user = MailServerEnv::userForTest();
    int order = 1;
    for (const QByteArray& m : sampleMessages())
        env->deliver(user, m.toStdString(), order++);
    b.write(QStringLiteral("★MailData/iniIdPass.ini"),
            QByteArray("[EXEINI]\r\nNAME=") + user.c_str() + "\r\nNAME2=" + env->password.c_str() + "\r\nNAME3=1\r\n");
    const ReceiveReport report =
        ReceiveSession(mail, {b.path(), QStringLiteral("127.0.0.1:%1").arg(env->pop3), false}).run();
    ASSERT_EQ(report.stored, 4);
    importMbox(a, mboxOf(sampleMessages()));
    const auto imported = recordsOf(a.path()), received = recordsOf(b.path());
    ASSERT_EQ(imported.size(), received.size());
    for (size_t i = 0; i < imported.size(); ++i)
        EXPECT_EQ(imported[i].bytes(), received[i].bytes()) << "record " << i + 1;
    EXPECT_EQ(a.read(QStringLiteral("添付フォルダ/資料.bin")), b.read(QStringLiteral("添付フォルダ/資料.bin")));
    EXPECT_EQ(a.read(QStringLiteral("添付フォルダ/長い手紙.txt")), b.read(QStringLiteral("添付フォルダ/長い手紙.txt")));
}

// Export, then Python reads it as other mail software would, then import into a new store.
TEST_F(Exchange, MboxExportIsReadByPythonAndImportsBackToTheSameRecords)
{
    importMbox(a, mboxOf(sampleMessages()));
    const QString out = work.file(QStringLiteral("書き出し.mbox"));
    int lastDone = 0;
    MailExport::Hooks hooks = withFiles(a, {{1, {QStringLiteral("資料.bin")}}});
    hooks.progress = [&lastDone](int done, int total) {
        EXPECT_EQ(total, 4);
        lastDone = done;
    };
    const ExportSummary s = MailExport(a.path(), hooks).toMbox({1, 2, 3, 4}, out);
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_EQ(s.exported, 4);
    EXPECT_EQ(lastDone, 4);
    EXPECT_TRUE(s.notes.isEmpty()) << s.notes.join(u'\n').toStdString();

    const QJsonArray py = readWithPython("mbox", out);
    ASSERT_EQ(py.size(), 4);
    auto text = [&py](int i) { return py[i].toObject()[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    EXPECT_EQ(py[0].toObject()[QStringLiteral("subject")].toString(), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(py[0].toObject()[QStringLiteral("from")].toString(), QStringLiteral("山田花子 <hanako@example.jp>"));
    EXPECT_EQ(py[0].toObject()[QStringLiteral("date")].toString(), QStringLiteral("Sat, 12 Dec 2026 11:00:00 +0900"));
    EXPECT_EQ(text(0), QStringLiteral("こんにちは"));
    const QJsonArray files = py[0].toObject()[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("資料.bin"));
    EXPECT_EQ(files[0].toObject()[QStringLiteral("sha256")].toString().toLatin1(), sha256(binaryFile()));
    EXPECT_EQ(py[1].toObject()[QStringLiteral("subject")].toString(), QStringLiteral("区切りに見える行"));
    EXPECT_EQ(text(1), QStringLiteral("日本語の本文です。\n\nFrom here on, a line that opens a message in mbox.\n"
                                      ">From a quoted one\n①②③と㈱\n"));
    // The long letter goes out whole, not as the record's beginning.
    EXPECT_EQ(text(2), lineends::toDisplay(longText()));
    EXPECT_EQ(py[3].toObject()[QStringLiteral("from")].toString(), QStringLiteral("plain@example.com"));
    EXPECT_EQ(text(3), QStringLiteral("Just text.\n"));

    // And back into a new store: the same records, the same files.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ImportSummary back = importMbox(b, f.readAll());
    EXPECT_EQ(back.imported, 4);
    const auto ra = recordsOf(a.path()), rb = recordsOf(b.path());
    ASSERT_EQ(rb.size(), ra.size());
    for (size_t i = 0; i < ra.size(); ++i)
        EXPECT_EQ(rb[i].bytes(), ra[i].bytes()) << "record " << i + 1 << "\n"
                                                 << TrimSpaces(rb[i].body()).left(300).toStdString();
    EXPECT_EQ(b.read(QStringLiteral("添付フォルダ/資料.bin")), binaryFile());
    EXPECT_EQ(b.read(QStringLiteral("添付フォルダ/長い手紙.txt")), a.read(QStringLiteral("添付フォルダ/長い手紙.txt")));

    // The imported messages know their files as received ones do: the index lists the
    // attachment of the first and the whole text of the long letter, and nothing for the others.
    const ReceivedFilesIndex index(b.path());
    const QList<ReceivedFile> first = index.filesOf(1, rb[0]);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].kind, ReceivedFile::Kind::Attachment);
    EXPECT_EQ(first[0].name, QStringLiteral("資料.bin"));
    EXPECT_TRUE(first[0].present && !first[0].changed);
    EXPECT_EQ(first[0].path, b.file(QStringLiteral("添付フォルダ/資料.bin")));
    EXPECT_TRUE(index.filesOf(2, rb[1]).isEmpty());
    const QList<ReceivedFile> third = index.filesOf(3, rb[2]);
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(third[0].kind, ReceivedFile::Kind::WholeText);
    EXPECT_EQ(third[0].name, QStringLiteral("長い手紙.txt"));
}

TEST_F(Exchange, EmlFilesAreReadByPythonOneEachWithSafeUniqueNames)
{
    // Two messages with the same subject, one whose subject reads as a path.
    std::vector<QByteArray> messages = sampleMessages();
    messages.push_back("From: x@example.jp\r\nSubject: plain ASCII\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nagain\r\n");
    messages.push_back("From: x@example.jp\r\nSubject: ../../etc/passwd\r\nDate: Mon, 14 Dec 2026 11:00:00 +0000\r\n\r\nno\r\n");
    importMbox(a, mboxOf(messages));
    const QString folder = work.file(QStringLiteral("eml"));
    work.write(QStringLiteral("eml/004 plain ASCII.eml"), "not to be written over");
    const ExportSummary s = MailExport(a.path(), withFiles(a, {{1, {QStringLiteral("資料.bin")}}}))
                                .toEmlFolder({1, 2, 3, 4, 5, 6}, folder);
    EXPECT_EQ(s.exported, 6) << s.error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("001 添付ファイルです.eml"), QStringLiteral("002 区切りに見える行.eml"),
                           QStringLiteral("003 長い手紙.eml"), QStringLiteral("004 plain ASCII(2).eml"),
                           QStringLiteral("004 plain ASCII.eml"), QStringLiteral("005 plain ASCII.eml"),
                           QStringLiteral("006 .._.._etc_passwd.eml")}));
    EXPECT_EQ(work.read(QStringLiteral("eml/004 plain ASCII.eml")), "not to be written over");
    const QJsonArray py = readWithPython("eml", folder);
    ASSERT_EQ(py.size(), 7);
    EXPECT_EQ(py[0].toObject()[QStringLiteral("files")].toArray()[0].toObject()[QStringLiteral("sha256")].toString().toLatin1(),
              sha256(binaryFile()));
    EXPECT_EQ(py[2].toObject()[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              lineends::toDisplay(longText()));
    EXPECT_EQ(py[6].toObject()[QStringLiteral("subject")].toString(), QStringLiteral("../../etc/passwd"));
}

TEST_F(Exchange, MessagesAlreadyStoredAreSkipped)
{
    const QByteArray file = mboxOf(sampleMessages());
    EXPECT_EQ(importMbox(a, file).imported, 4);
    // The same file again, then the program's own export of the store.
    ImportSummary again = importMbox(a, file);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(again.duplicates, 4);
    const QString out = work.file(QStringLiteral("out.mbox"));
    MailExport(a.path(), withFiles(a, {{1, {QStringLiteral("資料.bin")}}})).toMbox({1, 2, 3, 4}, out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    again = importMbox(a, f.readAll());
    EXPECT_EQ(again.duplicates, 4);
    EXPECT_EQ(recordsOf(a.path()).size(), 4u);
    // No second copy of an attachment was written either.
    EXPECT_FALSE(a.exists(QStringLiteral("添付フォルダ/資料(2).bin")));
    EXPECT_EQ(MailImport::summaryText(again),
              QStringLiteral("0 通のメールを取り込みました。\nすでに保存されている 4 通は取り込みませんでした。"));

    // The same message twice in one file; and one that differs from a stored one only after its
    // subject, sender and date is no duplicate.
    const QByteArray twice = "From: t@example.jp\r\nSubject: s\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                             "Message-ID: <t@example.jp>\r\n\r\nbody one\r\n";
    const QByteArray other = "From: t@example.jp\r\nSubject: s\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\n"
                             "body one, and more\r\n";
    const ImportSummary s = importMbox(b, mboxOf({twice, twice, other}));
    EXPECT_EQ(s.imported, 2);
    EXPECT_EQ(s.duplicates, 1);
}

TEST_F(Exchange, BadMessagesAreNamedAndTheRestImported)
{
    mail.setOption(3, 100000); // the largest message taken, as for a receive
    const QByteArray big = "From: a@example.jp\r\nSubject: big\r\n\r\n" + QByteArray(200000, 'x') + "\r\n";
    const QByteArray file = mboxOf({"From: a@example.jp\r\nSubject: one\r\n\r\nfirst\r\n",
                                    "this is not a message at all\r\n", big,
                                    "From: a@example.jp\r\nSubject: four\r\n\r\nlast\r\n"});
    const ImportSummary s = importMbox(a, file);
    mail.setOption(3, 64 * 1024 * 1024);
    EXPECT_EQ(s.messages, 4);
    EXPECT_EQ(s.imported, 2);
    EXPECT_EQ(s.failed, 2);
    ASSERT_EQ(s.problems.size(), 2);
    EXPECT_TRUE(s.problems[0].startsWith(QStringLiteral("2通目（"))) << s.problems[0].toStdString();
    EXPECT_TRUE(s.problems[0].contains(QStringLiteral("メールの形式ではない")));
    EXPECT_TRUE(s.problems[1].startsWith(QStringLiteral("3通目（"))) << s.problems[1].toStdString();
    EXPECT_TRUE(s.problems[1].contains(QStringLiteral("大きすぎる")));
    const auto r = recordsOf(a.path());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(TrimSpaces(r[1].subject()), QStringLiteral("four"));
    EXPECT_TRUE(MailImport::summaryText(s).startsWith(
        QStringLiteral("2 通のメールを取り込みました。\n次の 2 通は取り込めませんでした。\n・2通目")));

    // Files that cannot be imported at all say so, and change nothing.
    work.write(QStringLiteral("bare.eml"), "Subject: x\r\n\r\ny\r\n");
    for (const QString& path : {work.file(QStringLiteral("bare.eml")), work.file(QStringLiteral("missing.mbox"))}) {
        const ImportSummary bad = MailImport(mail, a.path()).fromMbox(path);
        EXPECT_FALSE(bad.error.isEmpty());
        EXPECT_TRUE(MailImport::summaryText(bad).startsWith(QStringLiteral("メールを取り込めませんでした。")));
    }
    EXPECT_FALSE(MailImport(mail, a.path()).fromMaildir(work.path()).error.isEmpty());
    EXPECT_EQ(recordsOf(a.path()).size(), 2u);
}

TEST_F(Exchange, MaildirImportTakesNewAndCurInDeliveryOrder)
{
    const auto messages = sampleMessages();
    const QString box = work.file(QStringLiteral("Maildir"));
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(box + u'/' + QString::fromLatin1(sub));
    // As delivered: LF line ends.
    auto lf = [](QByteArray m) { return m.replace("\r\n", "\n"); };
    work.write(QStringLiteral("Maildir/cur/1700000001.M1P1.host:2,S"), lf(messages[0]));
    work.write(QStringLiteral("Maildir/new/1700000002.M1P1.host"), lf(messages[1]));
    work.write(QStringLiteral("Maildir/cur/1700000003.M1P1.host:2,"), lf(messages[3]));
    work.write(QStringLiteral("Maildir/tmp/1700000004.M1P1.host"), lf(messages[2]));
    std::vector<std::pair<qint64, qint64>> steps;
    MailImport::Hooks hooks;
    hooks.progress = [&steps](qint64 done, qint64 total, int) { steps.emplace_back(done, total); };
    const ImportSummary s = MailImport(mail, a.path(), hooks).fromMaildir(box);
    EXPECT_EQ(s.imported, 3);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(qint64(3), qint64(3)));
    const auto r = recordsOf(a.path());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(TrimSpaces(r[0].subject()), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(TrimSpaces(r[1].subject()), QStringLiteral("区切りに見える行"));
    EXPECT_EQ(TrimSpaces(r[2].subject()), QStringLiteral("plain ASCII"));
    EXPECT_EQ(a.read(QStringLiteral("添付フォルダ/資料.bin")), binaryFile());
}

// The receive journal is shared: what an earlier receive keeps in it survives an import, and a
// run the user stops keeps what it imported.
TEST_F(Exchange, StoppedImportKeepsWhatItStoredAndTheReceiveJournal)
{
    a.write(QStringLiteral("★MailData/uidl.dat"), "KEEP 00000001abc\r\n");
    int asked = 0;
    MailImport::Hooks hooks;
    hooks.stopRequested = [&asked] { return ++asked > 2; };
    const QString path = work.file(QStringLiteral("in.mbox"));
    work.write(QStringLiteral("in.mbox"), mboxOf(sampleMessages()));
    const ImportSummary s = MailImport(mail, a.path(), hooks).fromMbox(path);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.imported, 2);
    EXPECT_EQ(s.notRead, 2);
    EXPECT_EQ(recordsOf(a.path()).size(), 2u);
    EXPECT_EQ(a.read(QStringLiteral("★MailData/uidl.dat")), "KEEP 00000001abc\r\n");
    EXPECT_TRUE(MailImport::summaryText(s).contains(QStringLiteral("残りの 2 通は取り込んでいません。")));
}

TEST_F(Exchange, ExportWithoutKnownFilesKeepsTheAttachmentLineAndAFailedExportLeavesNoFile)
{
    importMbox(a, mboxOf(sampleMessages()));
    // No index: nothing attached, and the text still says files came with it.
    const QJsonArray py = [&] {
        const QString out = work.file(QStringLiteral("plain.mbox"));
        MailExport(a.path()).toMbox({1}, out);
        return readWithPython("mbox", out);
    }();
    ASSERT_EQ(py.size(), 1);
    EXPECT_TRUE(py[0].toObject()[QStringLiteral("files")].toArray().isEmpty());
    EXPECT_TRUE(py[0].toObject()[QStringLiteral("text")].toString().endsWith(ReceivedRecord::attachmentLine()));

    // A long letter whose file is gone: the stored part goes out, with the line, and a note.
    QFile::remove(a.file(QStringLiteral("添付フォルダ/長い手紙.txt")));
    const MailExport::Built cut = MailExport(a.path()).build(3, recordsOf(a.path())[2]);
    ASSERT_EQ(cut.notes.size(), 1);
    EXPECT_TRUE(cut.notes[0].contains(QStringLiteral("長い手紙.txt")));

    // A folder that cannot be written: the export says so and writes nothing.
    const QString target = work.file(QStringLiteral("no/such/folder/out.mbox"));
    const ExportSummary failed = MailExport(a.path()).toMbox({1, 2}, target);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(failed.exported, 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(MailExport::summaryText(failed).startsWith(QStringLiteral("書き出しを完了できませんでした。")));
}

// A receive and an import never write the store at once: whichever comes second does not start.
TEST_F(Exchange, AReceiveAndAnImportNeverRunTogether)
{
    const QString path = work.file(QStringLiteral("in.mbox"));
    work.write(QStringLiteral("in.mbox"), mboxOf(sampleMessages()));
    {
        const StoreClaim receiving; // as a receive holds it
        ASSERT_TRUE(receiving.held());
        const ImportSummary s = MailImport(mail, a.path()).fromMbox(path);
        EXPECT_EQ(s.imported, 0);
        EXPECT_TRUE(s.error.contains(QStringLiteral("受信中")));
        EXPECT_EQ(recordsOf(a.path()).size(), 0u);

        QStringList progress;
        ReceiveSession::Hooks hooks;
        hooks.progress = [&progress](const QString& text) { progress << text; };
        const ReceiveReport r = ReceiveSession(mail, {a.path(), QStringLiteral("127.0.0.1:1"), false}, hooks).run();
        EXPECT_EQ(r.stop, ReceiveReport::Stop::StoreBusy);
        EXPECT_EQ(progress, QStringList{QStringLiteral("メールの取り込み中のため、受信しませんでした。")});
    }
    EXPECT_EQ(MailImport(mail, a.path()).fromMbox(path).imported, 4);
}
