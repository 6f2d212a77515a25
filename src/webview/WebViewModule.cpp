// The browser engine, in a module of its own that the program loads only when a background
// page is first shown: the engine's libraries are large, and a program that never shows a page
// (or has not yet) starts without them.
#include <QWebEngineView>

#include <unistd.h>

extern "C" Q_DECL_EXPORT QWidget* koseiCreateWebView(QWidget* parent)
{
    // The engine refuses to start its sandbox for the super-user; the pages are the program's
    // own, so it runs without the sandbox then.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    auto* view = new QWebEngineView(parent);
    // The pages are decoration: no right-click menu with navigation in it.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
