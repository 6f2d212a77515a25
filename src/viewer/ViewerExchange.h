#pragma once
// The viewer's way for mail to move in and out: the list's context menu writes all stored
// messages, or the selected ones, into an mbox file or a folder of .eml files, and reads an
// mbox file or a Maildir folder into the store. The work runs on a worker thread behind a
// progress dialog whose "中止" stops it between two messages; the windows keep painting
// meanwhile, and the store is written by nothing else (see StoreClaim). A summary box ends it.
#include "AppContext.h"

#include <QList>
#include <QObject>

class QMenu;
class QTreeWidget;
class TyakuForm;

class ViewerExchange : public QObject {
    Q_OBJECT
public:
    ViewerExchange(TyakuForm& viewer, AppContext& context);

    enum class Format { Mbox, EmlFolder };
    enum class Source { Mbox, Maildir };

    // The menu the list shows on a right click (its entries are enabled for the selection).
    QMenu* menu() const { return m_menu; }

    void exportMessages(bool selectedOnly, Format format);
    void importMail(Source source);

    // Record numbers of the selected rows, in list order.
    static QList<qint64> selectedNumbers(const QTreeWidget* list);

private:
    // Runs work on a worker thread behind the progress dialog titled `title`; work is given
    // the progress setter (0 … 1000) and the stop flag.
    void runWithProgress(const QString& title, const std::function<void(const std::function<void(int)>& progress,
                                                                        const std::function<bool()>& stop)>& work);
    QString startFolder() const;

    TyakuForm& m_viewer;
    AppContext& m_ctx;
    QMenu* m_menu;
    QAction* m_selectedMbox;
    QAction* m_selectedEml;
};
