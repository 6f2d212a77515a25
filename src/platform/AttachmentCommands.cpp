#include "AttachmentCommands.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace attachments {

QString appended(const QString& list, const QString& path)
{
    return list.isEmpty() ? path : list + u',' + path;
}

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
    c.add->setEnabled(true);
    const QString path = chooseFile(ctx, window);
    if (!path.isEmpty()) {
        c.list->setText(path);
        c.names->addItem(fileTitle(path));
    }
    c.attach->setEnabled(false);
}

void addFurther(AppContext& ctx, QWidget* window, const Controls& c)
{
    c.names->show();
    c.names->raise();
    if (c.list->text().isEmpty())
        return;
    const QString path = chooseFile(ctx, window);
    if (path.isEmpty())
        return;
    c.list->setText(appended(c.list->text(), path));
    c.names->addItem(fileTitle(path));
}

void cancelAll(const Controls& c)
{
    c.list->clear();
    c.names->clear();
    c.names->hide();
    c.add->setEnabled(false);
    c.cancel->setEnabled(false);
    c.attach->setEnabled(true);
}

} // namespace attachments
