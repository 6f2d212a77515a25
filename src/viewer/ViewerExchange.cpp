/*
 * Gives the mail viewer's list a right-click menu that writes every stored message, or only the
 * selected ones, into one mbox file or a folder of .eml files, and reads an mbox file or a Maildir
 * folder into the store. The constructor builds the menu and ties each entry to exportMessages or
 * importMail with its format or source. Both ask for a path through m_ctx.desktop, then hand their
 * work to runWithProgress, which shows a modal progress dialog around blockingCall and gives the
 * work a progress setter on a 0 to 1000 scale and a stop test. A message box shows the filled
 * summary at the end.
 */
#include "ViewerExchange.h"

#include "BlockingCall.h"
#include "BusyGuard.h"
#include "MailExport.h"
#include "MailImport.h"
#include "MailRecordStore.h"
#include "ReceivedFilesIndex.h"
#include "TyakuForm.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <atomic>

namespace {

const QString kExportTitle = QStringLiteral("メールの書き出し");
const QString kImportTitle = QStringLiteral("メールの取り込み");

} // namespace

// Parented to the viewer, so this object and its menu go away with it; the menu is built once here
// and only popped up on demand.
ViewerExchange::ViewerExchange(TyakuForm& viewer, AppContext& context)
    : QObject(&viewer)
    , m_viewer(viewer)
    , m_ctx(context)
    , m_menu(new QMenu(&viewer))
{
    m_menu->setObjectName(QStringLiteral("ExchangeMenu"));
    QMenu* selected = m_menu->addMenu(QStringLiteral("選んだメールを書き出す"));
    // The two selected-only actions are kept as members so the context-menu handler can switch
    // them on and off; the all-messages entries always stay enabled.
    m_selectedMbox = selected->addAction(QStringLiteral("mbox ファイルに…"), this,
                                         [this] { exportMessages(true, Format::Mbox); });
    m_selectedEml = selected->addAction(QStringLiteral("フォルダに 1 通ずつ（.eml）…"), this,
                                        [this] { exportMessages(true, Format::EmlFolder); });
    QMenu* all = m_menu->addMenu(QStringLiteral("すべてのメールを書き出す"));
    all->addAction(QStringLiteral("mbox ファイルに…"), this, [this] { exportMessages(false, Format::Mbox); });
    all->addAction(QStringLiteral("フォルダに 1 通ずつ（.eml）…"), this,
                   [this] { exportMessages(false, Format::EmlFolder); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("mbox ファイルから取り込む…"), this, [this] { importMail(Source::Mbox); });
    m_menu->addAction(QStringLiteral("Maildir フォルダから取り込む…"), this, [this] { importMail(Source::Maildir); });

    QTreeWidget* list = viewer.MailListView;
    // Several rows can be chosen for an export (Ctrl and Shift with the click); a plain click
    // still chooses one row, as before.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection is checked afresh on every right click, before the menu pops up; the click
    // position arrives in viewport coordinates, hence the mapping through the viewport.
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        const bool any = !selectedNumbers(list).isEmpty();
        m_selectedMbox->setEnabled(any);
        m_selectedEml->setEnabled(any);
        m_menu->popup(list->viewport()->mapToGlobal(at));
    });
}

// Walks the top-level rows in order and turns each selected row index into a 1-based record
// number: rows 0 and 2 selected give [1, 3]. No selection gives an empty list.
QList<qint64> ViewerExchange::selectedNumbers(const QTreeWidget* list)
{
    QList<qint64> numbers;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected())
            numbers.append(row + 1); // row i shows record i + 1
    return numbers;
}

QString ViewerExchange::startFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform reports no documents folder.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void ViewerExchange::runWithProgress(
    const QString& title,
    const std::function<void(const std::function<void(int)>&, const std::function<bool()>&)>& work)
{
    QProgressDialog dialog(&m_viewer);
    dialog.setWindowTitle(title);
    dialog.setLabelText(title + QStringLiteral("中です…"));
    // The work reports on a 0 to 1000 scale, so the bar can move in steps finer than a percent.
    dialog.setRange(0, 1000);
    dialog.setMinimumDuration(0);
    dialog.setWindowModality(Qt::WindowModal);
    // Neither closes nor resets on reaching the maximum: the dialog stays up until hide() below,
    // after the work has returned.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    auto* stopButton = new QPushButton(QStringLiteral("中止"), &dialog);
    dialog.setCancelButton(stopButton);
    // Atomic because the cancel handler sets it while the work reads it through the stop test.
    std::atomic<bool> stop{false};
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&stop, &dialog] {
        stop = true;
        dialog.setLabelText(QStringLiteral("中止しています…"));
    });
    dialog.resize(qMax(dialog.width(), 420), dialog.height());
    dialog.show();
    // Only the stop button (and Esc) answers while the work runs; the rest waits.
    const blockingcall::StopButton exempt(stopButton);
    // Each progress value is posted as a queued call so setValue runs in the dialog's own thread;
    // the QPointer lets a call that arrives after the dialog has gone do nothing.
    QPointer<QProgressDialog> shown(&dialog);
    blockingCall([&] {
        work(
            [shown](int value) {
                QMetaObject::invokeMethod(
                    shown.data(),
                    [shown, value] {
                        if (shown)
                            shown->setValue(value);
                    },
                    Qt::QueuedConnection);
            },
            [&stop] { return stop.load(); });
        return true;
    });
    dialog.hide();
}

void ViewerExchange::exportMessages(bool selectedOnly, Format format)
{
    const BusyGuard busy;
    QList<qint64> numbers;
    if (selectedOnly) {
        numbers = selectedNumbers(m_viewer.MailListView);
    } else {
        // Stored records are numbered from 1, so a store holding 3 gives [1, 2, 3].
        const qint64 count = ReceivedMailStore(m_ctx.state.programDir).count();
        for (qint64 n = 1; n <= count; ++n)
            numbers.append(n);
    }
    // Nothing to write: a message, and no file dialog is shown.
    if (numbers.isEmpty()) {
        m_ctx.desktop.messageBox(&m_viewer, QStringLiteral("書き出すメールがありません。"), kExportTitle);
        return;
    }
    QString target;
    if (format == Format::Mbox)
        target = m_ctx.desktop.saveFileName(&m_viewer, kExportTitle, startFolder() + QStringLiteral("/メール.mbox"),
                                            QStringLiteral("mbox ファイル (*.mbox);;すべてのファイル (*)"));
    else
        target = m_ctx.desktop.folderName(&m_viewer, QStringLiteral("書き出すフォルダを選んで下さい"), startFolder());
    // An empty path from the dialog ends the export without any summary.
    if (target.isEmpty())
        return;

    // The index, the hooks and the summary live in this frame and are used by reference inside the
    // work; summary is read as soon as runWithProgress returns.
    const ReceivedFilesIndex index(m_ctx.state.programDir);
    MailExport::Hooks hooks;
    // The files a message brought, as the index knows them: only those still there as they were.
    hooks.attachmentsOf = [&index](qint64 n, const MailRecord& record) {
        QList<ExportAttachment> files;
        for (const ReceivedFile& f : index.filesOf(n, record))
            if (f.kind == ReceivedFile::Kind::Attachment && f.present && !f.changed)
                files.append({f.name, f.path});
        return files;
    };
    ExportSummary summary;
    runWithProgress(kExportTitle, [&](const std::function<void(int)>& progress, const std::function<bool()>& stop) {
        // Scaled to 0 to 1000 in 64-bit arithmetic so done * 1000 cannot overflow an int; 3 of 12
        // gives 250, and a total of 0 divides by 1.
        hooks.progress = [&progress](int done, int total) { progress(int(qint64(done) * 1000 / qMax(1, total))); };
        hooks.stopRequested = stop;
        MailExport exporter(m_ctx.state.programDir, hooks);
        summary = format == Format::Mbox ? exporter.toMbox(numbers, target) : exporter.toEmlFolder(numbers, target);
    });
    // Any error text turns the summary box's icon into a warning.
    const bool failed = !summary.error.isEmpty();
    m_ctx.desktop.messageBox(&m_viewer, MailExport::summaryText(summary), kExportTitle, msgbox::Buttons::Ok,
                             failed ? msgbox::Icon::Exclamation : msgbox::Icon::Information);
}

void ViewerExchange::importMail(Source source)
{
    const BusyGuard busy;
    const QString from = source == Source::Mbox
        ? m_ctx.desktop.openFileName(&m_viewer, QStringLiteral("取り込む mbox ファイルを選んで下さい"), startFolder(),
                                     QStringLiteral("mbox ファイル (*.mbox *.mbx *.mbs);;すべてのファイル (*)"))
        : m_ctx.desktop.folderName(&m_viewer, QStringLiteral("取り込む Maildir フォルダを選んで下さい"), startFolder());
    if (from.isEmpty())
        return;
    ImportSummary summary;
    runWithProgress(kImportTitle, [&](const std::function<void(int)>& progress, const std::function<bool()>& stop) {
        MailImport::Hooks hooks;
        // The third argument is ignored; 5 of 20 gives 250, and a total of 0 divides by 1.
        hooks.progress = [&progress](qint64 done, qint64 total, int) {
            progress(int(done * 1000 / qMax<qint64>(1, total)));
        };
        hooks.stopRequested = stop;
        MailImport importer(m_ctx.mail, m_ctx.state.programDir, hooks);
        summary = source == Source::Mbox ? importer.fromMbox(from) : importer.fromMaildir(from);
    });
    // The list and the main window's count are refreshed only when at least one message was taken
    // in.
    if (summary.imported > 0) {
        // The list shows the store as it is now; the main window's count follows.
        m_viewer.loadList();
        m_ctx.state.setStoreCountText(QString::number(ReceivedMailStore(m_ctx.state.programDir).count()));
    }
    // A warning icon also when single messages failed, even with no overall error text.
    const bool failed = !summary.error.isEmpty() || summary.failed > 0;
    m_ctx.desktop.messageBox(&m_viewer, MailImport::summaryText(summary), kImportTitle, msgbox::Buttons::Ok,
                             failed ? msgbox::Icon::Exclamation : msgbox::Icon::Information);
}
