/*
 * Checks the bytes DraftsStore::append writes for one record, and that a second store, given the
 * file name in another case, appends to the same file.
 */
#include "DraftsStore.h"

#include "ShiftJis.h"
#include "TempProgramDir.h"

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
    // Each record ends with CRLF and two further bytes.
    EXPECT_EQ(bytes.right(4), QByteArray("\r\n\x01\x00", 4));

    DraftsStore other(dir.path(), QStringLiteral("Plmdata10.data"));
    ASSERT_EQ(other.append(QStringLiteral("二通目"), QString(), QString(20000, QChar(u'字'))), 2);
    MailRecord second;
    ASSERT_EQ(store.read(2, second), records::ReadResult::Ok);
    // The body field holds 32,000 bytes, so only 16,000 of the 20,000 two-byte characters come
    // back from the record.
    EXPECT_EQ(TrimSpaces(second.body()), QString(16000, QChar(u'字')));
}

} // namespace
