// Attachments sent end to end: chosen in the windows, sent to the local SMTP server, and read
// back from the maildir with Python's email package, an independent parser.
#include "AppFixture.h"

#include "DraftsStore.h"
#include "SmtpTestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>

namespace {

class AttachmentSending : public AppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.load());
        ASSERT_EQ(mail.initialize(), 0);
        server.configure(state);
        user = SmtpTestServer::userForTest();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The attachments of each delivered message, as Python's email package reads them.
    QList<QJsonArray> delivered()
    {
        QList<QJsonArray> out;
        for (const char* sub : {"new", "cur"}) {
            QDir d(server.mailRoot + u'/' + user + u'/' + QLatin1String(sub));
            for (const QString& f : d.entryList(QDir::Files)) {
                QProcess p;
                p.start(QStringLiteral("python3"),
                        {QStringLiteral(KOSEI_SOURCE_DIR "/tests/compose/read_attachments.py"), d.filePath(f)});
                EXPECT_TRUE(p.waitForFinished(60000));
                EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
                out.append(QJsonDocument::fromJson(p.readAllStandardOutput()).array());
            }
        }
        return out;
    }
    static QString sha256(const QByteArray& b)
    {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    }
    SmtpTestServer server;
    QString user;
};

TEST_F(AttachmentSending, TwoFilesArriveByteIdenticalWithTheirNamesInBothForms)
{
    const QByteArray text = QStringLiteral("お見積もりを添付いたします。\r\n").toUtf8();
    QByteArray binary("\x89PNG\r\n\x1a\n", 8);
    binary.resize(3 * 1024 * 1024 + 17);
    QRandomGenerator rng(42);
    for (qsizetype i = 8; i < binary.size(); ++i)
        binary[i] = static_cast<char>(rng.bounded(256));
    // The first file lies in a folder whose name ends in a comma, beside a file named as the
    // folder without it: "資料,/見積書①.txt" must go, not "資料".
    const QString a = file(QStringLiteral("資料,/見積書①.txt"), text);
    file(QStringLiteral("資料"), "not this one");
    const QString b = file(QStringLiteral("photo.png"), binary);

    WriteForm* f = windows.get<WriteForm>();
    f->show();
    f->ToText->setText(user + QStringLiteral("@example.jp"));
    f->SubjectText->setText(QStringLiteral("見積書の送付"));
    f->rtfEd->setPlainText(QStringLiteral("よろしくお願いいたします。"));
    desktop.fileNames = {a, b};
    QTest::mouseClick(f->AttachCommand, Qt::LeftButton);
    QTest::mouseClick(f->Command9, Qt::LeftButton);
    ASSERT_EQ(f->AttachText->text(), a + u',' + b);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_TRUE(desktop.boxes.empty()) << desktop.boxes.front().text.toStdString();

    const QList<QJsonArray> mails = delivered();
    ASSERT_EQ(mails.size(), 1);
    ASSERT_EQ(mails[0].size(), 2);
    const QJsonObject first = mails[0][0].toObject(), second = mails[0][1].toObject();
    EXPECT_EQ(first[QStringLiteral("filename")].toString(), QStringLiteral("見積書①.txt"));
    EXPECT_EQ(first[QStringLiteral("name")].toString(), QStringLiteral("見積書①.txt"));
    EXPECT_TRUE(first[QStringLiteral("filename_rfc2231")].toBool());
    EXPECT_EQ(first[QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(first[QStringLiteral("transfer")].toString(), QStringLiteral("base64"));
    EXPECT_EQ(first[QStringLiteral("sha256")].toString(), sha256(text));
    EXPECT_EQ(second[QStringLiteral("filename")].toString(), QStringLiteral("photo.png"));
    EXPECT_EQ(second[QStringLiteral("name")].toString(), QStringLiteral("photo.png"));
    EXPECT_EQ(second[QStringLiteral("type")].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(second[QStringLiteral("sha256")].toString(), sha256(binary));
    EXPECT_EQ(second[QStringLiteral("size")].toInt(), binary.size());
}

TEST_F(AttachmentSending, AFileGoneBeforeSendingIsNamedNothingIsSentAndTheReplyIsKept)
{
    const QString gone = file(QStringLiteral("消える.pdf"), "%PDF-1.4\n");
    BackForm* f = windows.get<BackForm>();
    f->show();
    f->ToText->setText(user + QStringLiteral("@example.jp"));
    f->SubjectText->setText(QStringLiteral("Re:  資料"));
    f->BodyText->setPlainText(QStringLiteral("資料をお送りします。"));
    desktop.fileNames = {gone};
    QTest::mouseClick(f->AttachCommand, Qt::LeftButton);
    ASSERT_EQ(f->AttachText->text(), gone);
    ASSERT_TRUE(QFile::remove(gone));
    QTest::mouseClick(f->Command2, Qt::LeftButton);

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("送信エラー"));
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("添付ファイル「%1」が見つからないため").arg(gone)))
        << desktop.boxes[0].text.toStdString();
    EXPECT_TRUE(delivered().isEmpty());
    DraftsStore drafts(dir.path());
    EXPECT_EQ(drafts.count(), 1);
}

} // namespace
