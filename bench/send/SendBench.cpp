// Runs the compose window's bulk send ("一括送信") once, off-screen, as the user does it: an
// address book of N entries, the bulk option chosen (its question answered Yes), a subject and a
// Japanese body typed, "送信" pressed; the window closes when every message has gone.
//   send_bench PROGRAM_DIR SERVER USER PASSWORD N RECIPIENT_USER
// The entries are RECIPIENT_USER@host1.example … RECIPIENT_USER@hostN.example. Prints the number of
// error boxes (0 when every message went); exit 1 when there were any.
#include "AddressBookStore.h"
#include "AppContext.h"
#include "QtDesktop.h"
#include "WriteForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <cstdio>

namespace {

// Message boxes would wait for a person: the bulk-send question is answered Yes, anything else
// is counted as a failure.
class AnsweringDesktop : public QtDesktop {
public:
    int errors = 0;
    msgbox::Answer messageBox(QWidget*, const QString& text, const QString& title, msgbox::Buttons buttons,
                              msgbox::Icon) override
    {
        if (buttons == msgbox::Buttons::YesNo)
            return msgbox::Answer::Yes;
        ++errors;
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return msgbox::Answer::Ok;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR SERVER USER PASSWORD N RECIPIENT_USER\n", argv[0]);
        return 2;
    }
    AppState state;
    state.programDir = QString::fromLocal8Bit(argv[1]);
    state.smtpServer = QString::fromLocal8Bit(argv[2]);
    state.userId = QString::fromLocal8Bit(argv[3]);
    state.password = QString::fromLocal8Bit(argv[4]);
    state.mailAddress = QStringLiteral("sender@example.jp");
    const int n = QString::fromLocal8Bit(argv[5]).toInt();
    const QString recipient = QString::fromLocal8Bit(argv[6]);
    QDir().mkpath(state.programDir + QStringLiteral("/★MailData"));
    {
        AddressBookStore book(state.programDir);
        if (!book.open())
            return 2;
        for (int i = 1; i <= n; ++i)
            book.append(QStringLiteral("宛先%1").arg(i), QStringLiteral("%1@host%2.example").arg(recipient).arg(i));
    }

    AnsweringDesktop desktop;
    ComponentMailService mail;
    mail.initialize();
    WindowRegistry windows;
    AppContext ctx{state, desktop, mail, windows, [] {}};
    windows.add<WriteForm>([&ctx] { return new WriteForm(ctx); });
    WriteForm* form = windows.get<WriteForm>();
    form->show();
    form->Option2->click();
    form->SubjectText->setText(QStringLiteral("お知らせ"));
    form->rtfEd->setPlainText(QStringLiteral("皆様へ。\r\n送信の速さを測るための本文です。①②\r\nよろしくお願いします。"));
    form->Command1->click();
    mail.end();
    std::printf("%d\n", desktop.errors);
    return desktop.errors == 0 ? 0 : 1;
}
