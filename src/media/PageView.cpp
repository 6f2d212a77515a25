#include "PageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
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

// What the browser engine's module offers: a view that shows only the pages it is given, and
// the way to give it one. When it cannot be had, why is kept to tell the user.
struct WebModule {
    QWidget* (*create)(QWidget* parent) = nullptr;
    void (*show)(QWidget* view, const QUrl& page) = nullptr;
    QString whyNot;
    explicit operator bool() const { return create && show; }
};

// The browser engine's module lies beside the program (or in a folder a test or tool names).
// It is loaded the first time it is needed and stays for the rest of the run.
const WebModule& webModule()
{
    static const WebModule module = [] {
        QStringList folders = moduleFolders();
        folders.prepend(QCoreApplication::applicationDirPath());
        QString loadError;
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
            loadError = library.errorString();
        }
        WebModule none;
        if (!loadError.isEmpty())
            none.whyNot = QStringLiteral("背景のページを表示できません。ページを表示する部品「%1」を読み込めません"
                                         "でした。Qt WebEngine（パッケージ qt6-webengine）がインストールされて"
                                         "いるか確かめて下さい。\n（%2）")
                              .arg(QStringLiteral(KOSEI_WEB_MODULE), loadError);
        else
            none.whyNot = QStringLiteral("背景のページを表示できません。ページを表示する部品「%1」がプログラムの"
                                         "フォルダ（%2）にありません。")
                              .arg(QStringLiteral(KOSEI_WEB_MODULE),
                                   QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
        return none;
    }();
    return module;
}

// The host's layout, which gives the view (or the note in its place) the whole area.
QVBoxLayout* hostLayout(QWidget* host)
{
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    return layout;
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
    // A page that is not there is not worth starting the engine for: the area stays empty.
    if (!m_url.isLocalFile() || !QFileInfo(m_url.toLocalFile()).isFile())
        return;
    // Without the browser engine no page can be shown: the page area says why, once, in the
    // place of the page.
    const WebModule& factory = webModule();
    if (!factory) {
        if (m_unavailable)
            return;
        auto* note = new QLabel(factory.whyNot, m_host);
        note->setObjectName(QStringLiteral("PageUnavailable"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setMargin(8);
        // A press on it is a press on the page area (which the user may drag).
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        hostLayout(m_host)->addWidget(note);
        note->show();
        m_unavailable = note;
        emit viewUnavailable(factory.whyNot);
        return;
    }
    QVBoxLayout* layout = hostLayout(m_host);
    QWidget* web = factory.create(m_host);
    web->setObjectName(QStringLiteral("WebBrowser1"));
    connect(web, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    layout->addWidget(web);
    m_view = web;
    web->show();
    show(m_url);
    emit viewCreated();
}
