#include "MailRecord.h"
#include "MailRecordStore.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int L = MailRecord::kLength;

QByteArray storeBytes(const TempProgramDir& dir)
{
    return dir.read(QStringLiteral("★MailData/plmdata2.data"));
}

class Store : public ::testing::Test {
protected:
    void SetUp() override { QDir(dir.path()).mkdir(QStringLiteral("★MailData")); }
    TempProgramDir dir;
    ReceivedMailStore store{dir.path()};
};

TEST_F(Store, RecordLayoutIsByteExact)
{
    ASSERT_TRUE(store.ensureExists());
    EXPECT_EQ(store.count(), 0);
    const QString subject = QString(60, QChar(u'漢')); // 120 bytes
    ASSERT_EQ(store.append(MailRecord::fromTexts(subject, QStringLiteral(" taro@example.jp "),
                                                 QStringLiteral("Mon, 1 Dec 2026 10:00:00 +0900"),
                                                 QStringLiteral("  本文\r\n二行目  "))),
              1);
    const QByteArray b = storeBytes(dir);
    ASSERT_EQ(b.size(), L);
    EXPECT_EQ(b.mid(0, 100), sjis::fromUnicode(QString(50, QChar(u'漢'))));
    EXPECT_EQ(b.mid(100, 90), QByteArray("Mon, 1 Dec 2026 10:00:00 +0900").leftJustified(90, ' '));
    EXPECT_EQ(b.mid(190, 90), QByteArray("taro@example.jp").leftJustified(90, ' '));
    EXPECT_EQ(b.mid(280, 12), sjis::fromUnicode(QStringLiteral("本文\r\n二行目")));
    EXPECT_EQ(b.mid(292, 32000 - 12), QByteArray(32000 - 12, ' '));
    EXPECT_EQ(b.mid(32280, 4), QByteArray("\r\n\x01\x00", 4));

    ASSERT_EQ(store.append(MailRecord::fromTexts(QStringLiteral("2"), {}, {}, QString(40000, u'x'))), 2);
    const QByteArray b2 = storeBytes(dir);
    ASSERT_EQ(b2.size(), 2 * L);
    EXPECT_EQ(b2.mid(L + 280, 32000), QByteArray(32000, 'x'));
    EXPECT_EQ(b2.mid(2 * L - 4, 4), QByteArray("\r\n\x01\x00", 4));
}

TEST_F(Store, ReadingGivesFieldsAndStopsAtTheEnd)
{
    store.append(MailRecord::fromTexts(QStringLiteral("件名 "), QStringLiteral("a@b"), QStringLiteral("d"),
                                       QStringLiteral("body")));
    MailRecord r;
    ASSERT_EQ(store.read(1, r), records::ReadResult::Ok);
    EXPECT_EQ(TrimNull(r.subject()), QStringLiteral("件名") + QString(96, u' '));
    EXPECT_EQ(TrimSpaces(r.body()), QStringLiteral("body"));
    EXPECT_EQ(store.read(2, r), records::ReadResult::EndOfFile);
    EXPECT_EQ(store.read(0, r), records::ReadResult::EndOfFile);
}

TEST(RecordCount, RoundsHalvesToEven)
{
    const struct {
        qint64 size;
        qint64 count;
    } cases[] = {
        {-1, 0}, {0, 0}, {L / 2, 0}, {L / 2 + 1, 1}, {L, 1}, {L + L / 2, 2}, {2 * L + L / 2, 2},
        {2 * L + L / 2 + 1, 3}, {3 * L - 1, 3}, {3 * L + 1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::countFromSize(c.size, L), c.count) << c.size;
}

TEST_F(Store, ATruncatedStoreKeepsItsBytesAndReadsZeroFilled)
{
    MailRecord one = MailRecord::fromTexts(QStringLiteral("one"), {}, {}, QStringLiteral("b1"));
    MailRecord two = MailRecord::fromTexts(QStringLiteral("two"), {}, {}, QStringLiteral("b2"));
    // One and a quarter records: the count is 1, the quarter record is still readable.
    dir.write(QStringLiteral("★MailData/plmdata2.data"), one.bytes() + two.bytes().left(L / 4));
    EXPECT_TRUE(store.hasIrregularSize());
    EXPECT_EQ(store.count(), 1);
    MailRecord r;
    ASSERT_EQ(store.read(2, r), records::ReadResult::Ok);
    EXPECT_EQ(TrimSpaces(TrimNull(r.subject())), QStringLiteral("two"));
    EXPECT_EQ(r.bytes().right(4), QByteArray(4, '\0'));
}

// A store whose last record the end of the file cuts short: the next append completes that
// record (what it holds kept, a character split by the cut dropped, CR LF and live flag 1) and
// writes after it, instead of writing over it (cut before the half) or leaving a gap of zero
// bytes that a later delete would drop as a removed record (cut after the half).
TEST_F(Store, AppendingAfterACutShortRecordCompletesItFirst)
{
    const MailRecord one = MailRecord::fromTexts(QStringLiteral("one"), {}, {}, QStringLiteral("b1"));
    const MailRecord two = MailRecord::fromTexts(QStringLiteral("件名二"), QStringLiteral("from@two"),
                                                 QStringLiteral("date two"), QStringLiteral("本文二の終わり"));
    const MailRecord three = MailRecord::fromTexts(QStringLiteral("three"), {}, {}, QStringLiteral("b3"));
    const QByteArray bodyTwo = sjis::fromUnicode(QStringLiteral("本文二の終わり"));
    const struct {
        int keep;
        QByteArray subject;  // the subject field of the completed record (100 bytes)
        QByteArray from;     // its From field (90 bytes)
        QByteArray body;     // the start of its body
    } cases[] = {
        // The cut splits "二" in the subject: the half character goes.
        {5, sjis::fromUnicode(QStringLiteral("件名")).leftJustified(100, ' '), QByteArray(90, ' '), "      "},
        {200, sjis::fromUnicode(QStringLiteral("件名二")).leftJustified(100, ' '),
         QByteArray("from@two").leftJustified(90, ' '), "      "},
        // Inside the body, after "本文二" and the lead byte of "の".
        {280 + 7, sjis::fromUnicode(QStringLiteral("件名二")).leftJustified(100, ' '),
         QByteArray("from@two").leftJustified(90, ' '), bodyTwo.left(6) + ' '},
        // More than half a record: the count rounds up, yet nothing is skipped.
        {L - 3, sjis::fromUnicode(QStringLiteral("件名二")).leftJustified(100, ' '),
         QByteArray("from@two").leftJustified(90, ' '), bodyTwo},
    };
    for (const auto& c : cases) {
        dir.write(QStringLiteral("★MailData/plmdata2.data"), one.bytes() + two.bytes().left(c.keep));
        ASSERT_EQ(store.append(three), 3) << c.keep;
        const QByteArray b = storeBytes(dir);
        ASSERT_EQ(b.size(), 3 * L) << c.keep;
        EXPECT_EQ(b.left(L), one.bytes());
        const QByteArray second = b.mid(L, L);
        EXPECT_EQ(second.left(100), c.subject) << c.keep;
        EXPECT_EQ(second.mid(190, 90), c.from) << c.keep;
        EXPECT_EQ(second.mid(280, c.body.size()), c.body) << c.keep;
        EXPECT_EQ(second.right(4), QByteArray("\r\n\x01\x00", 4)) << c.keep;
        EXPECT_EQ(b.right(L), three.bytes()) << c.keep;
        // A delete afterwards keeps every record.
        ASSERT_TRUE(store.compact());
        EXPECT_EQ(store.count(), 3) << c.keep;
    }
}

// Three records, the middle one marked: compaction keeps 1 and 3 in their order.
class Compaction : public Store {
protected:
    void SetUp() override
    {
        Store::SetUp();
        for (const char* s : {"first", "second", "third"})
            store.append(MailRecord::fromTexts(QString::fromLatin1(s), {}, {}, QString::fromLatin1(s)));
        MailRecord r;
        store.read(2, r);
        r.setLiveFlag(0);
        store.write(2, r);
        before = storeBytes(dir);
        after = before.left(L) + before.mid(2 * L, L);
    }
    QByteArray before;
    QByteArray after;
};

TEST_F(Compaction, DropsMarkedRecordsInOrder)
{
    // A copy an older interrupted rewrite left behind goes with it: kept, it would bring the
    // removed record back at the next start.
    dir.write(QStringLiteral("★MailData/PLMDATA2.TMP"), before);
    ASSERT_TRUE(store.compact());
    EXPECT_EQ(storeBytes(dir), after);
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA2.TMP")));
    EXPECT_EQ(store.recover(), records::Recovery::Nothing);
}

TEST_F(Compaction, ACrashAtAnyStepLeavesTheOldOrTheNewStoreWhole)
{
    using S = records::CompactStep;
    for (S crashAfter : {S::WroteNewStore, S::ReplacedStore}) {
        dir.write(QStringLiteral("★MailData/plmdata2.data"), before);
        store.compact(nullptr, [&](S step) { return step == crashAfter; });
        const QByteArray now = storeBytes(dir);
        EXPECT_TRUE(now == before || now == after) << int(crashAfter);
        store.recover();
        const QByteArray recovered = storeBytes(dir);
        EXPECT_TRUE(recovered == before || recovered == after) << int(crashAfter);
        EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA2.TMP"))) << int(crashAfter);
        EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata2.data.NEW"))) << int(crashAfter);
    }
}

TEST_F(Compaction, StartUpRestoresAStoreThatOnlyTheCopyHolds)
{
    // The state an interrupted rewrite of the old kind leaves: the store gone or cut short,
    // every record in the copy.
    for (const QByteArray& damaged : {QByteArray(), before.left(L / 2)}) {
        dir.write(QStringLiteral("★MailData/PLMDATA2.TMP"), before);
        QFile::remove(store.path());
        if (!damaged.isNull())
            dir.write(QStringLiteral("★MailData/plmdata2.data"), damaged);
        EXPECT_EQ(store.recover(), records::Recovery::Restored);
        EXPECT_EQ(storeBytes(dir), after);
        EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA2.TMP")));
    }
}

TEST_F(Compaction, AStoreOfTheOtherSpellingIsRewrittenInPlace)
{
    QFile::rename(dir.file(QStringLiteral("★MailData/plmdata2.data")),
                  dir.file(QStringLiteral("★MailData/Plmdata2.data")));
    ASSERT_TRUE(store.compact());
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/Plmdata2.data")), after);
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata2.data")));
}

TEST_F(Compaction, ATruncatedLastRecordIsKept)
{
    dir.write(QStringLiteral("★MailData/plmdata2.data"), before + before.left(100));
    ASSERT_TRUE(store.compact());
    const QByteArray b = storeBytes(dir);
    ASSERT_EQ(b.size(), 3 * L);
    EXPECT_EQ(b.mid(2 * L, 100), before.left(100));
    EXPECT_EQ(b.right(4), QByteArray("\r\n\x01\x00", 4));
}

// Descriptors of this process that still refer to a file removed from its folder.
int openRemovedFiles()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).endsWith(QStringLiteral(" (deleted)")) ? 1 : 0;
    return n;
}

TEST_F(Store, ALargeStoreIsRewrittenWholeAndTheOldOneLetGo)
{
    // Larger than the pieces the rewrite copies at a time, with removed records at a piece's
    // start and end and in the middle of a run.
    constexpr int kRecords = 1100;
    QByteArray bytes;
    bytes.reserve(qsizetype(kRecords) * L);
    for (int i = 1; i <= kRecords; ++i)
        bytes += MailRecord::fromTexts(QStringLiteral("件名%1").arg(i), {}, {}, QString(200, QChar(u'あ' + i % 80))).bytes();
    QByteArray expected;
    for (int i = 1; i <= kRecords; ++i) {
        const bool removed = i == 1 || i == 520 || i == 521 || i == 1040 || i == kRecords;
        if (removed)
            bytes[qsizetype(i) * L - 2] = 0;
        else
            expected += bytes.mid(qsizetype(i - 1) * L, L);
    }
    dir.write(QStringLiteral("★MailData/plmdata2.data"), bytes);
    const int removedBefore = openRemovedFiles();
    QString error;
    ASSERT_TRUE(store.compact(&error)) << error.toStdString();
    EXPECT_TRUE(storeBytes(dir) == expected);
    EXPECT_EQ(store.count(), kRecords - 5);
    // The replaced store is held open only until a worker has closed it.
    for (int i = 0; i < 500 && openRemovedFiles() > removedBefore; ++i)
        QThread::msleep(10);
    EXPECT_EQ(openRemovedFiles(), removedBefore);
}

TEST_F(Store, AnUnusableFolderIsReportedNotIgnored)
{
    // A file where the data folder should be: nothing can be created in it, even by root.
    QDir(dir.path()).rmdir(QStringLiteral("★MailData"));
    dir.write(QStringLiteral("★MailData"), "not a folder");
    QString error;
    EXPECT_FALSE(store.ensureExists(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("開けませんでした"))) << error.toStdString();
    error.clear();
    EXPECT_EQ(store.append(MailRecord(), &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("★MailData")), QByteArray("not a folder"));
}

} // namespace
