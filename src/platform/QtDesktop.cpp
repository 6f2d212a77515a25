#include "QtDesktop.h"

#include "WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <memory>

std::unique_ptr<WindowRegistry::Busy> QtDesktop::busyWhileOpen()
{
    return m_windows ? std::make_unique<WindowRegistry::Busy>(*m_windows) : nullptr;
}

msgbox::Answer QtDesktop::messageBox(QWidget* parent, const QString& text, const QString& title,
                                     msgbox::Buttons buttons, msgbox::Icon icon)
{
    const auto busy = busyWhileOpen();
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
    case msgbox::Buttons::KeepDiscardBack: {
        QAbstractButton* keep = box.addButton(QStringLiteral("下書きに保存(&S)"), QMessageBox::AcceptRole);
        QAbstractButton* discard = box.addButton(QStringLiteral("保存しない(&N)"), QMessageBox::DestructiveRole);
        QPushButton* back = box.addButton(QStringLiteral("戻る(&C)"), QMessageBox::RejectRole);
        // Enter keeps the text; Esc and the title bar's close go back, losing nothing.
        box.setDefaultButton(qobject_cast<QPushButton*>(keep));
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() == keep)
            return msgbox::Answer::Keep;
        return box.clickedButton() == discard ? msgbox::Answer::Discard : msgbox::Answer::Cancel;
    }
    }
    return msgbox::Answer::Ok;
}

QString QtDesktop::openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    const auto busy = busyWhileOpen();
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
    const auto busy = busyWhileOpen();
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
