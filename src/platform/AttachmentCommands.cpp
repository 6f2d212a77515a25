/*
 * Carries out the attachment buttons on a window's shared controls: each command picks a file
 * through the desktop dialog, keeps the paths in the AttachmentBox, shows each file's name in the
 * name list and enables the buttons to match.
 */
#include "AttachmentCommands.h"

#include "AttachmentList.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

QStringList AttachmentBox::paths() const
{
    // The kept paths count only while the box shows exactly their joined text; a hand edit makes
    // the text differ, so the text is cut into paths instead.
    if (text() == m_paths.join(u','))
        return m_paths;
    QStringList out;
    for (const std::string& path : attachmentlist::split(text().toStdString()))
        out.append(QString::fromStdString(path));
    return out;
}

void AttachmentBox::setPaths(const QStringList& paths)
{
    // Kept before setText, so the next paths() call finds the text matching them.
    m_paths = paths;
    setText(paths.join(u','));
}

namespace attachments {

QString fileTitle(const QString& path)
{
    return QFileInfo(path).fileName();
}

namespace {

// The file the user picks; empty when the dialog was cancelled or a folder was given.
QString chooseFile(AppContext& ctx, QWidget* window)
{
    const QString path = ctx.desktop.openFileName(window, QString(), QString(), QString());
    if (path.isEmpty())
        return {};
    // A folder is refused here with a note, so callers get either a file path or nothing.
    if (QFileInfo(path).isDir()) {
        ctx.desktop.messageBox(window,
                               QStringLiteral("「%1」はフォルダのため添付できません。添付するファイルを選んで下さい。")
                                   .arg(path),
                               {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        return {};
    }
    return path;
}

} // namespace

void attachFirst(AppContext& ctx, QWidget* window, const Controls& c)
{
    // Add is enabled before the dialog and attach disabled after it, whether or not a file was
    // picked.
    c.add->setEnabled(true);
    const QString path = chooseFile(ctx, window);
    if (!path.isEmpty()) {
        c.list->setPaths({path});
        c.names->addItem(fileTitle(path));
    }
    c.attach->setEnabled(false);
}

void addFurther(AppContext& ctx, QWidget* window, const Controls& c)
{
    c.names->show();
    c.names->raise();
    // With an empty box nothing is appended: the first file comes only from attachFirst.
    if (c.list->text().isEmpty())
        return;
    const QString path = chooseFile(ctx, window);
    if (path.isEmpty())
        return;
    // Built on paths(), so a hand-edited text is first cut into paths, then kept with the new one.
    c.list->setPaths(c.list->paths() << path);
    c.names->addItem(fileTitle(path));
}

void cancelAll(const Controls& c)
{
    c.list->setPaths({});
    c.names->clear();
    c.names->hide();
    c.add->setEnabled(false);
    c.cancel->setEnabled(false);
    c.attach->setEnabled(true);
}

void restore(const Controls& c, const QStringList& paths)
{
    c.list->setPaths(paths);
    c.names->clear();
    for (const QString& path : paths)
        c.names->addItem(fileTitle(path));
    // Example: a draft with two files leaves attach disabled and add enabled; an empty draft does
    // the reverse.
    c.attach->setEnabled(paths.isEmpty());
    c.add->setEnabled(!paths.isEmpty());
}

} // namespace attachments
