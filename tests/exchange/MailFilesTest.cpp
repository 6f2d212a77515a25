// The mbox and Maildir formats on their own: mboxrd quoting both ways, where messages begin,
// what a reader does with a file that is no mbox, a message over the limit, a long line, and
// the delivery order of Maildir files.
#include "Maildir.h"
#include "Mbox.h"
#include "TempProgramDir.h"

#include <QBuffer>
#include <QDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Copies the file into a QBuffer and drains an MboxReader over it, so each test sees every message
// the reader yields, in file order. The max value is handed to the reader as its per-message
// limit; the default 1 << 20 is 1048576 bytes.
std::vector<MboxReader::Message> readAll(const QByteArray& file, qint64 max = 1 << 20, bool* isMbox = nullptr)
{
    // QBuffer needs a non-const QByteArray pointer, so the const argument is copied before the
    // buffer is opened on it.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MboxReader reader(buffer, max);
    std::vector<MboxReader::Message> all;
    // The verdict is taken before the first next() call, so it reflects the reader as it stands
    // right after construction.
    if (isMbox)
        *isMbox = reader.isMbox();
    // One Message object is reused for every next() call, and each push_back stores a copy of it
    // as it is at that moment.
    MboxReader::Message m;
    while (reader.next(m))
        all.push_back(m);
    return all;
}

} // namespace

TEST(Mbox, FromLineIsAsctimeInUtcAndRefusesUnfitAddresses)
{
    // Local 09:05:07 at UTC+9 is 00:05:07 UTC on the same day, and the expected lines show the day
    // padded to two columns, as in "Dec  3".
    const QDateTime t(QDate(2026, 12, 3), QTime(9, 5, 7), QTimeZone(9 * 3600));
    EXPECT_EQ(mbox::fromLine("taro@example.jp", t), "From taro@example.jp Thu Dec  3 00:05:07 2026");
    EXPECT_EQ(mbox::fromLine("", t), "From MAILER-DAEMON Thu Dec  3 00:05:07 2026");
    // An address with a blank or a line break would spoil the single From line, so the sender
    // falls back to MAILER-DAEMON, the same as for an empty address.
    EXPECT_EQ(mbox::fromLine("a b@example.jp", t), "From MAILER-DAEMON Thu Dec  3 00:05:07 2026");
    EXPECT_EQ(mbox::fromLine("a\nFrom x@y", t), "From MAILER-DAEMON Thu Dec  3 00:05:07 2026");
}

// Every kind of line that looks like a message start goes in quoted and comes out as it was.
TEST(Mbox, QuotingRoundTripsEveryFromLikeLine)
{
    const QByteArray body = "Subject: quoting\n\n"
                            "From here on, the text.\n"
                            ">From quoted once\n"
                            ">>From quoted twice\n"
                            "From\n"
                            ">From:not a from line\n"
                            " From indented\n"
                            "\n"
                            "From after an empty line\n"
                            "last line";
    // Epoch zero is printed as "Thu Jan  1 00:00:00 1970", which the fromLine check below relies
    // on.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // Two entries are written back to back, so the reader has to find the boundary between them.
    const QByteArray file = mbox::entry("a@b", t, body) + mbox::entry("c@d", t, "Subject: two\n\nx\n");
    // Each line starting with zero or more '>' and then "From " gains exactly one '>': "From here"
    // becomes ">From here", and ">From quoted once" becomes ">>From quoted once".
    EXPECT_TRUE(file.contains("\n>From here on"));
    EXPECT_TRUE(file.contains("\n>>From quoted once"));
    EXPECT_TRUE(file.contains("\n>>>From quoted twice"));
    EXPECT_TRUE(file.contains("\n>From after an empty line"));
    EXPECT_TRUE(file.contains("\n>From:not a from line")); // not quoted: no blank after From
    // Reading back must strip exactly one '>' from each of those lines, or the body check that
    // follows fails.
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].bytes, body + "\n"); // the message ends in a line end once written
    EXPECT_EQ(all[0].fromLine, "From a@b Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(all[1].bytes, "Subject: two\n\nx\n");
    // A message's offset is the byte position of its own From line in the file.
    EXPECT_EQ(all[1].offset, file.indexOf("From c@d"));
}

TEST(Mbox, CrLfFilesAndEmptyLinesAtTheEndOfAMessageAreKept)
{
    // In the first message, "body" is followed by three CR LF pairs before the next From line.
    const QByteArray file = "From a@b Thu Jan  1 00:00:00 1970\r\nSubject: x\r\n\r\nbody\r\n\r\n\r\n"
                            "From c@d Thu Jan  1 00:00:00 1970\r\nSubject: y\r\n\r\n>From z\r\n";
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 2u);
    // Only the last CR LF before the next From line is taken as the separator, and the other two
    // stay in the message.
    EXPECT_EQ(all[0].bytes, "Subject: x\r\n\r\nbody\r\n\r\n");
    // The quoted ">From z" comes back as "From z", and its CR LF is kept.
    EXPECT_EQ(all[1].bytes, "Subject: y\r\n\r\nFrom z\r\n");
}

TEST(Mbox, AFromLineNotAfterAnEmptyLineStaysInItsMessage)
{
    // This From line follows "line" and not an empty line, so it is read as body text.
    const QByteArray file = "From a@b Thu Jan  1 00:00:00 1970\nSubject: x\n\nline\nFrom unquoted text\n";
    const auto all = readAll(file);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bytes, "Subject: x\n\nline\nFrom unquoted text\n");
}

TEST(Mbox, FilesThatAreNoMboxAreToldApart)
{
    // Each case gives the input bytes, the expected isMbox verdict and the expected number of
    // messages.
    struct Case {
        QByteArray file;
        bool isMbox;
        size_t messages;
    } cases[] = {
        {"", false, 0},
        {"Subject: a bare message\n\nbody\n", false, 0},
        {"\n\nFrom a@b x\nSubject: a\n\nb\n", true, 1},
        {"From a@b x", true, 1}, // a From line alone: one empty message
        {"\x00\xff\x01garbage", false, 0},
    };
    for (const Case& c : cases) {
        bool isMbox = false;
        // The limit has to be passed explicitly, because isMbox is the third parameter.
        const auto all = readAll(c.file, 1 << 20, &isMbox);
        EXPECT_EQ(isMbox, c.isMbox) << c.file.toStdString();
        EXPECT_EQ(all.size(), c.messages) << c.file.toStdString();
    }
}

TEST(Mbox, AMessageOverTheLimitIsSkippedAndTheNextStillRead)
{
    // The body is 14 + 5000 + 1 = 5015 bytes, well over the limit of 1000 used below.
    const QByteArray big = "Subject: big\n\n" + QByteArray(5000, 'x') + "\n";
    const QByteArray oneLine = "Subject: one line\n\n" + QByteArray(200000, 'y'); // no line end at all
    const QDateTime t = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QByteArray file = mbox::entry("a@b", t, big) + mbox::entry("c@d", t, "Subject: small\n\nok\n")
        + mbox::entry("e@f", t, oneLine);
    // With a limit of 1000, the 19-byte small message fits, while big and oneLine do not.
    const auto all = readAll(file, 1000);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].tooLarge);
    // A skipped message carries no bytes but still reports its full size, here 5015, which lets
    // the read carry on to the next message.
    EXPECT_TRUE(all[0].bytes.isEmpty());
    EXPECT_EQ(all[0].size, big.size());
    EXPECT_FALSE(all[1].tooLarge);
    EXPECT_EQ(all[1].bytes, "Subject: small\n\nok\n");
    // This message is marked too large even though it has no line end, so the limit applies inside
    // a single line.
    EXPECT_TRUE(all[2].tooLarge);
    // Without a limit the long line comes whole, read in pieces.
    const auto whole = readAll(file, 1 << 20);
    // The limit of 1048576 is above the 200020 bytes of this message, and the writer adds the
    // final "\n" as in the round-trip test.
    EXPECT_EQ(whole[2].bytes, oneLine + "\n");
}

TEST(Maildir, FilesComeInDeliveryOrderFromNewAndCur)
{
    TempProgramDir dir;
    const QString box = dir.file(QStringLiteral("box"));
    // All three subfolders are made, which is what isMaildir checks for on the box below.
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(box + u'/' + QString::fromLatin1(sub));
    dir.write(QStringLiteral("box/cur/1700000100.M2P9.host:2,S"), "Subject: b\n\n");
    dir.write(QStringLiteral("box/new/1700000050.M1P9.host"), "Subject: a\n\n");
    // Times are compared as numbers, so 999 sorts first even though, as text, "9" would come after
    // "1".
    dir.write(QStringLiteral("box/cur/999.M1P1.host:2,"), "Subject: first\n\n"); // fewer digits, earlier
    // This file shares the second 1700000100 with the cur file, and the expected order puts the M1
    // file in new before the M2 file in cur, so the folder does not decide ties.
    dir.write(QStringLiteral("box/new/1700000100.M1P9.host"), "Subject: b0\n\n");
    dir.write(QStringLiteral("box/tmp/1600000000.M1P1.host"), "Subject: still being written\n\n");
    dir.write(QStringLiteral("box/cur/.hidden"), "x");
    dir.write(QStringLiteral("box/cur/notes"), "Subject: no time\n\n");
    QDir().mkpath(box + QStringLiteral("/cur/1500000000.folder"));
    // The link points to a regular file, and its time of 1 would sort first, yet the expected list
    // leaves it out, as it does tmp, dot files and folders.
    QFile::link(dir.file(QStringLiteral("box/cur/notes")), box + QStringLiteral("/new/1.link"));
    EXPECT_TRUE(maildir::isMaildir(box));
    // The cur folder itself has no cur, new and tmp below it, so it is not a Maildir.
    EXPECT_FALSE(maildir::isMaildir(box + QStringLiteral("/cur")));
    // Paths come back relative to the box, with their subfolder in front, and a file with no
    // leading time sorts after all the timed ones.
    EXPECT_EQ(maildir::messageFiles(box),
              (QStringList{QStringLiteral("cur/999.M1P1.host:2,"), QStringLiteral("new/1700000050.M1P9.host"),
                           QStringLiteral("new/1700000100.M1P9.host"), QStringLiteral("cur/1700000100.M2P9.host:2,S"),
                           QStringLiteral("cur/notes")}));
}
