#pragma once
// The attachment commands that the compose and the reply window share: "添付File" chooses the
// first file, "追加" adds one more and shows the name list, "取り消し" drops them all. The
// chosen files live only in the window's attachment box.
#include "AppContext.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;

// The attachment box (AttachText): shows the chosen files as full paths joined by ",", and
// keeps the paths themselves, so that a path holding a comma (even ",/") stays the one file
// chosen. Once the user edits the text by hand, the text is what counts, cut into paths the
// way a typed list always was.
class AttachmentBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // The files of the message, in the order chosen.
    QStringList paths() const;
    // Shows these paths and keeps them as the message's files.
    void setPaths(const QStringList& paths);

private:
    QStringList m_paths;
};

namespace attachments {

// The file's name without its folder, as the name list shows it.
QString fileTitle(const QString& path);

// A window's attachment controls.
struct Controls {
    QPushButton* attach;   // "添付File" / "添付"
    AttachmentBox* list;   // the attachment list (AttachText)
    QPushButton* add;      // "追加"
    QPushButton* cancel;   // "取り消し"
    QListWidget* names;    // the attachment name list (List2)
};

// "添付File": the chosen file replaces the list; the button stays disabled afterwards.
void attachFirst(AppContext& ctx, QWidget* window, const Controls& c);
// "追加": shows the name list; with files already chosen, one more is appended.
void addFurther(AppContext& ctx, QWidget* window, const Controls& c);
// "取り消し": empties the list and the names, hides the names; works once per opening.
void cancelAll(const Controls& c);
// The files of a draft called up (none: the window's files are dropped): the list, the names,
// and the buttons as after choosing them.
void restore(const Controls& c, const QStringList& paths);

} // namespace attachments
