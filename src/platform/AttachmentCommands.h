#pragma once
// The attachment commands that the compose and the reply window share: "添付File" chooses the
// first file, "追加" adds one more and shows the name list, "取り消し" drops them all. The
// chosen files live only in the window's attachment box, as full paths joined by ",".
#include "AppContext.h"

#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace attachments {

// The list with one more path: the path alone for an empty list, otherwise the list, ",", and
// the path. The path goes in unchanged, commas and all.
QString appended(const QString& list, const QString& path);

// The file's name without its folder, as the name list shows it.
QString fileTitle(const QString& path);

// A window's attachment controls.
struct Controls {
    QPushButton* attach;   // "添付File" / "添付"
    QLineEdit* list;       // the attachment list (AttachText)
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

} // namespace attachments
