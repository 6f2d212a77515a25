#include "PageView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWidget>

// Qt's own setter of the drawing context every other one shares with (exported by Qt GUI,
// declared in its private headers only). The browser engine calls it the same way when it is
// started after the application object.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

// What the browser engine's module offers: a view that shows only the pages it is given, and
// the way to give it one.
struct WebModule {
    QWidget* (*create)(QWidget* parent) = nullptr;
    void (*show)(QWidget* view, const QUrl& page) = nullptr;
    explicit operator bool() const { return create && show; }
};

QStringList& moduleFolders()
{
    static QStringList folders;
    return folders;
}

QOpenGLContext*& sharedContext()
{
    static QOpenGLContext* context = nullptr;
    return context;
}

void releaseSharedContext()
{
    if (QOpenGLContext::globalShareContext() == sharedContext())
        qt_gl_set_global_share_context(nullptr);
    delete sharedContext();
    sharedContext() = nullptr;
}

// The engine draws its pages through a drawing (OpenGL) context shared with the windows. Qt
// would make that context when the application object is made (Qt::AA_ShareOpenGLContexts),
// which loads the graphics driver, tens of megabytes, into every run, page or no page. It is
// made here instead, just before the engine is first loaded: the engine then finds it in place
// (and says nothing about having been started late), and a run that never shows a page never
// loads the driver. No window has a drawing context of its own before a page is shown, so
// none misses the sharing.
void shareDrawingContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Without OpenGL (no driver, a display without it) the context stays invalid, and the
    // engine draws in software, as it would have with the context made at start.
    context->create();
    sharedContext() = context;
    // Qt::AA_ShareOpenGLContexts itself is not set: Qt takes it only before the application
    // object exists, and the windows, their views and the engine share with this context
    // because it is in place.
    qt_gl_set_global_share_context(context);
    // Let go of it while the application still has its window system (after the engine, which
    // registers its own clean-up later and so runs first).
    qAddPostRoutine(releaseSharedContext);
}

// The browser engine's module lies beside the program (or in a folder a test or tool names).
// It is loaded the first time it is needed and stays for the rest of the run.
WebModule webModule()
{
    static const WebModule module = [] {
        QStringList folders = moduleFolders();
        folders.prepend(QCoreApplication::applicationDirPath());
        for (const QString& folder : folders) {
            const QString file = folder + QStringLiteral("/" KOSEI_WEB_MODULE);
            if (!QFileInfo::exists(file))
                continue;
            shareDrawingContext();
            QLibrary library(file);
            WebModule found;
            found.create = reinterpret_cast<QWidget* (*)(QWidget*)>(library.resolve("koseiCreatePageBrowser"));
            found.show = reinterpret_cast<void (*)(QWidget*, const QUrl&)>(library.resolve("koseiShowPage"));
            if (found)
                return found;
        }
        return WebModule();
    }();
    return module;
}

} // namespace

void PageView::addModuleFolder(const QString& folder)
{
    moduleFolders().append(folder);
}

PageView::PageView(QWidget* host)
    : QObject(host)
    , m_host(host)
{
}

PageView::~PageView() = default;

QWidget* PageView::view() const
{
    return m_view;
}

void PageView::navigate(const QUrl& url)
{
    m_url = url;
    if (m_view)
        show(url);
}

void PageView::show(const QUrl& url)
{
    webModule().show(m_view, url);
}

void PageView::createView()
{
    if (m_view)
        return;
    // A page that is not there is not worth starting the engine for: the area stays empty, as
    // it does without the engine's module.
    if (!m_url.isLocalFile() || !QFileInfo(m_url.toLocalFile()).isFile())
        return;
    const WebModule module = webModule();
    if (!module)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(m_host->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* web = module.create(m_host);
    web->setObjectName(QStringLiteral("WebBrowser1"));
    connect(web, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    layout->addWidget(web);
    m_view = web;
    web->show();
    show(m_url);
    emit viewCreated();
}
