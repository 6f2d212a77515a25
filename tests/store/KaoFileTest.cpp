// The collection file: how it is read and written, and the collection that ships.
#include "KaoFile.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file can
// never pass for the empty file the last saving case expects.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each case gives the text handed to save and the exact bytes expected on disk: bare LF and bare
// CR become CR LF, and trailing blank lines collapse. For example, "a\r\nb\n\n\n" is written as
// "a\r\nb\r\n", and empty text writes an empty file.
TEST(KaoFile, SavingEndsTheFileInExactlyOneCrLfHoweverOftenItIsOpenedAndClosed)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("(^o^)\n(T_T)"), sjis::fromUnicode(QStringLiteral("(^o^)\r\n(T_T)\r\n"))},
        {QStringLiteral("(^o^)\n(T_T)\n"), sjis::fromUnicode(QStringLiteral("(^o^)\r\n(T_T)\r\n"))},
        {QStringLiteral("a\r\nb\n\n\n"), QByteArray("a\r\nb\r\n")},
        {QStringLiteral("①\r㈱"), sjis::fromUnicode(QStringLiteral("①\r\n㈱\r\n"))},
        {QString(), QByteArray()},
    };
    for (const auto& c : cases) {
        // A fresh program folder for each case, so no case reads a file an earlier one left.
        TempProgramDir dir;
        KaoFile file(dir.path());
        ASSERT_TRUE(file.save(c.text));
        EXPECT_EQ(readAll(file.path()), c.bytes) << c.text.toStdString();
        // Open and close again, as the picker does: the file stays the same.
        for (int i = 0; i < 2; ++i) {
            // Loading and saving what was loaded, twice over, must reproduce the same bytes, so
            // the CR LF ending is not doubled on each round.
            const KaoFile::Loaded again = file.load();
            ASSERT_TRUE(again.writable);
            ASSERT_TRUE(file.save(again.text));
        }
        EXPECT_EQ(readAll(file.path()), c.bytes) << c.text.toStdString();
    }
}

TEST(KaoFile, MissingFileReadsEmptyAndTheFolderIsMadeOnSaving)
{
    TempProgramDir dir;
    KaoFile file(dir.path());
    // A file that is not there is not a problem: the text is empty, no message is given, and
    // saving is still allowed.
    const KaoFile::Loaded loaded = file.load();
    EXPECT_TRUE(loaded.text.isEmpty());
    EXPECT_TRUE(loaded.writable);
    EXPECT_TRUE(loaded.problem.isEmpty());
    ASSERT_TRUE(file.save(QStringLiteral("(^_^)")));
    // The save itself made the 顔文字データ folder, which did not exist before.
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/顔文字データ/Kao1.txt")), QByteArray("(^_^)\r\n"));
}

TEST(KaoFile, UnreadableFilesAreReportedAndMarkedNotToBeOverwritten)
{
    TempProgramDir dir;
    const QString path = dir.path() + QStringLiteral("/顔文字データ/Kao1.txt");
    QDir().mkpath(QFileInfo(path).path());
    // Eight bytes, the last a lead byte with nothing after it.
    const QByteArray half("(^o^)\r\n\x82", 8);            // cut inside a double-byte character
    const QByteArray stray("ok\r\n\xA0\xFD\xFE\xFF\r\n", 10);  // bytes that are no character
    // One byte past the limit, so the size check is what refuses it.
    QByteArray big(KaoFile::kMaxBytes + 1, 'a');
    const struct {
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {half, "Shift_JIS として読めない部分があります"},
        {stray, "Shift_JIS として読めない部分があります"},
        {big, "大きすぎるため（4.0MB）"},
    };
    // The same path is truncated and rewritten for each case, and a new KaoFile loads it each
    // time. writable false tells the caller not to save over a file it could not read whole.
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const KaoFile::Loaded loaded = KaoFile(dir.path()).load();
        EXPECT_FALSE(loaded.writable);
        EXPECT_TRUE(loaded.problem.contains(QString::fromUtf8(c.problem))) << loaded.problem.toStdString();
    }
    // A file that spells the geta mark itself is whole.
    EXPECT_TRUE(sjis::isWhole(sjis::fromUnicode(QStringLiteral("〓と①"))));
}

TEST(KaoFile, ShippedCollectionIsCp932WithCrLfUnderTheExpectedHeadings)
{
    // The collection shipped with the program, read from the source tree rather than from a test
    // folder.
    QFile f(QStringLiteral(KOSEI_SOURCE_DIR "/assets/顔文字データ/Kao1.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Every character is in code page 932 and comes back as the same bytes.
    ASSERT_TRUE(sjis::isWhole(bytes));
    const QString text = sjis::toUnicode(bytes);
    EXPECT_EQ(sjis::fromUnicode(text), bytes);
    // Every line ends in CR LF, the last one too.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // With equal counts of CR, LF and CR LF, every CR and every LF belongs to a CR LF pair, so
    // there is no bare CR or bare LF.
    EXPECT_EQ(bytes.count("\r"), bytes.count("\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
    // Counts non-blank lines that do not open with 【, which marks a heading.
    int entries = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'【'))
            ++entries;
    EXPECT_GE(entries, 400);
    for (const char* heading : {"【挨拶】", "【喜び・笑顔】", "【悲しみ・泣き】", "【怒り】", "【驚き】", "【お礼・お詫び】",
                                "【季節・天気・行事】", "【動物】", "【食べ物・飲み物】", "【記号・罫線】"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
}

} // namespace
