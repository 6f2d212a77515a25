// The browser engine, in a module of its own that the program loads only when a background
// page is first shown: the engine's libraries are large, and a program that never shows a page
// (or has not yet) starts without them.
//
// The view shows the one page the program gives it (a file of its own under FLASH/) and nothing
// else. A page is a web page with JavaScript, and the page area takes drops: without a fence, an
// HTML file dropped there could read the account file beside it and send it anywhere. So:
// - the page may not read other files (no file access from local pages) and may load nothing
//   but itself: every request the engine makes goes through a filter that lets only the page
//   through, so nothing reaches the network or another file;
// - only the program navigates: a link, a script, a form or a dropped file gets nowhere, drops
//   are not taken at all, and the page opens no windows;
// - the page's scripts run (the animations are drawn by them), without the clipboard, pop-ups,
//   plug-ins or full screen;
// - nothing is kept on the disk (a profile of its own that stores nothing).
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// The page being shown, without any fragment: the one thing the view may load.
QUrl pageKey(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

class PageFence : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void allow(const QUrl& page) { m_page = pageKey(page); }
    bool allows(const QUrl& url) const { return m_page.isValid() && pageKey(url) == m_page; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!allows(info.requestUrl()))
            info.block(true);
    }

private:
    QUrl m_page;
};

class FencedPage : public QWebEnginePage {
public:
    FencedPage(QWebEngineProfile* profile, const PageFence* fence)
        : QWebEnginePage(profile)
        , m_fence(fence)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The program's own request (and a reload of the same page) goes ahead; any other
        // navigation, of the page or of a frame inside it, does not.
        return isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeReload) && m_fence->allows(url);
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const PageFence* m_fence;
};

class PageBrowser : public QWebEngineView {
public:
    explicit PageBrowser(QWidget* parent)
        : QWebEngineView(parent)
        , m_profile(new QWebEngineProfile) // no storage name: nothing is written to the disk
        , m_fence(new PageFence(m_profile))
    {
        m_profile->setUrlRequestInterceptor(m_fence);
        m_page = new FencedPage(m_profile, m_fence);
        QWebEngineSettings* s = m_page->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        setPage(m_page);
        setAcceptDrops(false);
        // The pages are decoration: no right-click menu with navigation in it.
        setContextMenuPolicy(Qt::NoContextMenu);
    }

    ~PageBrowser() override
    {
        // The page goes before the profile it belongs to, as the engine requires.
        delete m_page;
        delete m_profile;
    }

    void show(const QUrl& page)
    {
        m_fence->allow(page);
        m_page->setUrl(page);
    }

private:
    QWebEngineProfile* m_profile;
    PageFence* m_fence;
    FencedPage* m_page;
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget* koseiCreatePageBrowser(QWidget* parent)
{
    // The engine refuses to start its sandbox for the super-user; the pages are the program's
    // own, so it runs without the sandbox then.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new PageBrowser(parent);
}

extern "C" Q_DECL_EXPORT void koseiShowPage(QWidget* view, const QUrl& page)
{
    if (auto* browser = dynamic_cast<PageBrowser*>(view))
        browser->show(page);
}
