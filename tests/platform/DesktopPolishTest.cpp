// How windows and Qt's own dialogs meet the user: windows open on the screen near the window
// they were opened from (or where the user left them), Qt's dialogs speak Japanese, the save
// dialog proposes a name and adds the text file's extension, and a desktop without a browser
// is known as such.
#include "QtDesktop.h"
#include "QtTranslations.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, NearTheOpenerAndWhollyOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QRect second(1280, 0, 1024, 768);
    const struct {
        QRect opener;
        QSize frame;
        QRect screen;
        QPoint at;
    } cases[] = {
        // Smaller than its opener: over the opener's middle.
        {{100, 100, 400, 300}, {200, 100}, screen, {199, 199}},
        // Larger: a little below and right of the opener's corner.
        {{100, 100, 200, 200}, {300, 300}, screen, {140, 140}},
        // Near the screen's right and bottom edges: pulled in so that all of it shows.
        {{600, 450, 300, 200}, {400, 300}, screen, {400, 300}},
        // The opener partly above and left of the screen: not beyond the top-left corner.
        {{-300, -200, 350, 250}, {400, 300}, screen, {0, 0}},
        // Larger than the screen: its top-left corner at the screen's.
        {{0, 0, 100, 100}, {900, 700}, screen, {0, 0}},
        // On a second screen, inside that one.
        {{2200, 700, 200, 100}, {300, 200}, second, {2004, 568}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowplacement::nearOpener(c.opener, c.frame, c.screen), c.at)
            << c.opener.x() << "," << c.opener.y() << " " << c.frame.width() << "x" << c.frame.height();
    EXPECT_EQ(windowplacement::keptOnScreen({50, 60}, {100, 100}, screen), QPoint(50, 60));
    EXPECT_EQ(windowplacement::keptOnScreen({5000, -40}, {100, 100}, screen), QPoint(700, 0));
}

class PlacedWindow : public QWidget {
public:
    PlacedWindow() { setObjectName(QStringLiteral("PlacedWindow")); }
    void Form_Load() {}
};

// A window of the registry opens near the main window, on the (small, 800 x 600) screen even
// when the main window stands at its edge; moved by the user, it opens there again next time,
// but never off the screen.
TEST(WindowPlacement, RegistryWindowsOpenOnTheScreenAndWhereTheyWereLeft)
{
    windowplacement::forgetMovedWindows();
    WindowRegistry windows;
    windows.add<PlacedWindow>([] { return new PlacedWindow; });
    QWidget mainWindow;
    windows.adopt(&mainWindow);
    const QRect available = mainWindow.screen()->availableGeometry();
    mainWindow.setGeometry(available.right() - 150, available.bottom() - 100, 300, 200);
    mainWindow.show();
    QApplication::processEvents();

    PlacedWindow* w = windows.get<PlacedWindow>();
    w->resize(400, 300);
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    EXPECT_LT((w->frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 450);

    // Closed where the user left it, and opened again.
    const auto reopenFrom = [&](const QPoint& left) {
        w->move(left);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w = windows.get<PlacedWindow>();
        w->resize(400, 300);
        w->show();
        QApplication::processEvents();
    };
    // The user moves it and closes it: it opens where it was left.
    reopenFrom(available.topLeft() + QPoint(30, 40));
    EXPECT_EQ(w->pos(), available.topLeft() + QPoint(30, 40));
    // Left partly off the screen: it comes back whole.
    reopenFrom(QPoint(available.right() - 50, available.top() + 10));
    EXPECT_TRUE(available.contains(w->frameGeometry()));
    EXPECT_EQ(w->frameGeometry().right(), available.right());
    windows.unloadAll();
}

// Qt's own dialogs (file, print, the standard buttons) in Japanese.
TEST(QtTranslations, QtsDialogsSpeakJapanese)
{
    ASSERT_TRUE(qttranslations::installJapanese(*qApp)) << "qt6-translations-l10n is not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("キャンセル")))
        << buttons.button(QDialogButtonBox::Cancel)->text().toStdString();
    EXPECT_NE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("&Open"));

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        texts << b->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(u',').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("キャンセル")).size() == 1) << texts.join(u',').toStdString();
}

// The save dialog starts with the proposed file, and a name typed without an extension gets
// the text file's ".txt".
TEST(QtDesktop, SaveDialogProposesTheNameAndAddsTheExtension)
{
    QTemporaryDir folder;
    QtDesktop desktop;
    QStringList proposed;
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles();
        // The user types a name without an extension.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("memo"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = desktop.saveFileName(nullptr, QString(), folder.filePath(QStringLiteral("件名.txt")),
                                                QStringLiteral("テキストファイル (*.txt);;すべてのファイル (*)"));
    EXPECT_EQ(proposed, QStringList{folder.filePath(QStringLiteral("件名.txt"))});
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("memo.txt")));
}

// Without a browser on the desktop, opening the home page says so instead of starting an
// opener that quietly fails.
TEST(QtDesktop, KnowsWhenThereIsNoBrowser)
{
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    EXPECT_FALSE(QtDesktop::browserInstalled());
    QtDesktop desktop;
    EXPECT_FALSE(desktop.openInBrowser(QUrl::fromLocalFile(empty.filePath(QStringLiteral("index.html")))));
    qputenv("BROWSER", "some-browser");
    EXPECT_TRUE(QtDesktop::browserInstalled());
    qputenv("PATH", path);
    if (browser.isNull())
        qunsetenv("BROWSER");
    else
        qputenv("BROWSER", browser);
}

} // namespace
