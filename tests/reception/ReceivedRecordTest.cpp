// Records of received messages, built without windows: real files in a fresh program folder.
#include "MailRecordStore.h"
#include "ReceivedRecord.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>


namespace {

// Tests hand build its subject, sender and body as CP932 bytes in this form rather than as
// QString.
std::string cp932(const QString& text)
{
    return sjis::toWire(text);
}

// The body field of a record as stored, without its filling spaces.
QByteArray storedBody(const MailRecord& r)
{
    // The body field has a fixed offset and width, so trailing spaces come from the padding. A
    // body ending in its own spaces would lose them here too, which is why the expected bodies end
    // in CR LF or the note.
    QByteArray body = r.bytes().mid(MailRecord::kBodyOffset, MailRecord::kBodyWidth);
    while (body.endsWith(' '))
        body.chop(1);
    return body;
}

// True when every double-byte character of the CP932 text is whole.
bool wholeCharacters(const QByteArray& s)
{
    // A byte in 0x81–0x9F or 0xE0–0xFC starts a two-byte character, so its trail byte is skipped.
    // Such a byte in the last position means the cut fell inside a character. The trail byte's
    // value is not checked, only that one follows.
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

// Each test gets a fresh program folder with the attachment folder made inside it. `attach` is
// that folder's full path, where build saves whole texts.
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
    // The leading spaces of the first line are dropped but the trailing ones of the second line
    // stay. Because attachments is true, the note follows after an empty line.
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
    // The length 4 is given so that the QByteArray keeps the final zero byte.
    EXPECT_EQ(r.record.bytes().right(4), QByteArray("\r\n\x01\x00", 4));
    // A text that fits writes no file into the attachment folder.
    EXPECT_TRUE(QDir(attach).isEmpty());
}

TEST_F(RecordBuilding, ALongTextIsSavedWholeAndTheStoredBodyNamesTheFile)
{
    // 40,000 bytes: a double-byte character straddles every possible cut near the end.
    std::string whole;
    // Each line is 20 bytes of ten double-byte kana plus 6 bytes of " abc\r\n", 26 in all. 1,539
    // lines reach 40,014 bytes, and "END\r\n" makes 40,019.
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
    // What comes before the note and the file line must be a start of the original text over
    // 31,000 bytes long, cut on a character boundary.
    const QByteArray head = body.left(body.size() - tail.size());
    EXPECT_GT(head.size(), 31000);
    EXPECT_TRUE(QByteArray::fromStdString(whole).startsWith(head));
    EXPECT_TRUE(wholeCharacters(head));
    // The record keeps its fixed length even though the text was cut.
    EXPECT_EQ(first.record.bytes().size(), MailRecord::kLength);

    // The same subject again: a new file beside the first, which stays as it was.
    const ReceivedRecord second = ReceivedRecord::build(subject, "a@example.jp", "date", whole + "more\r\n", false, attach);
    ASSERT_TRUE(second.ok());
    // A second file with the same subject gets "(2)" added to its name, so the first is not
    // overwritten.
    EXPECT_EQ(second.wholeTextFile, QStringLiteral("議事録(2).txt"));
    EXPECT_TRUE(storedBody(second.record).endsWith(sjis::fromUnicode(ReceivedRecord::wholeTextLine(QStringLiteral("議事録(2).txt")))));
    saved.seek(0);
    // The first file still has the first text's size, not the longer second text.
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
    // The stored beginning already has each LF turned into CR LF.
    EXPECT_TRUE(storedBody(r.record).startsWith("a\r\na\r\n"));
}

TEST_F(RecordBuilding, TheFileNameComesFromTheSubjectSafely)
{
    // 33,000 single bytes, long enough to need a file, so the name is derived from the subject in
    // every case.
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
        // Only the empty subject is checked against an exact name. The others are only required to
        // have no slash, no leading dot, the .txt ending and an existing file.
        if (c.subject.empty()) {
            EXPECT_EQ(r.wholeTextFile, c.file);
        }
    }
    // The three subjects give three separate files in the attachment folder, and none lands in the
    // program folder beside it.
    EXPECT_EQ(QDir(attach).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RecordBuilding, AFolderThatCannotTakeTheWholeTextGivesNoRecord)
{
    // A file where the folder should be.
    ASSERT_TRUE(QDir(attach).removeRecursively());
    // A plain file takes the folder's path, so saving the whole text cannot succeed.
    dir.write(QStringLiteral("添付フォルダ"), "not a folder");
    const ReceivedRecord r = ReceivedRecord::build("s", {}, {}, std::string(40000, 'x'), false, attach);
    EXPECT_FALSE(r.ok());
    // The failed build leaves that file's content as it was, and its error text names the folder.
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ")), QByteArray("not a folder"));
    EXPECT_TRUE(r.error.contains(QStringLiteral("添付フォルダ")));
}

} // namespace
