#include "AddressBookStore.h"

#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kStore = QStringLiteral("★MailData/Plmdata20.data");
const QString kTmp = QStringLiteral("★MailData/PLMDATA20.TMP");

QByteArray record(const QByteArray& name, const QByteArray& address, quint16 flag = 1)
{
    QByteArray r = name.leftJustified(90, ' ') + "\r\n";
    r.append(static_cast<char>(flag & 0xFF));
    r.append(static_cast<char>(flag >> 8));
    r.append(address.leftJustified(90, ' '));
    return r;
}

TEST(AddressBookStore, RecordLayoutIsNameLineEndFlagAddress)
{
    TempProgramDir dir;
    AddressBookStore store(dir.path());
    ASSERT_TRUE(store.open());
    EXPECT_EQ(dir.read(kStore), QByteArray());
    EXPECT_EQ(store.append(QStringLiteral("日本太郎"), QStringLiteral("taro@example.jp")), 1);
    EXPECT_EQ(dir.read(kStore), record(sjis::fromUnicode(QStringLiteral("日本太郎")), "taro@example.jp"));
}

TEST(AddressBookStore, EverySpellingOfTheFolderAndFileIsOneStore)
{
    TempProgramDir dir;
    dir.write(QStringLiteral("★MAilData/plmdata20.data"), record("a", "a@example.jp"));
    AddressBookStore window(dir.path());
    EXPECT_EQ(window.path(), dir.file(QStringLiteral("★MAilData/plmdata20.data")));
    EXPECT_EQ(window.count(), 1);
    ASSERT_EQ(window.append(QStringLiteral("b"), QStringLiteral("b@example.jp")), 2);
    QList<AddressEntry> entries;
    ASSERT_TRUE(AddressBookStore(dir.path()).list(entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(TrimSpaces(entries[1].address), QStringLiteral("b@example.jp"));
}

TEST(AddressBookStore, FieldsAreCutToNinetyBytesBeforeASplitCharacter)
{
    struct Case {
        QString text;
        QByteArray stored;
    } cases[] = {
        // 50 double-byte characters: the first 45.
        {QString(50, QChar(u'あ')), sjis::fromUnicode(QString(45, QChar(u'あ')))},
        // 30 double-byte characters fit whole in 60 bytes.
        {QString(30, QChar(u'漢')), sjis::fromUnicode(QString(30, QChar(u'漢'))).leftJustified(90, ' ')},
        // One byte then double-byte characters: the 45th would straddle the end and is dropped.
        {u'a' + QString(50, QChar(u'あ')), ("a" + sjis::fromUnicode(QString(44, QChar(u'あ')))).leftJustified(90, ' ')},
        // 100 ASCII characters: the first 90.
        {QString(100, QChar(u'x')), QByteArray(90, 'x')},
        // Blanks around the text are kept as typed.
        {QStringLiteral(" a "), QByteArray(" a ").leftJustified(90, ' ')},
    };
    for (const Case& c : cases) {
        const QByteArray f = AddressBookStore::field(c.text);
        EXPECT_EQ(f.size(), 90);
        EXPECT_EQ(f, c.stored) << c.text.toStdString();
    }
}

TEST(AddressBookStore, DeletingCompactsAndLeavesNoCopy)
{
    TempProgramDir dir;
    dir.write(kStore, record("one", "1@x.jp") + record("two", "2@x.jp") + record("three", "3@x.jp"));
    AddressBookStore store(dir.path());
    ASSERT_TRUE(store.remove(2));
    EXPECT_EQ(dir.read(kStore), record("one", "1@x.jp") + record("three", "3@x.jp"));
    EXPECT_FALSE(dir.exists(kTmp));
}

// The live flag lies in the middle of the record: an address whose last two bytes are NULs
// (a record cut short and zero-filled) must not read as deleted, and a record with flag 0 must.
TEST(AddressBookStore, LiveFlagIsReadAtOffset92)
{
    TempProgramDir dir;
    QByteArray zeroTail = record("kept", "k@x.jp");
    zeroTail[182] = '\0';
    zeroTail[183] = '\0';
    dir.write(kStore, zeroTail + record("gone", "g@x.jp", 0) + record("last", "l@x.jp"));
    AddressBookStore store(dir.path());
    ASSERT_TRUE(store.compact());
    EXPECT_EQ(dir.read(kStore), zeroTail + record("last", "l@x.jp"));
}

TEST(AddressBookStore, ACompactionStoppedAtAnyStepIsPutRightAtTheNextOpen)
{
    using Step = AddressBookStore::Step;
    const QByteArray before = record("one", "1@x.jp") + record("two", "2@x.jp");
    const QByteArray after = record("two", "2@x.jp");
    for (Step stopAt : {Step::WroteNewStore, Step::ReplacedStore}) {
        TempProgramDir dir;
        dir.write(kStore, record("one", "1@x.jp", 0) + record("two", "2@x.jp"));
        AddressBookStore store(dir.path());
        EXPECT_FALSE(store.compact(nullptr, [stopAt](Step s) { return s == stopAt; }));
        ASSERT_TRUE(store.open());
        EXPECT_EQ(dir.read(kStore), after) << int(stopAt);
        EXPECT_FALSE(dir.exists(kTmp));
    }
    // The store lost after the copy was made: the copy brings it back, without the deleted entry.
    TempProgramDir dir;
    dir.write(kTmp, record("one", "1@x.jp", 0) + record("two", "2@x.jp"));
    AddressBookStore store(dir.path());
    ASSERT_TRUE(store.open());
    EXPECT_EQ(dir.read(kStore), after);
    EXPECT_FALSE(dir.exists(kTmp));
    Q_UNUSED(before);
}

TEST(AddressBookStore, ATruncatedLastRecordIsCompletedNotOverwritten)
{
    const QByteArray name = sjis::fromUnicode(QStringLiteral("ああbい"));  // 7 bytes
    const QByteArray damaged = record(name, "second@x.jp");
    struct Case {
        int keep;  // bytes of the second record left in the file
        QByteArray name;
        QByteArray address;
    } cases[] = {
        // The cut takes the trail byte of "い": the half character is dropped.
        {6, sjis::fromUnicode(QStringLiteral("ああb")), ""},
        {50, name, ""},
        {93, name, ""},
        {120, name, "second@x.jp"},
    };
    for (const Case& c : cases) {
        TempProgramDir dir;
        dir.write(kStore, record("first", "f@x.jp") + damaged.left(c.keep));
        AddressBookStore store(dir.path());
        bool repaired = false;
        ASSERT_TRUE(store.open(nullptr, &repaired));
        EXPECT_TRUE(repaired);
        ASSERT_EQ(store.append(QStringLiteral("third"), QStringLiteral("t@x.jp")), 3) << c.keep;
        EXPECT_EQ(dir.read(kStore), record("first", "f@x.jp") + record(c.name, c.address) + record("third", "t@x.jp"))
            << c.keep;
        // The same when the store was cut short after it was opened: the append completes it.
        dir.write(kStore, record("first", "f@x.jp") + damaged.left(c.keep));
        ASSERT_EQ(store.append(QStringLiteral("third"), QStringLiteral("t@x.jp")), 3) << c.keep;
        EXPECT_EQ(dir.read(kStore), record("first", "f@x.jp") + record(c.name, c.address) + record("third", "t@x.jp"))
            << c.keep;
    }
}

} // namespace
