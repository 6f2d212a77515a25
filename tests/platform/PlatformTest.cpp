#include "HelpBox.h"
#include "QtDesktop.h"
#include "TwipsGeometry.h"
#include "BlockingCall.h"
#include "BusyGuard.h"
#include "TerminationSignal.h"
#include "WindowRegistry.h"

#include <QCloseEvent>
#include <QSemaphore>
#include <csignal>
#include <QTimer>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class CountingWindow : public QWidget {
public:
    static inline int loads = 0;
    QLineEdit* field = new QLineEdit(this);
    void Form_Load()
    {
        ++loads;
        field->setText(QStringLiteral("loaded"));
    }
};

TEST(WindowRegistry, OneWindowAtATimeFreshAfterClosing)
{
    WindowRegistry windows;
    CountingWindow::loads = 0;
    windows.add<CountingWindow>([] { return new CountingWindow; });
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);

    CountingWindow* first = windows.get<CountingWindow>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CountingWindow::loads, 1);
    EXPECT_EQ(windows.get<CountingWindow>(), first);
    EXPECT_EQ(CountingWindow::loads, 1);
    // Another window may fill a field before showing it; the fill stays.
    first->field->setText(QStringLiteral("filled"));
    EXPECT_EQ(windows.get<CountingWindow>()->field->text(), QStringLiteral("filled"));

    QPointer<CountingWindow> watch(first);
    first->show();
    first->close(); // closing unloads it at once and destroys it
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    CountingWindow* second = windows.get<CountingWindow>();
    EXPECT_EQ(CountingWindow::loads, 2);
    EXPECT_EQ(second->field->text(), QStringLiteral("loaded"));

    QPointer<CountingWindow> watchSecond(second);
    windows.unloadAll();
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);
    EXPECT_FALSE(watchSecond.isNull()); // not destroyed under a handler that may still run
    EXPECT_TRUE(watchSecond->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchSecond.isNull());
}

// While a receive or a send runs, a close of any window, the main window included, is held and
// carried out once the work is over; nothing is dropped and nothing is destroyed meanwhile.
TEST(WindowRegistry, ClosesWaitForTheBusyWorkToEnd)
{
    WindowRegistry windows;
    windows.add<CountingWindow>([] { return new CountingWindow; });
    int mainCloses = 0;
    // Counts the closes that reach the window's own closing step (the registry lets a close
    // through to it, or holds it).
    struct CountingMain : QWidget {
        int* n;
        explicit CountingMain(int* count) : n(count) {}
        void closeEvent(QCloseEvent* e) override
        {
            ++*n;
            QWidget::closeEvent(e);
        }
    } mainWindow(&mainCloses);
    windows.adopt(&mainWindow);
    mainWindow.show();
    QPointer<CountingWindow> other = windows.get<CountingWindow>();
    other->show();

    {
        const BusyGuard outer;
        {
            const BusyGuard inner; // a message box inside the work
            EXPECT_FALSE(mainWindow.close());
            EXPECT_FALSE(other->close());
            EXPECT_FALSE(mainWindow.close()); // asked twice, carried out once
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(mainWindow.isVisible());
        ASSERT_FALSE(other.isNull());
        EXPECT_TRUE(other->isVisible());
        EXPECT_EQ(windows.existing<CountingWindow>(), other.data());
        EXPECT_EQ(mainCloses, 0);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(mainCloses, 1);
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);
}

// The work a guard covers may itself show a dialog (a message box, a file dialog): the dialog
// closes as usual, while the windows behind it wait.
TEST(BusyGuard, DialogsCloseWhileWindowsWait)
{
    QWidget window;
    QDialog dialog;
    window.show();
    dialog.show();
    {
        const BusyGuard busy;
        EXPECT_TRUE(BusyGuard::active());
        EXPECT_TRUE(dialog.close());
        EXPECT_FALSE(window.close());
    }
    EXPECT_FALSE(BusyGuard::active());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// A window may refuse its close (it asked the user, who chose to go back): it stays the
// registered window, filled as it was, instead of a second one being made beside it.
TEST(WindowRegistry, AWindowThatRefusesItsCloseStays)
{
    struct Refusing : CountingWindow {
        bool refuse = true;
        void closeEvent(QCloseEvent* e) override { refuse ? e->ignore() : e->accept(); }
    };
    WindowRegistry windows;
    windows.add<Refusing>([] { return new Refusing; });
    Refusing* w = windows.get<Refusing>();
    w->field->setText(QStringLiteral("書きかけ"));
    w->show();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(windows.existing<Refusing>(), w);
    EXPECT_EQ(windows.get<Refusing>(), w);
    EXPECT_EQ(w->field->text(), QStringLiteral("書きかけ"));
    w->refuse = false;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(windows.existing<Refusing>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A close that arrives while a blocking call runs (the window manager's, or one a SIGTERM asks
// for) is held back during the call and asked for again afterwards, not dropped.
TEST(BlockingCall, HeldCloseIsAskedForAgainAfterTheCall)
{
    QWidget window;
    window.show();
    QSemaphore started;
    QSemaphore release;
    QTimer::singleShot(0, &window, [&] {
        started.acquire();
        EXPECT_FALSE(window.close()); // held back: the call is still running
        release.release();
    });
    const int r = blockingCall([&] {
        started.release();
        release.acquire();
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_TRUE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// SIGTERM closes the window the ordinary way; one that comes while the program is busy is
// honoured when the work ends, and the handling stays armed for a later signal.
TEST(TerminationSignal, ClosesTheWindowAfterBusyWorkAndStaysArmed)
{
    WindowRegistry windows;
    QWidget window;
    windows.adopt(&window);
    ASSERT_TRUE(terminationsignal::closeOnSignal(&window));
    auto deliver = [] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents();
        }
    };

    window.show();
    {
        const BusyGuard busy;
        ASSERT_EQ(::raise(SIGTERM), 0);
        deliver();
        EXPECT_TRUE(window.isVisible());
    }
    deliver();
    EXPECT_FALSE(window.isVisible());

    window.show();
    ASSERT_EQ(::raise(SIGTERM), 0);
    deliver();
    EXPECT_FALSE(window.isVisible());
}

TEST(TwipsGeometry, KeepsExactTwipsAndFollowsLaterMoves)
{
    QWidget parent;
    QWidget child(&parent);
    twipsgeometry::place(&child, 120, -4000, 1815, 375);
    EXPECT_EQ(child.geometry(), QRect(8, -267, 121, 25));
    EXPECT_EQ(twipsgeometry::rect(&child), (twips::Rect{120, -4000, 1815, 375}));
    // A move made in pixels (as a drag does) is read back from the pixels.
    child.move(200, 100);
    EXPECT_EQ(twipsgeometry::rect(&child), (twips::Rect{3000, 1500, 1815, 375}));
    twipsgeometry::setClientSize(&parent, 10245, 8925);
    EXPECT_EQ(parent.size(), QSize(683, 595));
    EXPECT_EQ(twipsgeometry::clientSize(&parent).width, 10245);
}

TEST(HelpBox, PlacementFollowsTheDescriptionSwitch)
{
    const struct {
        HelpSwitch value;
        int top;
    } cases[] = {{HelpSwitch::On, 3600}, {HelpSwitch::Off, -4000}, {HelpSwitch::Undecided, 1234}};
    for (const auto& c : cases)
        EXPECT_EQ(helpbox::placedTop(c.value, 3600, 1234), c.top) << int(c.value);
}

// A real message box runs an event loop inside the handler that shows it; a window closed
// meanwhile (here the main window) closes only once the box is answered.
TEST(QtDesktop, NoWindowClosesWhileAMessageBoxIsOpen)
{
    WindowRegistry windows;
    QtDesktop desktop;
    QWidget mainWindow;
    windows.adopt(&mainWindow);
    mainWindow.show();
    bool shownWhileOpen = false;
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(mainWindow.close());
        QCoreApplication::processEvents();
        shownWhileOpen = mainWindow.isVisible();
        static_cast<QDialog*>(box)->accept();
    });
    Desktop& boxes = desktop;
    EXPECT_EQ(boxes.messageBox(&mainWindow, QStringLiteral("確認して下さい。")), msgbox::Answer::Ok);
    EXPECT_TRUE(shownWhileOpen);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mainWindow.isVisible());
}

TEST(QtDesktop, ClipboardAsPlainText)
{
    QtDesktop desktop;
    desktop.setClipboardText(QStringLiteral("本文①"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("本文①"));
    desktop.clearClipboard();
    EXPECT_EQ(desktop.clipboardText(), QString());
}

} // namespace

#include "ListHeaderView.h"

#include <QTest>
#include <QTreeWidget>

namespace {

TEST(ListHeaderView, DrawsWhiteCaptionsOnBlueWithASoftEdge)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("Date")});
    list.header()->resizeSection(0, 120);
    list.resize(400, 200);
    ListHeaderView* header = ListHeaderView::install(&list);
    EXPECT_EQ(list.header(), header);
    EXPECT_EQ(header->sectionSize(0), 120); // sizes kept
    list.show();
    header->resize(400, header->sizeHint().height());

    auto pixels = [&] { return header->grab().toImage(); };
    QImage img = pixels();
    const int h = img.height();
    // Fill colour away from caption and edges, at the far right of the first item.
    EXPECT_EQ(QColor(img.pixel(110, h / 2)), ListHeaderView::kFill);
    // White caption pixels (anti-aliased: near white) within the first item, none before the
    // five-pixel indent.
    int white = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 1; y < h - 1; ++y)
            if (QColor(img.pixel(x, y)).lightness() > 200) {
                ++white;
                EXPECT_GE(x, 5);
            }
    EXPECT_GT(white, 10);
    // The raised edge: light top line, dark bottom line.
    EXPECT_GT(QColor(img.pixel(60, 0)).lightness(), ListHeaderView::kFill.lightness());
    EXPECT_LT(QColor(img.pixel(60, h - 1)).lightness(), ListHeaderView::kFill.lightness());

    // Held down: the edge goes flat (no light top line).
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, h / 2));
    img = pixels();
    EXPECT_LE(QColor(img.pixel(60, 0)).lightness(), ListHeaderView::kFill.lightness());
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, h / 2));

    // Removed: the usual drawing, no blue field.
    ListHeaderView::remove(&list);
    img = pixels();
    EXPECT_NE(QColor(img.pixel(110, h / 2)), ListHeaderView::kFill);
}

TEST(ListHeaderView, LongCaptionsAreCutToTheItemBuffer)
{
    EXPECT_EQ(ListHeaderView::itemText(QString(300, u'x')), QString(254, u'x'));
    EXPECT_EQ(ListHeaderView::itemText(QString(200, u'あ')), QString(127, u'あ'));
    EXPECT_EQ(ListHeaderView::itemText(QStringLiteral("件名")), QStringLiteral("件名"));
}

} // namespace
