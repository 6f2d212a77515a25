#pragma once
// A program with its main window loaded and a data folder, for the viewer's tests: stored
// messages made from their subjects, and the mouse as a user moves and clicks it.
#include "AppFixture.h"
#include "MailRecordStore.h"

#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <functional>

class ViewerFixture : public AppFixture {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        main = startMainForm();
    }
    // One record per subject: sender subject@example.jp, date "date subject", and the body
    // bodyOf gives (by default two lines with blanks around them).
    void addRecords(const QStringList& subjects, const std::function<QString(const QString&)>& bodyOf = {})
    {
        ReceivedMailStore store(dir.path());
        for (const QString& s : subjects) {
            const QString body = bodyOf ? bodyOf(s) : QStringLiteral("  body of ") + s + QStringLiteral("\r\nline 2  ");
            ASSERT_GT(store.append(MailRecord::fromTexts(s, s + QStringLiteral("@example.jp"),
                                                         QStringLiteral("date ") + s, body)),
                      0);
        }
    }
    static void hover(QWidget* w)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    static void clickRow(TyakuForm* v, int row)
    {
        QTreeWidgetItem* item = v->MailListView->topLevelItem(row);
        QTest::mouseClick(v->MailListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          v->MailListView->visualItemRect(item).center());
    }
    std::unique_ptr<MainForm> main;
};
