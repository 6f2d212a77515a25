#include "QtDesktop.h"

#include "BusyGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QProcess>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

#include <sys/stat.h>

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
    const BusyGuard busy;
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString QtDesktop::folderName(QWidget* parent, const QString& title, const QString& folder)
{
    const BusyGuard busy;
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

bool QtDesktop::printDialog(QWidget* parent, QPrinter& printer, bool selection)
{
    // Printing into a file proposes a file in the working folder (the program's folder): for
    // the time of the dialog the working folder is the user's documents folder instead.
    const QString working = QDir::currentPath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const bool moved = !documents.isEmpty() && QDir().mkpath(documents) && QDir::setCurrent(documents);
    struct Back {
        bool moved;
        QString working;
        ~Back()
        {
            if (moved)
                QDir::setCurrent(working);
        }
    } back{moved, working};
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
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the first file type's ("*.txt": ".txt"), before
    // the dialog asks about overwriting, so the question is about the file really written.
    const QRegularExpressionMatch first = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (first.hasMatch())
        dialog.setDefaultSuffix(first.captured(1));
    // The proposed name is given with the folder.
    if (!QFileInfo(folder).isDir())
        dialog.selectFile(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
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

bool QtDesktop::browserInstalled()
{
    // The user's own choice, Debian's browser alternative, or a program the desktop names for
    // web pages. Without one, the desktop's opener starts and quietly fails.
    if (!qEnvironmentVariableIsEmpty("BROWSER") || !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty())
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        return false;
    for (const QString& type : {QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/http")}) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        if (query.waitForFinished(5000) && !query.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool QtDesktop::openInBrowser(const QUrl& url)
{
    if (!browserInstalled())
        return false;
    if (m_userMask < 0)
        return QDesktopServices::openUrl(url);
    // The browser may be started here, and keeps the mask it was started with.
    const mode_t own = ::umask(mode_t(m_userMask));
    const bool opened = QDesktopServices::openUrl(url);
    ::umask(own);
    return opened;
}

void QtDesktop::setTopmost(QWidget* window)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
}
