#include "DraftsStore.h"

#include "ShiftJis.h"
#include "TempProgramDir.h"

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
    ASSERT_EQ(other.append(QStringLiteral("二通目"), QString(), QString(20000, QChar(u'字'))), 2);
    MailRecord second;
    ASSERT_EQ(DraftsStore(dir.path()).read(2, second), records::ReadResult::Ok);
    EXPECT_EQ(TrimSpaces(second.body()), QString(16000, QChar(u'字')));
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
