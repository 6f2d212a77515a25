// The parts of the viewer's actions that show nothing: naming and writing a quick-saved
// message, and finding stored mail by its text.
#include "MailRecord.h"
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
        // Characters not seen but acting on the name are dropped, as in attachment names.
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), QStringLiteral("nulx.txt")},
        {QString::fromUtf8("請求書\u202Etxt.exe"), QString::fromUtf8("請求書txt.exe.txt")},
        {QString::fromUtf8("ゼロ\u200B幅\u2060\u00AD\u2028\u2029\uFEFF"), QString::fromUtf8("ゼロ幅.txt")},
        {QString::fromUtf8("tag\U000E0041\U000E007F"), QStringLiteral("tag.txt")},
        {QStringLiteral("-rf"), QStringLiteral("rf.txt")},
        {QStringLiteral(" - .x"), QStringLiteral("x.txt")},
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

QByteArray sj(const QString& text)
{
    return sjis::fromUnicode(text);
}

bool filterPasses(const QByteArray& bytes, const QString& needle)
{
    const mailsearch::ByteFilter filter(mailsearch::fold(needle).units);
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    return filter.mayHold(begin, begin + bytes.size());
}

TEST(MailSearchByteFilter, NeverRulesOutWhatTheCharacterComparisonFinds)
{
    enum Expect { Found, NotFound, RuledOut };
    const struct {
        QByteArray bytes;
        QString needle;
        Expect expect;
    } cases[] = {
        {sj(QStringLiteral("ｶﾞｲﾄﾞのご案内")), QStringLiteral("ガイド"), Found},
        {sj(QStringLiteral("ガイド")), QStringLiteral("ｶﾞｲﾄﾞ"), Found},
        {sj(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ")), QStringLiteral("パスワード"), Found},
        {sj(QStringLiteral("ガ")), QStringLiteral("゛"), Found},  // the mark alone, inside a whole kana
        {sj(QStringLiteral("ＡＢＣ社")), QStringLiteral("abc"), Found},
        {sj(QStringLiteral("abc社")), QStringLiteral("ＡＢＣ"), Found},
        {sj(QStringLiteral("Order 123")), QStringLiteral("ＯＲＤＥＲ　１２３"), Found},
        {sj(QStringLiteral("HeLLo")), QStringLiteral("hEllO"), Found},
        {QByteArray("\xFF"), QStringLiteral("〓"), Found},        // a byte that is no character
        {QByteArray("abc\x88"), QStringLiteral("c〓"), Found},    // a lead byte cut off at the end
        {QByteArray("\x83\x41\x83\x41"), QStringLiteral("a"), NotFound},  // 41 only as a second byte
        {QByteArray("\x83\x5C"), sjis::toUnicode("\x5C"), NotFound},
        {sj(QStringLiteral("カ")), QStringLiteral("ガ"), RuledOut},
        {sj(QStringLiteral("本本本本本")), QStringLiteral("最終"), RuledOut},
        {sj(QStringLiteral("abc")), QStringLiteral("ア"), RuledOut},
        {sj(QStringLiteral("検査の結果")), QStringLiteral("検索"), RuledOut},  // 検 is there, 索 is not
    };
    for (const auto& c : cases) {
        const QString what = sjis::toUnicode(c.bytes) + QStringLiteral(" / ") + c.needle;
        const bool found = mailsearch::locate(sjis::toUnicode(c.bytes), c.needle).found();
        ASSERT_EQ(found, c.expect == Found) << what.toStdString();
        const bool passes = filterPasses(c.bytes, c.needle);
        if (c.expect == Found) {
            EXPECT_TRUE(passes) << what.toStdString();
        }
        if (c.expect == RuledOut) {
            EXPECT_FALSE(passes) << what.toStdString();
        }
    }
}

TEST(MailSearchByteFilter, FindsAFormAtEveryPlaceOfALongField)
{
    // The bytes are looked at sixteen at a time: the word at every place across a few blocks,
    // a double-byte form split by a block's end, and the word as the field's last bytes.
    for (const QString& word : {QStringLiteral("検索"), QStringLiteral("ｶﾞｲﾄﾞ"), QStringLiteral("Ａb")}) {
        const QByteArray w = sj(word);
        for (int at = 0; at < 50; ++at) {
            for (int after : {0, 1, 17}) {
                const QByteArray bytes = QByteArray(at, 'x') + w + QByteArray(after, ' ');
                EXPECT_TRUE(filterPasses(bytes, word)) << word.toStdString() << " at " << at << " + " << after;
                EXPECT_TRUE(filterPasses(bytes, word.toLower())) << at;
            }
            // The field ends one byte into the word: the bytes before it can not hold it.
            const QByteArray cut = QByteArray(at, 'x') + w.left(1);
            EXPECT_FALSE(filterPasses(cut, QStringLiteral("索"))) << at;
        }
    }
    EXPECT_FALSE(filterPasses(QByteArray(), QStringLiteral("a")));
    // Characters no stored byte folds to: nothing can hold them.
    EXPECT_FALSE(mailsearch::ByteFilter(mailsearch::fold(QStringLiteral("😀")).units).possible());
    EXPECT_TRUE(mailsearch::ByteFilter(mailsearch::fold(QStringLiteral("検索")).units).possible());
}

class RawStoreSearch : public ::testing::Test {
protected:
    // A record whose fields hold the given bytes from their starts (the rest blank).
    static QByteArray record(const QByteArray& subject, const QByteArray& from, const QByteArray& body)
    {
        QByteArray r = MailRecord().bytes();
        r.replace(MailRecord::kSubjectOffset, subject.size(), subject);
        r.replace(MailRecord::kFromOffset, from.size(), from);
        r.replace(MailRecord::kBodyOffset, body.size(), body);
        return r;
    }
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        const QByteArray store =
            // 1: 検索 as the subject's last four bytes.
            record(QByteArray(96, 'x') + sj(QStringLiteral("検索")), "m@x.jp", "body")
            // 2: 検 ends the sender and 索 starts the body: no field holds 検索.
            + record("s", QByteArray(88, 'y') + sj(QStringLiteral("検")), sj(QStringLiteral("索引")))
            // 3: ア ア ソ: 41 and 5C only as second bytes.
            + record("t", "c@x.jp", QByteArray("\x83\x41\x83\x41\x83\x5C"))
            // 4: half-width kana in the subject, full-width letters in the body.
            + record(sj(QStringLiteral("ｶﾞｲﾄﾞ")), "d@x.jp", sj(QStringLiteral("ＡＢＣ")))
            // 5: 語 as the body's last two bytes.
            + record("u", "e@x.jp", QByteArray(MailRecord::kBodyWidth - 2, 'z') + sj(QStringLiteral("語")));
        dir.write(QStringLiteral("★MailData/plmdata2.data"), store);
    }
    TempProgramDir dir;
    ReceivedMailStore store{dir.path()};
};

TEST_F(RawStoreSearch, FieldLimitsAndSecondBytesNeverMakeAMatch)
{
    const struct {
        QString needle;
        qint64 after, found;
    } cases[] = {
        {QStringLiteral("検索"), 0, 1},
        {QStringLiteral("検索"), 1, 1},  // not in record 2, where it spans two fields
        {QStringLiteral("検"), 1, 2},
        {QStringLiteral("索引"), 0, 2},
        {QStringLiteral("a"), 0, 4},  // the 41 inside ア in record 3 is no "a"
        {QStringLiteral("ア"), 0, 3},
        {sjis::toUnicode("\x5C"), 0, 0},
        {QStringLiteral("ガイド"), 0, 4},
        {QStringLiteral("abc"), 2, 4},
        {QStringLiteral("語"), 0, 5},
        {QStringLiteral("ZZ語"), 0, 5},
        {QStringLiteral("語z"), 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailsearch::findNext(store.path(), c.needle, c.after), c.found)
            << c.needle.toStdString() << " after " << c.after;
}

} // namespace
