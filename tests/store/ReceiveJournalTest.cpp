// The receive journal that keeps the received-mail store and the server in step across
// crashes: real files in a fresh program folder.
#include "MailRecordStore.h"
#include "ReceiveJournal.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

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
