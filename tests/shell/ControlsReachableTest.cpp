// Every control of every window, as the user meets it: visible, inside the window and clickable
// at its centre (no other control lies over that point), at the designed size and after the
// window was made larger, with its panels shown as well as hidden. Controls that the design
// puts out of sight or under another are named where they are allowed.
#include "AppFixture.h"

#include "TwipsGeometry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <functional>

namespace {

bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w);
}

QString nameOf(const QWidget* w)
{
    return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
             : QStringLiteral("(nothing)");
}

// The problems of one window as it stands: each enabled, visible control that is outside the
// window or whose centre another control covers. `outside` names the controls the design
// places out of the window's sight.
QStringList problems(QWidget* window, const QStringList& outside = {})
{
    QStringList found;
    const QRect inside = window->rect();
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!isControl(c) || !c->isVisibleTo(window) || !c->isEnabled() || c->isWindow() || c->rect().isEmpty())
            continue;
        // The parts of a control (a combo box's text field, the scroll bars of a list) are
        // the control's own business.
        bool part = false;
        for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || isControl(p);
        if (part)
            continue;
        const QPoint centre = c->mapTo(window, c->rect().center());
        if (!inside.contains(centre)) {
            if (!outside.contains(c->objectName()))
                found << QStringLiteral("%1 lies outside the window").arg(nameOf(c));
            continue;
        }
        QWidget* hit = window->childAt(centre);
        if (hit != c && !c->isAncestorOf(hit))
            found << QStringLiteral("%1 is covered by %2").arg(nameOf(c), nameOf(hit));
    }
    return found;
}

std::string joined(const QStringList& list)
{
    return list.join(QStringLiteral("; ")).toStdString();
}

class ControlsReachable : public AppFixture {
protected:
    // Checks the window at its designed size, then larger, then again after `change` (a panel
    // shown), each time after the window has laid itself out.
    void check(QWidget* window, const char* what, const QStringList& outside = {})
    {
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(problems(window, outside).isEmpty()) << what << " designed: " << joined(problems(window, outside));
        const QSize designed = window->size();
        window->resize(designed.width() * 3 / 2, designed.height() * 5 / 4);
        QApplication::processEvents();
        EXPECT_TRUE(problems(window, outside).isEmpty()) << what << " larger: " << joined(problems(window, outside));
        window->resize(designed);
        QApplication::processEvents();
        EXPECT_TRUE(problems(window, outside).isEmpty()) << what << " back: " << joined(problems(window, outside));
    }
};

TEST_F(ControlsReachable, MainWindow)
{
    auto form = startMainForm();
    check(form.get(), "MainForm");
}

TEST_F(ControlsReachable, SettingsWindows)
{
    check(windows.get<SetForm>(), "SetForm");
    check(windows.get<IdPassForm>(), "IdPassForm");
    check(windows.get<OptionForm>(), "OptionForm");
}

TEST_F(ControlsReachable, ViewerAddressBookAndFacePicker)
{
    check(windows.get<TyakuForm>(), "TyakuForm");
    check(windows.get<FriendForm>(), "FriendForm");
    check(windows.get<KaoForm>(), "KaoForm");
}

// The reply window with its drafts panel shown and with the attachment names shown: every
// button of every panel stays reachable. Its input-method option lies outside by design.
TEST_F(ControlsReachable, ReplyWindowWithItsPanels)
{
    const QStringList outside{QStringLiteral("Check1")};
    BackForm* b = windows.get<BackForm>();
    check(b, "BackForm", outside);
    QTest::mouseClick(b->Command17, Qt::LeftButton);
    ASSERT_FALSE(b->Picture7->isHidden());
    check(b, "BackForm with the drafts panel", outside);
    b->Command9->setEnabled(true);
    b->List2->addItems({QStringLiteral("一.txt"), QStringLiteral("二.txt")});
    b->List2->show();
    check(b, "BackForm with drafts and attachment names", outside);
    b->Picture7->hide();
    check(b, "BackForm with attachment names", outside);
}

// The compose window, small and widened to its address pane, with the drafts panel shown.
// The small window leaves the address pane and the strip below its lower edge out of sight.
TEST_F(ControlsReachable, ComposeWindowWithItsPanels)
{
    WriteForm* w = windows.get<WriteForm>();
    QStringList outside;
    for (QWidget* c : w->Picture1->findChildren<QWidget*>())
        outside << c->objectName();
    outside << QStringLiteral("Command2") << QStringLiteral("Text4");
    check(w, "WriteForm", outside);
    QTest::mouseClick(w->Command17, Qt::LeftButton);
    ASSERT_FALSE(w->Picture7->isHidden());
    check(w, "WriteForm with the drafts panel", outside);
    QTest::mouseClick(w->Command14, Qt::LeftButton);  // call up: the window widens to the list
    check(w, "WriteForm widened", {QStringLiteral("Command2"), QStringLiteral("Text4")});
}

// The check itself finds a covered control and one outside the window.
TEST_F(ControlsReachable, TheCheckFindsCoveredAndOutOfSightControls)
{
    QWidget window;
    window.resize(200, 100);
    auto* under = new QPushButton(QStringLiteral("under"), &window);
    under->setObjectName(QStringLiteral("under"));
    under->setGeometry(10, 10, 80, 30);
    auto* over = new QListWidget(&window);
    over->setObjectName(QStringLiteral("over"));
    over->setGeometry(0, 0, 100, 60);
    auto* away = new QPushButton(QStringLiteral("away"), &window);
    away->setObjectName(QStringLiteral("away"));
    away->setGeometry(180, 90, 80, 30);
    window.show();
    const QStringList found = problems(&window);
    ASSERT_EQ(found.size(), 2) << joined(found);
    EXPECT_EQ(found.filter(QStringLiteral("under is covered by")).size(), 1) << joined(found);
    EXPECT_TRUE(found.contains(QStringLiteral("away lies outside the window"))) << joined(found);
    EXPECT_TRUE(problems(&window, {QStringLiteral("away")}).filter(QStringLiteral("away")).isEmpty());
}

} // namespace
