#include "DraftsStore.h"

#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(DraftsStore, AppendWritesTheRecordASaveWritesUnderEitherSpelling)
{
    TempProgramDir dir;
    DraftsStore store(dir.path());
    const QString body = QStringLiteral("  本文\r\n二行目  ");
    ASSERT_EQ(store.append(QStringLiteral(" 件名 "), QStringLiteral("a@example.jp"), body), 1);
    const QByteArray bytes = dir.read(QStringLiteral("★MailData/plmdata10.data"));
    ASSERT_EQ(bytes.size(), 32284);
    EXPECT_EQ(bytes.left(100), sjis::fromUnicode(QStringLiteral("件名")).leftJustified(100, ' '));
    EXPECT_EQ(bytes.mid(100, 90), QByteArray(90, '\0'));
    EXPECT_EQ(bytes.mid(190, 90), QByteArray("a@example.jp").leftJustified(90, ' '));
    EXPECT_EQ(bytes.mid(280, 32000), sjis::fromUnicode(QStringLiteral("本文\r\n二行目")).leftJustified(32000, ' '));
    EXPECT_EQ(bytes.right(4), QByteArray("\r\n\x01\x00", 4));

    // The other spelling of the file is the same store.
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("★MailData/plmdata10.data")),
                              dir.file(QStringLiteral("★MailData/Plmdata10.data"))));
    DraftsStore other(dir.path());
    ASSERT_EQ(other.append(QStringLiteral("二通目"), QString(), QStringLiteral("短い")), 2);
    DraftsStore::Draft second;
    ASSERT_EQ(DraftsStore(dir.path()).read(2, second), records::ReadResult::Ok);
    EXPECT_EQ(second.subject, QStringLiteral("二通目"));
    EXPECT_EQ(second.body, QStringLiteral("短い"));
    EXPECT_TRUE(second.attachments.isEmpty());
    // A draft that fits its record leaves nothing beside the store.
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/下書き全文")));
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/下書き添付.txt")));
}

// A draft the record cannot hold comes back whole: a 20,000-character body, a subject past its
// 100 bytes, a long destination, and attachments whose paths hold blanks, commas and ",/".
TEST(DraftsStore, ALongDraftWithAttachmentsComesBackWhole)
{
    TempProgramDir dir;
    DraftsStore store(dir.path());
    QString body;
    for (int i = 0; body.size() < 20000; ++i)
        body += QStringLiteral("%1行目：長い手紙の本文です。\r\n").arg(i);
    body = body.left(20000);
    const DraftsStore::Draft draft{QStringLiteral("一郎 <ichiro@example.jp>, ") + QString(80, u'x') + QStringLiteral("@example.jp"),
                                   QString(60, QChar(u'件')) + QStringLiteral("の最後"), body,
                                   {dir.file(QStringLiteral("資料,/見積 書.pdf")), QStringLiteral("/tmp/a b\nc.txt")}};
    ASSERT_EQ(store.append(QStringLiteral("先の下書き"), QString(), QStringLiteral("一通目")), 1);
    QString error;
    ASSERT_EQ(store.append(draft, &error), 2) << error.toStdString();

    // The record: the beginning of each text, and a last line naming the file of the whole.
    MailRecord record;
    ASSERT_EQ(store.read(2, record), records::ReadResult::Ok);
    const QString stored = TrimSpaces(record.body());
    EXPECT_TRUE(body.startsWith(stored.left(stored.lastIndexOf(QStringLiteral("\r\n")))));
    const QString name = DraftsStore::wholeTextNamed(stored);
    ASSERT_FALSE(name.isEmpty()) << stored.right(100).toStdString();
    EXPECT_TRUE(stored.endsWith(DraftsStore::wholeTextLine(name)));
    const QString file = QStringLiteral("★MailData/下書き全文/") + name;
    ASSERT_TRUE(dir.exists(file));
    EXPECT_EQ(QFile::permissions(dir.file(file)) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/plmdata10.data")).size(), 2 * 32284);

    DraftsStore::Draft back;
    ASSERT_EQ(store.read(2, back), records::ReadResult::Ok);
    EXPECT_EQ(back.subject, draft.subject);
    EXPECT_EQ(back.to, draft.to);
    EXPECT_EQ(back.body, draft.body);
    EXPECT_EQ(back.attachments, draft.attachments);
    DraftsStore::Draft first;
    ASSERT_EQ(store.read(1, first), records::ReadResult::Ok);
    EXPECT_TRUE(first.attachments.isEmpty());
}

// Removing a draft takes its whole text and its line with it; the later drafts keep theirs, also
// when a removal stopped before the lines followed the records.
TEST(DraftsStore, RemovingADraftKeepsTheOthersAttachmentsInStep)
{
    TempProgramDir dir;
    DraftsStore store(dir.path());
    const QString longBody(17000, QChar(u'長'));
    ASSERT_EQ(store.append({QString(), QStringLiteral("one"), longBody, {QStringLiteral("/a/1.txt")}}), 1);
    ASSERT_EQ(store.append({QString(), QStringLiteral("two"), QStringLiteral("b"), {}}), 2);
    ASSERT_EQ(store.append({QString(), QStringLiteral("three"), QStringLiteral("c"), {QStringLiteral("/a/3.txt")}}), 3);
    ASSERT_EQ(store.append({QString(), QStringLiteral("four"), QStringLiteral("d"), {QStringLiteral("/a/4.txt")}}), 4);
    const QByteArray linesBefore = dir.read(QStringLiteral("★MailData/下書き添付.txt"));

    ASSERT_EQ(store.remove(1), MailRecordStore::Removal::Removed);
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("★MailData/下書き全文"))).isEmpty());
    const struct {
        qint64 n;
        const char* subject;
        QStringList attachments;
    } after[] = {{1, "two", {}}, {2, "three", {QStringLiteral("/a/3.txt")}}, {3, "four", {QStringLiteral("/a/4.txt")}}};
    for (const auto& a : after) {
        DraftsStore::Draft d;
        ASSERT_EQ(store.read(a.n, d), records::ReadResult::Ok);
        EXPECT_EQ(d.subject, QString::fromUtf8(a.subject));
        EXPECT_EQ(d.attachments, a.attachments) << a.n;
    }

    // The lines as they were before the removal (it stopped after the store was rewritten):
    // each draft still finds its own by its check value, none takes another's.
    dir.write(QStringLiteral("★MailData/下書き添付.txt"), linesBefore);
    for (const auto& a : after) {
        DraftsStore::Draft d;
        ASSERT_EQ(store.read(a.n, d), records::ReadResult::Ok);
        EXPECT_EQ(d.attachments, a.attachments) << a.n;
    }
    // A new draft under a number an old line still holds does not take that line's files.
    ASSERT_EQ(store.append({QString(), QStringLiteral("five"), QStringLiteral("e"), {}}), 4);
    DraftsStore::Draft five, four;
    ASSERT_EQ(store.read(4, five), records::ReadResult::Ok);
    EXPECT_TRUE(five.attachments.isEmpty());
    ASSERT_EQ(store.read(3, four), records::ReadResult::Ok);
    EXPECT_EQ(four.attachments, QStringList{QStringLiteral("/a/4.txt")});
    // The next removal puts the lines right again: numbered as their drafts, the stale one gone.
    ASSERT_EQ(store.remove(1), MailRecordStore::Removal::Removed);
    const QList<DraftsStore::AttachmentLine> lines =
        DraftsStore::parseAttachments(dir.read(QStringLiteral("★MailData/下書き添付.txt")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].number, 1);
    EXPECT_EQ(lines[0].paths, QStringList{QStringLiteral("/a/3.txt")});
    EXPECT_EQ(lines[1].number, 2);
    EXPECT_EQ(lines[1].paths, QStringList{QStringLiteral("/a/4.txt")});
}

// The store and the files beside it are read as untrusted: a record cannot name a file outside
// the whole-text folder, and lines that cannot be read are passed over.
TEST(DraftsStore, WhatIsBesideTheStoreIsReadWithCare)
{
    const QString folder = DraftsStore::kWholeTextFolder;
    const struct {
        QString body;
        QString named;
    } bodies[] = {
        {QStringLiteral("本文\r\n") + DraftsStore::wholeTextLine(QStringLiteral("下書き-1.txt")), QStringLiteral("下書き-1.txt")},
        {DraftsStore::wholeTextLine(QStringLiteral("../iniIdPass.ini")), QString()},
        {DraftsStore::wholeTextLine(QStringLiteral(".hidden")), QString()},
        {DraftsStore::wholeTextLine(QStringLiteral("a.txt")) + QStringLiteral("\r\n続き"), QString()},
        {QStringLiteral("本文だけ"), QString()},
    };
    for (const auto& b : bodies)
        EXPECT_EQ(DraftsStore::wholeTextNamed(b.body), b.named) << b.body.toStdString();

    const QList<DraftsStore::AttachmentLine> lines = DraftsStore::parseAttachments(
        "3 abc01 %2Fa%2Cb.txt %2Fc\r\nx 12 /y\r\n0 ab /z\r\n4 XYZ /w\r\n5 ab\r\n6 ab %00\r\n\r\n");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].paths, (QStringList{QStringLiteral("/a,b.txt"), QStringLiteral("/c")}));
    EXPECT_EQ(DraftsStore::parseAttachments(DraftsStore::attachmentBytes(lines)).front().paths, lines[0].paths);

    // A whole-text file that does not begin as written is all body.
    EXPECT_EQ(DraftsStore::parseWholeText("just text").body, QStringLiteral("just text"));
    const DraftsStore::Draft d = DraftsStore::parseWholeText(
        DraftsStore::wholeTextBytes({QStringLiteral("to"), QStringLiteral("件\r\n名"), QStringLiteral("本文\r\n"), {}}));
    EXPECT_EQ(d.subject, QStringLiteral("件  名"));
    EXPECT_EQ(d.to, QStringLiteral("to"));
    EXPECT_EQ(d.body, QStringLiteral("本文\r\n"));
}

TEST(DraftsStore, ADraftSavedAfterACutShortRecordLeavesThatRecordWhole)
{
    TempProgramDir dir;
    DraftsStore store(dir.path());
    ASSERT_EQ(store.append(QStringLiteral("first"), QStringLiteral("a@x.jp"), QStringLiteral("one")), 1);
    ASSERT_EQ(store.append(QStringLiteral("second"), QStringLiteral("b@x.jp"), QStringLiteral("two")), 2);
    const QByteArray whole = dir.read(QStringLiteral("★MailData/plmdata10.data"));
    // The second draft loses its end (size 1.9 records), then a third is saved.
    dir.write(QStringLiteral("★MailData/plmdata10.data"), whole.left(32284 + 30000));
    ASSERT_EQ(store.append(QStringLiteral("third"), QString(), QStringLiteral("three")), 3);
    const QByteArray b = dir.read(QStringLiteral("★MailData/plmdata10.data"));
    ASSERT_EQ(b.size(), 3 * 32284);
    EXPECT_EQ(b.left(32284 + 30000), whole.left(32284 + 30000));
    EXPECT_EQ(b.mid(2 * 32284 - 4, 4), QByteArray("\r\n\x01\x00", 4));
    MailRecord second, third;
    ASSERT_EQ(store.read(2, second), records::ReadResult::Ok);
    EXPECT_EQ(TrimSpaces(second.subject()), QStringLiteral("second"));
    EXPECT_EQ(TrimSpaces(second.body()), QStringLiteral("two"));
    ASSERT_EQ(store.read(3, third), records::ReadResult::Ok);
    EXPECT_EQ(TrimSpaces(third.subject()), QStringLiteral("third"));
}

} // namespace
