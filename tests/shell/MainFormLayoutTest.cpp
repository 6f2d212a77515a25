// Dragging the main window's frames, the page area and the "Load" button, and the layout
// kept in Form.ini. Mouse events go where the window system sends them during a drag: to the
// pressed control, in its own coordinates.
#include "AppFixture.h"
#include "PageView.h"
#include "TwipsGeometry.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScreen>
#include <QTest>

namespace {

const QString kForm = QStringLiteral("★MailData/Form.ini");

twips::Rect at(const QWidget* w)
{
    return twipsgeometry::rect(w);
}

// A mouse event for `target`, at a point given in twips in the coordinates of `from`.
void mouse(QWidget* target, QEvent::Type type, const QWidget* from, QPointF twipsPoint, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    const QPointF inFrom = twipsPoint / twips::kPerPixel96;
    const QPointF local = from == target ? inFrom : target->mapFrom(from, inFrom);
    QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Press at `pressAt` (twips, inside `control`), move, and let go at `dropAt` (twips, in the
// window's coordinates).
void drag(MainForm* form, QWidget* control, QPointF pressAt, QPointF dropAt, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(control, QEvent::MouseButtonPress, control, pressAt, button, button);
    mouse(control, QEvent::MouseMove, form, (pressAt + dropAt) / 2, Qt::NoButton, button);
    mouse(control, QEvent::MouseMove, form, dropAt, Qt::NoButton, button);
    mouse(control, QEvent::MouseButtonRelease, form, dropAt, button, Qt::NoButton);
}

using MainFormLayoutTest = AppFixture;

TEST_F(MainFormLayoutTest, FrameGoesWhereItIsDroppedAndStaysThereAfterARestart)
{
    auto form = startMainForm();
    twipsgeometry::move(form->Frame9, 4800, 4900); // leave the spot at 3000, 2000 empty
    QRubberBand* outline = form->findChild<QRubberBand*>(QStringLiteral("DragOutline"));
    ASSERT_NE(outline, nullptr);

    mouse(form->Frame4, QEvent::MouseButtonPress, form->Frame4, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(!outline->isHidden());
    EXPECT_EQ(outline->size(), form->Frame4->size());
    // The outline follows the mouse, held by the point where the frame was taken.
    mouse(form->Frame4, QEvent::MouseMove, form.get(), {1600, 1600}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(outline->pos(), QPoint(twips::toPixels(1500), twips::toPixels(1500)));
    EXPECT_EQ(at(form->Frame4), (twips::Rect{0, 120, 2055, 735})); // not moved yet
    mouse(form->Frame4, QEvent::MouseMove, form.get(), {3000, 2000}, Qt::NoButton, Qt::LeftButton);
    mouse(form->Frame4, QEvent::MouseButtonRelease, form.get(), {3000, 2000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(!outline->isHidden());
    EXPECT_EQ(at(form->Frame4), (twips::Rect{2900, 1900, 2055, 735}));

    // A drag whose release never came (the window lost the mouse) does not stop the next one.
    mouse(form->Frame5, QEvent::MouseButtonPress, form->Frame5, {60, 60}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_FALSE(outline->isHidden());
    mouse(form->Frame5, QEvent::MouseButtonPress, form->Frame5, {60, 60}, Qt::LeftButton, Qt::LeftButton);
    mouse(form->Frame5, QEvent::MouseButtonRelease, form.get(), {2160, 4560}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(outline->isHidden());
    EXPECT_EQ(at(form->Frame5), (twips::Rect{2100, 4500, 2055, 735}));

    // Any mouse button picks a frame up; a small move over its own old place moves it too.
    drag(form.get(), form->Frame8, {60, 60}, {4060, 3060}, Qt::RightButton);
    EXPECT_EQ(at(form->Frame8), (twips::Rect{4000, 3000, 2055, 735}));
    drag(form.get(), form->Frame8, {60, 60}, {4090, 3075});
    EXPECT_EQ(at(form->Frame8), (twips::Rect{4030, 3015, 2055, 735}));

    form->close();
    auto again = startMainForm();
    EXPECT_EQ(at(again->Frame4), (twips::Rect{2900, 1900, 2055, 735}));
    EXPECT_EQ(at(again->Frame8), (twips::Rect{4030, 3015, 2055, 735}));
}

TEST_F(MainFormLayoutTest, DroppingOverAnotherControlOrOutsideMovesNothing)
{
    auto form = startMainForm();
    const twips::Rect frame4 = at(form->Frame4), frame6 = at(form->Frame6);
    const QPointF grip{100, 100};
    // Over another frame, over the button inside it, over the page area, beyond the window.
    for (QPointF dropAt : {QPointF(8000, 300), QPointF(8200, 500), QPointF(4000, 2000), QPointF(20000, 2000),
                           QPointF(-500, 300)}) {
        drag(form.get(), form->Frame4, grip, dropAt);
        EXPECT_EQ(at(form->Frame4), frame4) << dropAt.x() << "," << dropAt.y();
        EXPECT_EQ(at(form->Frame6), frame6);
    }
    // A press on a control inside a frame does not pick the frame up: the button is clicked.
    int clicks = 0;
    QObject::connect(form->Command4, &QPushButton::pressed, [&] { ++clicks; });
    mouse(form->Command4, QEvent::MouseButtonPress, form->Command4, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(form->findChild<QRubberBand*>(QStringLiteral("DragOutline"))->isHidden());
    mouse(form->Command4, QEvent::MouseButtonRelease, form->Command4, {5000, 5000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at(form->Frame6), frame6);
    // The words beside "Check2" belong to it, not to the frame's surface.
    const twips::Rect frame1 = at(form->Frame1);
    const QPoint onLabel = form->Label3->geometry().center();
    mouse(form->Frame1, QEvent::MouseButtonPress, form->Frame1, QPointF(onLabel) * 15, Qt::LeftButton, Qt::LeftButton);
    mouse(form->Frame1, QEvent::MouseButtonRelease, form.get(), {3000, 2000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(at(form->Frame1), frame1);
    // The work frame does not move at all.
    drag(form.get(), form->Frame3, {60, 60}, {3000, 6500});
    EXPECT_EQ(at(form->Frame3).left, 5880);
}

TEST_F(MainFormLayoutTest, LoadButtonAndPageAreaMoveInsideTheirFramesAndAreNotRemembered)
{
    auto form = startMainForm();
    form->Option2->setChecked(true);
    // A press that moves drags the button and loads nothing.
    const QPointF frame11(600, 5760);
    drag(form.get(), form->Command8, {150, 150}, frame11 + QPointF(1500, 100));
    EXPECT_EQ(at(form->Command8), (twips::Rect{1350, 0, 975, 330})); // kept whole inside its frame
    EXPECT_FALSE(form->pageView()->url().isValid());
    // A plain click (press and release in place) still loads the chosen page.
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hana.htm"))));
    EXPECT_FALSE(form->pageView()->hasView()); // the window has not been painted yet
    // Dropped outside its own frame it stays.
    drag(form.get(), form->Command8, {150, 150}, {3000, 2000});
    EXPECT_EQ(at(form->Command8), (twips::Rect{1350, 0, 975, 330}));

    const QPointF frame9(2160, 240);
    drag(form.get(), form->Picture2, {300, 300}, frame9 + QPointF(1000, 600));
    EXPECT_EQ(at(form->Picture2), (twips::Rect{240, 300, 4935, 3375}));

    form->close();
    EXPECT_FALSE(dir.read(kForm).contains("NUMBERF3"));
    auto again = startMainForm();
    EXPECT_EQ(at(again->Command8), (twips::Rect{3120, 210, 975, 330}));
    EXPECT_EQ(at(again->Picture2), (twips::Rect{120, 240, 4935, 3375}));
}

TEST_F(MainFormLayoutTest, FramesOutsideTheWindowAreShownButTheirStoredPlaceIsKept)
{
    dir.write(kForm, "[EXEINI]\r\nNUMBERW=2000000000\r\nNUMBERH=6000\r\n"
                     "NUMBERF4L=-2147483648\r\nNUMBERF4T=100\r\nNUMBERF6L=40000\r\nNUMBERF6T=40000\r\n"
                     "NUMBERF7L=-3000\r\nNUMBERF7T=-900\r\nNUMBERF2L=9000\r\nNUMBERF2T=5500\r\n"
                     "NUMBERF9L=6000\r\nNUMBERF9T=3000\r\n");
    auto form = startMainForm();
    // The window is no larger than the desktop.
    const int deskWidth = twips::fromPixels(form->screen()->availableGeometry().width());
    const twips::Rect client = twipsgeometry::clientSize(form.get());
    EXPECT_EQ(client.width, deskWidth);
    EXPECT_EQ(client.height, 6000);
    // Wholly outside: brought to the nearest place in view.
    EXPECT_EQ(at(form->Frame4), (twips::Rect{0, 100, 2055, 735}));
    EXPECT_EQ(at(form->Frame6), (twips::Rect{deskWidth - 2055, 6000 - 735, 2055, 735}));
    EXPECT_EQ(at(form->Frame7), (twips::Rect{0, 0, 2055, 735}));
    // Partly outside: kept where it is.
    EXPECT_EQ(at(form->Frame2), (twips::Rect{9000, 5500, 2055, 1455}));
    for (QGroupBox* f : form->layoutFrames()) {
        const QRect r = f->geometry();
        EXPECT_TRUE(r.intersects(form->rect())) << f->objectName().toStdString();
    }

    // Moved by the user, a frame's new place counts; left alone, its stored place is written back.
    drag(form.get(), form->Frame7, {60, 60}, {3060, 3060});
    form->close();
    const QByteArray saved = dir.read(kForm);
    EXPECT_TRUE(saved.contains("NUMBERF4L=-2147483648\r\nNUMBERF4T=100\r\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("NUMBERF6L=40000\r\nNUMBERF6T=40000\r\n"));
    EXPECT_TRUE(saved.contains("NUMBERF7L=3000\r\nNUMBERF7T=3000\r\n"));
    EXPECT_TRUE(saved.contains("NUMBERF2L=9000\r\nNUMBERF2T=5500\r\n"));
    EXPECT_TRUE(saved.contains(QByteArray("NUMBERW=") + QByteArray::number(deskWidth) + "\r\n"));
}

TEST_F(MainFormLayoutTest, RememberedPageIsAskedForAtStartUpAndShownOnlyAfterThePaint)
{
    dir.write(QStringLiteral("★MailData/FLASH.ini"), "[EXEINI]\r\nNUMBER=3\r\n");
    auto form = startMainForm();
    EXPECT_TRUE(form->Option3->isChecked());
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hotarugari.htm"))));
    EXPECT_FALSE(form->pageView()->hasView());
    // "Load" with no page chosen does nothing.
    form->Option3->setAutoExclusive(false);
    form->Option3->setChecked(false);
    form->Command8_Click();
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hotarugari.htm"))));
    EXPECT_TRUE(desktop.boxes.empty());
}

} // namespace
