#include "QtDesktop.h"

#include "BusyGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>


msgbox::Answer QtDesktop::messageBox(QWidget* parent, const QString& text, const QString& title,
                                     msgbox::Buttons buttons, msgbox::Icon icon)
{
    const BusyGuard busy;
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box.setText(text);
    switch (icon) {
    case msgbox::Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case msgbox::Icon::Question: box.setIcon(QMessageBox::Question); break;
    case msgbox::Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case msgbox::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case msgbox::Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    // Button captions as a Japanese desktop shows them.
    switch (buttons) {
    case msgbox::Buttons::Ok:
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return msgbox::Answer::Ok;
    case msgbox::Buttons::OkCancel: {
        QAbstractButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == ok ? msgbox::Answer::Ok : msgbox::Answer::Cancel;
    }
    case msgbox::Buttons::YesNo: {
        QAbstractButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == yes ? msgbox::Answer::Yes : msgbox::Answer::No;
    }
    }
    return msgbox::Answer::Ok;
}

QString QtDesktop::openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    const BusyGuard busy;
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

bool QtDesktop::printDialog(QWidget* parent, QPrinter& printer, bool selection)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selection);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (selection)
        printer.setPrintRange(QPrinter::Selection);
    return dialog.exec() == QDialog::Accepted;
}

QString QtDesktop::saveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    const BusyGuard busy;
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

void QtDesktop::clearClipboard()
{
    QApplication::clipboard()->clear();
}

void QtDesktop::setClipboardText(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

QString QtDesktop::clipboardText()
{
    return QApplication::clipboard()->text();
}

bool QtDesktop::openInBrowser(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void QtDesktop::setTopmost(QWidget* window)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
}
