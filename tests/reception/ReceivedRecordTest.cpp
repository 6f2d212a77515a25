// Records built without windows, and the receive journal that keeps the store and the server
// in step across crashes: real files in a fresh program folder.
#include "MailRecordStore.h"
#include "ReceiveJournal.h"
#include "ReceivedRecord.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>


namespace {

std::string cp932(const QString& text)
{
    return sjis::toWire(text);
}

// The body field of a record as stored, without its filling spaces.
QByteArray storedBody(const MailRecord& r)
{
    QByteArray body = r.bytes().mid(MailRecord::kBodyOffset, MailRecord::kBodyWidth);
    while (body.endsWith(' '))
        body.chop(1);
    return body;
}

// True when every double-byte character of the CP932 text is whole.
bool wholeCharacters(const QByteArray& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (i + 1 >= s.size())
                return false;
            ++i;
        }
    }
    return true;
}

class RecordBuilding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("添付フォルダ")));
        attach = dir.file(QStringLiteral("添付フォルダ"));
    }
    TempProgramDir dir;
    QString attach;
};

TEST_F(RecordBuilding, ATextThatFitsIsStoredWholeWithTheAttachmentLine)
{
    const ReceivedRecord r = ReceivedRecord::build(cp932(QStringLiteral("件名")), cp932(QStringLiteral("山田 <y@example.jp>")),
                                                   "Sat, 12 Dec 2026 10:00:00 +0900",
                                                   cp932(QStringLiteral("  一行目\r\n二行目  \r\n")), true, attach);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.wholeTextFile.isEmpty());
    EXPECT_EQ(TrimSpaces(r.record.subject()), QStringLiteral("件名"));
    EXPECT_EQ(TrimSpaces(r.record.from()), QStringLiteral("山田 <y@example.jp>"));
    // The note is the program's own words and goes out again in replies: written correctly.
    EXPECT_EQ(storedBody(r.record),
              sjis::fromUnicode(QStringLiteral("一行目\r\n二行目  \r\n\r\n"
                                               "♪♪♪　添付ファイルがありましたので、添付フォルダに展開しました。♪♪♪")));
    EXPECT_EQ(r.record.bytes().right(4), QByteArray("\r\n\x01\x00", 4));
    EXPECT_TRUE(QDir(attach).isEmpty());
}

TEST_F(RecordBuilding, ALongTextIsSavedWholeAndTheStoredBodyNamesTheFile)
{
    // 40,000 bytes: a double-byte character straddles every possible cut near the end.
    std::string whole;
    while (whole.size() < 40000)
        whole += cp932(QStringLiteral("あいうえおかきくけこ abc\r\n"));
    whole += "END\r\n";
    const std::string subject = cp932(QStringLiteral("議事録"));

    const ReceivedRecord first = ReceivedRecord::build(subject, "a@example.jp", "date", whole, true, attach);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.wholeTextFile, QStringLiteral("議事録.txt"));
    QFile saved(attach + QStringLiteral("/議事録.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), whole);

    const QByteArray body = storedBody(first.record);
    const QByteArray tail = sjis::fromUnicode(QStringLiteral("\r\n") + ReceivedRecord::attachmentLine() +
                                              QStringLiteral("\r\n") + ReceivedRecord::wholeTextLine(first.wholeTextFile));
    ASSERT_TRUE(body.endsWith(tail));
    const QByteArray head = body.left(body.size() - tail.size());
    EXPECT_GT(head.size(), 31000);
    EXPECT_TRUE(QByteArray::fromStdString(whole).startsWith(head));
    EXPECT_TRUE(wholeCharacters(head));
    EXPECT_EQ(first.record.bytes().size(), MailRecord::kLength);

    // The same subject again: a new file beside the first, which stays as it was.
    const ReceivedRecord second = ReceivedRecord::build(subject, "a@example.jp", "date", whole + "more\r\n", false, attach);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.wholeTextFile, QStringLiteral("議事録(2).txt"));
    EXPECT_TRUE(storedBody(second.record).endsWith(sjis::fromUnicode(ReceivedRecord::wholeTextLine(QStringLiteral("議事録(2).txt")))));
    saved.seek(0);
    EXPECT_EQ(saved.readAll().size(), qsizetype(whole.size()));
}

// 30,000 bytes with bare LF line ends are 45,000 once stored with CR LF: too long after all.
TEST_F(RecordBuilding, ATextThatOnlyGrowsTooLongWhenStoredIsSavedWholeToo)
{
    std::string bare;
    for (int i = 0; i < 15000; ++i)
        bare += "a\n";
    const ReceivedRecord r = ReceivedRecord::build("lf", {}, {}, bare, false, attach);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.wholeTextFile, QStringLiteral("lf.txt"));
    EXPECT_TRUE(storedBody(r.record).endsWith(sjis::fromUnicode(ReceivedRecord::wholeTextLine(QStringLiteral("lf.txt")))));
    EXPECT_TRUE(storedBody(r.record).startsWith("a\r\na\r\n"));
}

TEST_F(RecordBuilding, TheFileNameComesFromTheSubjectSafely)
{
    const std::string longText(33000, 'x');
    const struct {
        std::string subject;
        QString file;
    } cases[] = {
        {"../../etc/passwd", QStringLiteral(".._.._etc_passwd.txt")},
        {"", QStringLiteral("本文.txt")},
        {"a\\b", QStringLiteral("a_b.txt")},
    };
    for (const auto& c : cases) {
        const ReceivedRecord r = ReceivedRecord::build(c.subject, {}, {}, longText, false, attach);
        ASSERT_TRUE(r.ok()) << c.subject;
        EXPECT_FALSE(r.wholeTextFile.contains(u'/')) << c.subject;
        EXPECT_FALSE(r.wholeTextFile.startsWith(u'.')) << c.subject;
        EXPECT_TRUE(QFile::exists(attach + u'/' + r.wholeTextFile)) << c.subject;
        EXPECT_TRUE(r.wholeTextFile.endsWith(QStringLiteral(".txt")));
        if (c.subject.empty()) {
            EXPECT_EQ(r.wholeTextFile, c.file);
        }
    }
    EXPECT_EQ(QDir(attach).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RecordBuilding, AFolderThatCannotTakeTheWholeTextGivesNoRecord)
{
    // A file where the folder should be.
    ASSERT_TRUE(QDir(attach).removeRecursively());
    dir.write(QStringLiteral("添付フォルダ"), "not a folder");
    const ReceivedRecord r = ReceivedRecord::build("s", {}, {}, std::string(40000, 'x'), false, attach);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ")), QByteArray("not a folder"));
    EXPECT_TRUE(r.error.contains(QStringLiteral("添付フォルダ")));
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        journalPath = dir.file(QStringLiteral("★MailData/uidl.dat"));
    }
    static MailRecord record(const QString& subject)
    {
        return MailRecord::fromTexts(subject, {}, {}, QStringLiteral("body of ") + subject);
    }
    QStringList subjects() const
    {
        QStringList all;
        MailRecord r;
        for (int n = 1; store.read(n, r) == records::ReadResult::Ok; ++n)
            all << TrimSpaces(r.subject());
        return all;
    }
    TempProgramDir dir;
    ReceivedMailStore store{dir.path()};
    QString journalPath;
};

TEST_F(Journal, ARunCutBeforeItsDurablePointKeepsOnlyWhatItsLinesVouchFor)
{
    store.append(record(QStringLiteral("old")));
    {
        ReceiveJournal j(journalPath, store.path());
        ASSERT_TRUE(j.recover(nullptr));
        ASSERT_TRUE(j.begin(store.count(), nullptr));
        for (const char* s : {"a", "b", "c"}) {
            const MailRecord r = record(QString::fromLatin1(s));
            const qint64 n = store.append(r, nullptr, records::Flush::Later);
            if (QByteArray(s) != "c") // the crash came before the line of "c" was written
                j.stored(n, r.bytes(), QStringLiteral("id-") + QString::fromLatin1(s));
        }
    }
    // ... and half of a fourth record reached the file.
    QFile f(store.path());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(record(QStringLiteral("d")).bytes().left(20000));
    f.close();

    ReceiveJournal next(journalPath, store.path());
    ASSERT_TRUE(next.recover(nullptr));
    EXPECT_EQ(subjects(), (QStringList{QStringLiteral("old"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(QFileInfo(store.path()).size(), 3 * MailRecord::kLength);
    EXPECT_TRUE(next.isStored(QStringLiteral("id-a")));
    EXPECT_TRUE(next.isStored(QStringLiteral("id-b")));
    EXPECT_FALSE(next.isStored(QStringLiteral("id-c")));
    // Read again, the journal says the same and cuts nothing more.
    ReceiveJournal again(journalPath, store.path());
    ASSERT_TRUE(again.recover(nullptr));
    EXPECT_TRUE(again.isStored(QStringLiteral("id-b")));
    EXPECT_EQ(store.count(), 3);
}

// A count or a record number no store can hold (a damaged or forged journal) is not believed:
// 571389668991128 records of 32,284 bytes wrap round to an offset inside the first record,
// where the store would have been cut.
TEST_F(Journal, ANumberBeyondAnyStoreCutsNothing)
{
    for (const char* s : {"a", "b", "c"})
        store.append(record(QString::fromLatin1(s)));
    const QByteArray before = dir.read(QStringLiteral("★MailData/plmdata2.data"));
    for (const QByteArray& text : {QByteArray("BEGIN 571389668991128\r\n"),
                                   QByteArray("BEGIN 3\r\nSTORED 571389668991129 0 id-x\r\n"),
                                   QByteArray("BEGIN 32768\r\n")}) {
        QFile f(journalPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ReceiveJournal j(journalPath, store.path());
        ASSERT_TRUE(j.recover(nullptr)) << text.constData();
        EXPECT_EQ(dir.read(QStringLiteral("★MailData/plmdata2.data")), before) << text.constData();
    }
}

TEST_F(Journal, ARecordThatDiffersFromItsLineIsFetchedAgain)
{
    ReceiveJournal j(journalPath, store.path());
    ASSERT_TRUE(j.begin(0, nullptr));
    const MailRecord a = record(QStringLiteral("a"));
    store.append(a, nullptr, records::Flush::Later);
    j.stored(1, a.bytes(), QStringLiteral("id-a"));
    // What a power cut can leave: the line on the disk, the record not (zeros in its place).
    store.write(1, MailRecord::fromBytes(QByteArray(MailRecord::kLength, '\0')));

    ReceiveJournal next(journalPath, store.path());
    ASSERT_TRUE(next.recover(nullptr));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(next.isStored(QStringLiteral("id-a")));
}

TEST_F(Journal, ACommittedRunIsKnownUntilTheServerConfirmsAndThenForgotten)
{
    {
        ReceiveJournal j(journalPath, store.path());
        ASSERT_TRUE(j.begin(0, nullptr));
        const MailRecord a = record(QStringLiteral("a"));
        j.stored(store.append(a, nullptr, records::Flush::Later), a.bytes(), QStringLiteral("id-a"));
        ASSERT_TRUE(j.commit(nullptr));
        // QUIT was not confirmed: the journal stays.
    }
    QFile f(store.path()); // a later change of the store (a viewer deletion) does not matter now
    ASSERT_TRUE(f.resize(0));
    ReceiveJournal next(journalPath, store.path());
    ASSERT_TRUE(next.recover(nullptr));
    EXPECT_TRUE(next.isStored(QStringLiteral("id-a")));
    next.finish();
    EXPECT_FALSE(QFile::exists(journalPath));
    EXPECT_FALSE(ReceiveJournal(journalPath, store.path()).isStored(QStringLiteral("id-a")));
}

TEST_F(Journal, OldAndDamagedFilesAreReadWithoutHarm)
{
    static const char junk[] = "\0\xff\r\nKEEP \x01\x02\r\nBEGIN x\r\nSTORED 1 zz id\r\nKEEP ok\r\n";
    const QByteArray kJunk(junk, sizeof junk - 1);
    const struct {
        QByteArray file;
        QStringList known;
    } cases[] = {
        {"one\r\ntwo\r\n", {QStringLiteral("one"), QStringLiteral("two")}}, // the older layout
        {"KEEP k1\r\nKEEP k2", {QStringLiteral("k1")}},                    // a line cut off
        {kJunk, {QStringLiteral("ok")}},
        {"BEGIN 5\r\nSTORED 9 0 far\r\n", {}},
    };
    store.append(record(QStringLiteral("kept")));
    for (const auto& c : cases) {
        QFile f(journalPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        ReceiveJournal j(journalPath, store.path());
        ASSERT_TRUE(j.recover(nullptr));
        for (const QString& id : c.known)
            EXPECT_TRUE(j.isStored(id)) << c.file.toStdString() << " " << id.toStdString();
        EXPECT_FALSE(j.isStored(QStringLiteral("far")));
        EXPECT_FALSE(j.isStored(QStringLiteral("k2")));
        EXPECT_EQ(subjects(), QStringList{QStringLiteral("kept")});
    }
}

} // namespace
