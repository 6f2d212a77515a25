// The parts of the viewer's actions that show nothing: naming and writing a quick-saved
// message, and finding stored mail by its text.
#include "MailRecordStore.h"
#include "MailSearch.h"
#include "QuickSave.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(QuickSaveName, ASubjectBecomesASafeNameInsideTheFolder)
{
    const struct {
        QString subject;
        QString name;
    } cases[] = {
        {QStringLiteral("hello"), QStringLiteral("hello.txt")},
        {QStringLiteral("会議の件"), QStringLiteral("会議の件.txt")},
        {QStringLiteral("a/b"), QStringLiteral("a_b.txt")},
        {QStringLiteral("../"), QStringLiteral("_.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.txt")},
        {QStringLiteral(".."), QStringLiteral("無題.txt")},
        {QString(), QStringLiteral("無題.txt")},
        {QStringLiteral("tab\there\r\n"), QStringLiteral("tab_here__.txt")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), QStringLiteral("nul_x.txt")},
        // Wildcards are ordinary characters of a name here.
        {QStringLiteral("*?[a]"), QStringLiteral("*?[a].txt")},
    };
    TempProgramDir dir;
    const QString folder = QDir(dir.path()).filePath(quicksave::kFolder);
    for (const auto& c : cases) {
        EXPECT_EQ(quicksave::fileName(c.subject), c.name) << c.subject.toStdString();
        const QString path = quicksave::filePath(dir.path(), c.subject);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << c.subject.toStdString();
    }
}

TEST(QuickSaveName, ALongSubjectIsCutBetweenCharactersTo255Bytes)
{
    for (const QString& subject : {QString(255, QChar(u'漢')), QString(300, u'a'),
                                   QString(70, QChar(u'x')) + QString::fromUtf8("😀").repeated(70)}) {
        const QString name = quicksave::fileName(subject);
        const QByteArray utf8 = name.toUtf8();
        EXPECT_LE(utf8.size(), 255);
        EXPECT_GE(utf8.size(), 252);  // nothing cut that did not have to be
        EXPECT_TRUE(name.endsWith(QStringLiteral(".txt")));
        EXPECT_TRUE(subject.startsWith(name.chopped(4)));
        EXPECT_EQ(QString::fromUtf8(utf8), name);       // whole characters only
        EXPECT_FALSE(name.chopped(4).back().isHighSurrogate());
    }
}

TEST(QuickSaveFile, IsWrittenByteExactIntoAFolderMadeWhenMissing)
{
    TempProgramDir dir;
    const QString path = quicksave::filePath(dir.path(), QStringLiteral("件名"));
    const QString text = quicksave::text(QStringLiteral("件名"), QStringLiteral("a@example.jp"), QStringLiteral("date"),
                                         QStringLiteral("一行目\n二行目"));
    EXPECT_EQ(text, QStringLiteral("Subject:  件名\r\nFrom:  a@example.jp\r\nDate:  date\r\nBody:  一行目\n二行目"));
    QString error;
    ASSERT_TRUE(quicksave::write(path, text, &error)) << error.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("■TextQuickSave/件名.txt")),
              sjis::fromUnicode(QStringLiteral("Subject:  件名\r\nFrom:  a@example.jp\r\nDate:  date\r\n"
                                               "Body:  一行目\r\n二行目\r\n")));
    // Overwriting replaces the whole file and leaves no temporary file behind.
    ASSERT_TRUE(quicksave::write(path, QStringLiteral("x"), &error));
    EXPECT_EQ(dir.read(QStringLiteral("■TextQuickSave/件名.txt")), QByteArray("x\r\n"));
    EXPECT_EQ(QDir(dir.file(quicksave::kFolder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(QuickSaveFile, AnUnusableFolderIsReportedAndNothingIsWritten)
{
    TempProgramDir dir;
    // A file where the folder should be: nothing can be made in it, even by root.
    dir.write(quicksave::kFolder, "not a folder");
    QString error;
    EXPECT_FALSE(quicksave::write(quicksave::filePath(dir.path(), QStringLiteral("a")), QStringLiteral("t"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("■TextQuickSave"))) << error.toStdString();
    EXPECT_EQ(dir.read(quicksave::kFolder), QByteArray("not a folder"));
}

TEST(MailSearchFolding, WidthCaseAndKanaFormsAreAlike)
{
    const struct {
        QString text;
        QString needle;
        qsizetype start, length;
    } cases[] = {
        {QStringLiteral("ご案内：ｱﾝｹｰﾄ"), QStringLiteral("アンケート"), 4, 5},
        {QStringLiteral("アンケート"), QStringLiteral("ｱﾝｹｰﾄ"), 0, 5},
        {QStringLiteral("ガイド"), QStringLiteral("ｶﾞｲﾄﾞ"), 0, 3},
        {QStringLiteral("ｶﾞｲﾄﾞ"), QStringLiteral("ガイド"), 0, 5},
        {QStringLiteral("ｶﾞｲﾄﾞ"), QStringLiteral("カ"), -1, 0},  // ガ is not カ
        {QStringLiteral("ＡＢＣ社"), QStringLiteral("abc"), 0, 3},
        {QStringLiteral("Order 123"), QStringLiteral("ＯＲＤＥＲ　１２３"), 0, 9},
        {QStringLiteral("ぱぴぷ"), QStringLiteral("ぴ"), 1, 1},
        {QStringLiteral("ひらがな"), QStringLiteral("ヒラガナ"), -1, 0},  // hiragana and katakana differ
        {QStringLiteral("text"), QString(), -1, 0},
    };
    for (const auto& c : cases) {
        const mailsearch::Span s = mailsearch::locate(c.text, c.needle);
        EXPECT_EQ(s.start, c.start) << c.text.toStdString() << " / " << c.needle.toStdString();
        if (c.start >= 0) {
            EXPECT_EQ(s.length, c.length) << c.text.toStdString();
        }
    }
}

class StoreSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        // 1: the word in the body only; 2: nothing; 3: the word in the sender; 4: in the
        // subject, half-width; 5: the bytes of ア across two characters (ｃ = 82 83, A = 41).
        add(QStringLiteral("お知らせ"), QStringLiteral("a@x.jp"), QStringLiteral("本文にアンケートがあります"));
        add(QStringLiteral("別件"), QStringLiteral("b@x.jp"), QStringLiteral("関係のない本文"));
        add(QStringLiteral("連絡"), QStringLiteral("アンケート係 <c@x.jp>"), QStringLiteral("本文"));
        add(QStringLiteral("ｱﾝｹｰﾄのお願い"), QStringLiteral("d@x.jp"), QStringLiteral("本文"));
        add(QStringLiteral("ｃA"), QStringLiteral("e@x.jp"), QStringLiteral("ｃAｃA"));
    }
    void add(const QString& subject, const QString& from, const QString& body)
    {
        ASSERT_GT(store.append(MailRecord::fromTexts(subject, from, QStringLiteral("date"), body)), 0);
    }
    TempProgramDir dir;
    ReceivedMailStore store{dir.path()};
};

TEST_F(StoreSearch, FindsInSubjectSenderAndBodyAfterTheCurrentRowAndWrapsRound)
{
    const QString word = QStringLiteral("アンケート");
    const struct {
        qint64 after, found;
    } cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 4}, {4, 1}, {5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(mailsearch::findNext(store.path(), word, c.after), c.found) << c.after;
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("ANKE"), 0), 0);
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("関係"), 2), 2);  // only itself: found again
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("B@X.JP"), 0), 2);
    EXPECT_EQ(mailsearch::findNext(store.path(), QString(), 0), 0);
}

TEST_F(StoreSearch, MatchesCharactersNotBytesAcrossACharacterBoundary)
{
    const QByteArray a = sjis::fromUnicode(QStringLiteral("ア"));
    ASSERT_TRUE(sjis::fromUnicode(QStringLiteral("ｃA")).contains(a));  // the trap is real
    // Record 5 holds the bytes of ア only across ｃ and A; the search must not stop there.
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("ア"), 4), 1);
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("ｃa"), 0), 5);
}

TEST_F(StoreSearch, PaddingNulsAndAMissingOrCutStoreAreHandled)
{
    // A blank-only needle does not find the padding; a NUL ends a field as the viewer shows it.
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("  "), 0), 0);
    QByteArray bytes = dir.read(QStringLiteral("★MailData/plmdata2.data"));
    bytes[280 + 2] = '\0';  // record 1's body now shows "本" only
    dir.write(QStringLiteral("★MailData/plmdata2.data"), bytes.left(4 * MailRecord::kLength + 150));
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("アンケート"), 0), 3);
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("ｃa"), 0), 5);  // in the cut record's subject
    QFile::remove(store.path());
    EXPECT_EQ(mailsearch::findNext(store.path(), QStringLiteral("x"), 0), 0);
}

} // namespace
