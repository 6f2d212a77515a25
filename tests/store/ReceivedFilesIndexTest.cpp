// The index of the files each received message brought (★MailData/plmdata2.idx): every
// message lists its own files and never another's, through deletes, crashes in the middle of
// them, cut receives and damaged index files.
#include "MailRecord.h"
#include "MailRecordStore.h"
#include "ReceivedFilesIndex.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = ReceivedFile::Kind;

class FilesIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        QDir(dir.path()).mkdir(QStringLiteral("添付フォルダ"));
    }

    static MailRecord record(const QString& subject)
    {
        return MailRecord::fromTexts(subject, QStringLiteral("from@example.jp"), QStringLiteral("date"),
                                     QStringLiteral("本文 ") + subject);
    }

    // A message received with two attachments named after its subject.
    void receive(const QString& subject)
    {
        const MailRecord r = record(subject);
        const qint64 n = store.append(r);
        ASSERT_GT(n, 0);
        QList<ReceivedFile> files;
        for (const QString& name : {subject + QStringLiteral("の見積書.pdf"), subject + QStringLiteral(" 写真.jpg")}) {
            const QByteArray bytes = ("contents of " + name).toUtf8();
            dir.write(QStringLiteral("添付フォルダ/") + name, bytes);
            files.append({Kind::Attachment, name, bytes.size(), {}, false, false});
        }
        ReceivedFilesIndex index(dir.path());
        ASSERT_TRUE(index.load());
        index.add(n, r, files);
        ASSERT_TRUE(index.save());
    }

    // The names the index lists for record n as it lies in the store now.
    QStringList namesOf(qint64 n) const
    {
        MailRecord r;
        if (store.read(n, r) != records::ReadResult::Ok)
            return {QStringLiteral("(no record)")};
        QStringList names;
        for (const ReceivedFile& f : ReceivedFilesIndex(dir.path()).filesOf(n, r))
            names << f.name;
        return names;
    }

    static QStringList ownNames(const QString& subject)
    {
        return {subject + QStringLiteral("の見積書.pdf"), subject + QStringLiteral(" 写真.jpg")};
    }

    TempProgramDir dir;
    ReceivedMailStore store{dir.path()};
};

TEST_F(FilesIndex, EachMessageListsItsOwnFilesWithPathAndSize)
{
    receive(QStringLiteral("一"));
    store.append(record(QStringLiteral("添付なし")));
    receive(QStringLiteral("三"));

    EXPECT_EQ(namesOf(1), ownNames(QStringLiteral("一")));
    EXPECT_EQ(namesOf(2), QStringList());
    EXPECT_EQ(namesOf(3), ownNames(QStringLiteral("三")));

    MailRecord r;
    store.read(3, r);
    const QList<ReceivedFile> files = ReceivedFilesIndex(dir.path()).filesOf(3, r);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].path, dir.file(QStringLiteral("添付フォルダ/三の見積書.pdf")));
    EXPECT_EQ(files[0].size, QByteArray("contents of 三の見積書.pdf").size());
    EXPECT_TRUE(files[0].present);
    EXPECT_FALSE(files[0].changed);

    // A file the user removed or changed is said to be so; the other is still listed.
    QFile::remove(files[0].path);
    dir.write(QStringLiteral("添付フォルダ/三 写真.jpg"), "edited");
    const QList<ReceivedFile> now = ReceivedFilesIndex(dir.path()).filesOf(3, r);
    ASSERT_EQ(now.size(), 2);
    EXPECT_FALSE(now[0].present);
    EXPECT_TRUE(now[1].present);
    EXPECT_TRUE(now[1].changed);

    // Asked with another record than the one the line was written for: nothing.
    MailRecord other;
    store.read(1, other);
    EXPECT_TRUE(ReceivedFilesIndex(dir.path()).filesOf(3, other).isEmpty());
}

// Deletes, and a crash at each step of one: after the next start every message still lists
// its own files (nothing lost) and no message lists another's.
TEST_F(FilesIndex, DeletesKeepItInStepEvenWhenACrashCutsThemShort)
{
    using S = records::CompactStep;
    const QStringList subjects{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")};
    for (const std::optional<S> crashAfter : {std::optional<S>(), std::optional<S>(S::WroteNewStore),
                                              std::optional<S>(S::ReplacedStore)}) {
        SCOPED_TRACE(crashAfter ? int(*crashAfter) : -1);
        QFile::remove(store.path());
        QFile::remove(ReceivedFilesIndex(dir.path()).path());
        for (const QString& s : subjects)
            receive(s);
        store.remove(2, nullptr, [&](S step) { return crashAfter && step == *crashAfter; });
        if (!crashAfter) {
            // A delete that ran through left the index written for the new store: nothing to
            // match again.
            bool matchedAgain = true;
            ASSERT_TRUE(ReceivedFilesIndex(dir.path()).load(nullptr, &matchedAgain));
            EXPECT_FALSE(matchedAgain);
        }
        // The next start.
        store.recover();
        ASSERT_TRUE(ReceivedFilesIndex(dir.path()).bringInStep());

        const qint64 count = store.count();
        ASSERT_TRUE(count == 3 || count == 4);
        for (qint64 n = 1; n <= count; ++n) {
            MailRecord r;
            store.read(n, r);
            const QString subject = TrimSpaces(r.subject());
            EXPECT_EQ(namesOf(n), ownNames(subject)) << n;
        }
        // The next delete after it goes on from there.
        ASSERT_EQ(store.remove(1), MailRecordStore::Removal::Removed);
        for (qint64 n = 1; n <= store.count(); ++n) {
            MailRecord r;
            store.read(n, r);
            EXPECT_EQ(namesOf(n), ownNames(TrimSpaces(r.subject()))) << n;
        }
    }

    // Delete all: nothing is listed for the mail received after it.
    ASSERT_TRUE(store.clear());
    store.append(record(QStringLiteral("一")));
    EXPECT_EQ(namesOf(1), QStringList());
}

TEST_F(FilesIndex, LinesOfRecordsAReceiveDidNotKeepAreDropped)
{
    receive(QStringLiteral("一"));
    receive(QStringLiteral("二"));
    receive(QStringLiteral("三"));
    // The receive journal cut the store after record 1 (the run never reached its durable
    // point); a later run appends other mail at the same numbers.
    QFile f(store.path());
    ASSERT_TRUE(f.resize(MailRecord::kLength));
    f.close();
    store.append(record(QStringLiteral("別")));
    ReceivedFilesIndex index(dir.path());
    bool matchedAgain = false;
    ASSERT_TRUE(index.load(nullptr, &matchedAgain));
    EXPECT_TRUE(matchedAgain);
    ASSERT_TRUE(index.save());
    EXPECT_EQ(namesOf(1), ownNames(QStringLiteral("一")));
    EXPECT_EQ(namesOf(2), QStringList());
    EXPECT_EQ(ReceivedFilesIndex::parse(dir.read(QStringLiteral("★MailData/plmdata2.idx"))).lines.size(), 1);
}

TEST_F(FilesIndex, ADamagedIndexGivesOnlyWhatItSaysWhole)
{
    receive(QStringLiteral("一"));
    const QByteArray good = dir.read(QStringLiteral("★MailData/plmdata2.idx"));
    const QByteArray line = good.mid(good.indexOf('\n') + 1);
    const QByteArray key = line.split(' ')[1];
    const struct {
        const char* what;
        QByteArray text;
        QStringList names;
    } cases[] = {
        {"whole", good, ownNames(QStringLiteral("一"))},
        {"without its header", line, ownNames(QStringLiteral("一"))},
        {"cut in its last line", good.left(good.size() - 5), {}},
        {"garbage", QByteArray("\x00\xff\r\n\x01 2 3\r\n", 11), {}},
        {"a name leading out of the folder", "1 " + key + " a 3 ..%2Fsecret\r\n", {}},
        {"a name with a line break", "1 " + key + " a 3 x%0Ay\r\n", {}},
        {"an unknown kind", "1 " + key + " z 3 x\r\n", {}},
        {"a negative size", "1 " + key + " a -3 x\r\n", {}},
        {"a file missing its name", "1 " + key + " a 3\r\n", {}},
        {"record number zero", "0 " + key + " a 3 x\r\n", {}},
        {"a key that is no number", "1 zz a 3 x\r\n", {}},
        {"another version", "KOSEIMAIL-FILES 9 1\r\n" + line, ownNames(QStringLiteral("一"))},
    };
    for (const auto& c : cases) {
        dir.write(QStringLiteral("★MailData/plmdata2.idx"), c.text);
        EXPECT_EQ(namesOf(1), c.names) << c.what;
        // Brought in step and written again, it still says the same.
        ASSERT_TRUE(ReceivedFilesIndex(dir.path()).bringInStep()) << c.what;
        EXPECT_EQ(namesOf(1), c.names) << c.what;
    }
}

// Mail received before the index existed: the whole-text file its record names is found, and
// only when the file holds that message's text.
TEST_F(FilesIndex, OlderMailShowsOnlyTheWholeTextItNamesItself)
{
    const QByteArray text = sjis::fromUnicode(QStringLiteral("長い手紙の始まりです。\r\n") + QString(200, u'あ'));
    const QString body = sjis::toUnicode(text) + QStringLiteral("\r\n") + ReceivedFilesIndex::wholeTextLine(QStringLiteral("長い手紙.txt"));
    store.append(MailRecord::fromTexts(QStringLiteral("長い手紙"), QStringLiteral("a@example.jp"), {}, body));
    EXPECT_EQ(ReceivedFilesIndex::wholeTextNameIn(body), QStringLiteral("長い手紙.txt"));

    EXPECT_EQ(namesOf(1), QStringList()) << "no file yet";
    dir.write(QStringLiteral("添付フォルダ/長い手紙.txt"), sjis::fromUnicode(QStringLiteral("別の手紙です。") + QString(300, u'い')));
    EXPECT_EQ(namesOf(1), QStringList()) << "a file of that name with another text";
    dir.write(QStringLiteral("添付フォルダ/長い手紙.txt"), text + QByteArray(40000, 'x'));
    EXPECT_EQ(namesOf(1), QStringList{QStringLiteral("長い手紙.txt")});
    MailRecord r;
    store.read(1, r);
    EXPECT_EQ(ReceivedFilesIndex(dir.path()).wholeTextPath(1, r), dir.file(QStringLiteral("添付フォルダ/長い手紙.txt")));

    // A name that would lead out of the folder is never taken from a record.
    EXPECT_EQ(ReceivedFilesIndex::wholeTextNameIn(ReceivedFilesIndex::wholeTextLine(QStringLiteral("../x.txt"))),
              QString());
}

} // namespace
