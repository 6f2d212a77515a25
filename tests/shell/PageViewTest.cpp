// The background pages in a real browser view inside the main window, and the program at rest
// without one. Run on a display (an X server; ctest starts a virtual one for each case), since
// the browser engine draws through it. Each case is a process of its own, so the first page of a
// case is the first page of its run, as it is for a user.
#include "AppFixture.h"
#include "PageView.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>

namespace {

void copyPages(const QString& to)
{
    const QDir from(QStringLiteral(KOSEI_SOURCE_DIR "/assets/FLASH"));
    QDir().mkpath(to);
    for (const QString& name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), to + u'/' + name);
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// A graphics (OpenGL) driver among the libraries a process has mapped: Mesa's vendor libraries,
// a DRI driver, the Gallium and LLVM libraries it draws with. The dispatch libraries every Qt
// program links (libGL, libEGL, libOpenGL) are small and load no driver by themselves.
bool graphicsDriverIn(const QByteArray& maps)
{
    for (const char* library : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libgallium", "libLLVM"})
        if (maps.contains(library))
            return true;
    return false;
}

// Every warning logged while it lives, passed on to the usual output as well.
class LogWatch {
public:
    LogWatch() { s_previous = qInstallMessageHandler(&LogWatch::record); }
    ~LogWatch() { qInstallMessageHandler(s_previous); }
    // The warnings, one a line, for an assertion and its message.
    std::string warnings() const { return s_warnings.join(u'\n').toStdString(); }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_warnings.append(text);
        s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_warnings;
};

// A web server on 127.0.0.1 that answers everything and writes down every request line.
class RecordingHttpServer : public QObject {
public:
    RecordingHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    m_requests.append(QString::fromLatin1(request.left(request.indexOf('\r'))));
                    socket->write("HTTP/1.0 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/html\r\n\r\n"
                                  "remote-answer");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    QStringList requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QStringList m_requests;
};

class PageViewTest : public AppFixture {
protected:
    PageViewTest()
    {
        copyPages(dir.file(QStringLiteral("FLASH")));
        PageView::addModuleFolder(QStringLiteral(KOSEI_APP_DIR));
    }

    // The main window on the screen with the page of choice 1 loaded by "Load".
    std::unique_ptr<MainForm> showFirstPage()
    {
        auto form = startMainForm();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QSignalSpy loaded(form->pageView(), &PageView::loadFinished);
        form->Option1->setChecked(true);
        QTest::mouseClick(form->Command8, Qt::LeftButton);
        EXPECT_TRUE(form->pageView()->hasView());
        EXPECT_TRUE(loaded.wait(20000));
        return form;
    }

    QString title(MainForm* form) const { return form->pageView()->view()->property("title").toString(); }
    std::string shownUrl(MainForm* form) const
    {
        return form->pageView()->view()->property("url").toUrl().toString().toStdString();
    }
    std::string pageUrl(const char* page) const
    {
        return QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/") + QLatin1String(page))).toString().toStdString();
    }

    LogWatch log;
};

TEST_F(PageViewTest, WindowIsPaintedBeforeTheBrowserViewIsMade)
{
    dir.write(QStringLiteral("★MailData/FLASH.ini"), "[EXEINI]\r\nNUMBER=1\r\n");
    auto form = startMainForm();
    bool painted = false;
    bool paintedBeforeView = false;
    struct PaintWatch : QObject {
        bool* painted;
        explicit PaintWatch(bool* p) : painted(p) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } watch(&painted);
    form->installEventFilter(&watch);
    QObject::connect(form->pageView(), &PageView::viewCreated, [&] { paintedBeforeView = painted; });
    QSignalSpy loaded(form->pageView(), &PageView::loadFinished);

    form->show();
    EXPECT_FALSE(form->pageView()->hasView());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pageView()->hasView(); }, 10000));
    EXPECT_TRUE(paintedBeforeView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(form->pageView()->view()->parentWidget(), static_cast<QWidget*>(form->Picture2));
    EXPECT_EQ(log.warnings(), "");
}

// The run starts without a page; the first "Load" starts the engine, and every page then shows
// and moves, with not a word of complaint from the engine.
TEST_F(PageViewTest, EveryPageLoadsAndMovesAfterLoadInARunStartedWithoutOne)
{
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(300);
    ASSERT_FALSE(form->pageView()->hasView());
    QRadioButton* choices[] = {form->Option1, form->Option2, form->Option3, form->Option4, form->Option5};
    for (int n = 0; n < 5; ++n) {
        QSignalSpy loaded(form->pageView(), &PageView::loadFinished);
        choices[n]->setChecked(true);
        QTest::mouseClick(form->Command8, Qt::LeftButton);
        ASSERT_TRUE(form->pageView()->hasView());
        ASSERT_TRUE(loaded.wait(20000)) << n + 1;
        EXPECT_TRUE(loaded.first().first().toBool()) << n + 1;
        QTest::qWait(1200);
        const QImage first = form->pageView()->view()->grab().toImage();
        QTest::qWait(600);
        const QImage second = form->pageView()->view()->grab().toImage();
        EXPECT_GT(distinctColours(first), 20) << "page " << n + 1 << " shows hardly anything";
        EXPECT_NE(first, second) << "page " << n + 1 << " does not move";
        first.save(dir.file(QStringLiteral("page%1.png").arg(n + 1)));
    }
    EXPECT_EQ(log.warnings(), "");
}

TEST_F(PageViewTest, PageThatIsNotThereStartsNoEngine)
{
    QFile::remove(dir.file(QStringLiteral("FLASH/hana.htm")));
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Option2->setChecked(true);
    form->Command8_Click();
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hana.htm"))));
    EXPECT_FALSE(form->pageView()->hasView());
}

TEST_F(PageViewTest, PageThatNeverStopsComputingDoesNotHoldUpTheWindow)
{
    dir.write(QStringLiteral("FLASH/kurage.html"), "<html><body><script>for (;;) {}</script></body></html>");
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Option1->setChecked(true);
    form->Command8_Click();
    // The window keeps answering: its timers run and a click reaches its button.
    const QString before = form->Text2->text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Text2->text() != before; }, 5000));
    form->Option2->setChecked(true);
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hana.htm"))));
}

// A page is a program of its own. Shown in the page area, it may draw and nothing more: it reads
// no other file (here the account file with the password), reaches no server, and goes nowhere.
// Each try writes its outcome into the title, which the test reads when all have run.
TEST_F(PageViewTest, PageReadsNoOtherFileReachesNoServerAndGoesNowhere)
{
    RecordingHttpServer server;
    dir.write(QStringLiteral("★MailData/iniIdPass.ini"), "[IDPASS]\r\nID=taro\r\nPASS=himitsu-4711\r\n");
    const QString secret = QUrl::fromLocalFile(dir.file(QStringLiteral("★MailData/iniIdPass.ini"))).toString(QUrl::FullyEncoded);
    QByteArray page = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>start</title></head><body><script>
const secret = 'SECRET', remote = 'REMOTE', results = [];
function timeout(p) { return Promise.race([p, new Promise((ok, no) => setTimeout(() => no('timeout'), 3000))]); }
async function attempt(name, f) {
  try { results.push(name + ':' + String(await timeout(f())).slice(0, 100)); } catch (e) { results.push(name + ':blocked'); }
}
function frame(src) {
  return new Promise((ok, no) => {
    const f = document.createElement('iframe');
    f.onload = () => { try { ok(f.contentDocument.body.innerText); } catch (e) { no(e); } };
    f.src = src;
    document.body.appendChild(f);
  });
}
function xhr(url) { const x = new XMLHttpRequest(); x.open('GET', url, false); x.send(); return Promise.resolve(x.responseText); }
(async () => {
  await attempt('fetch-file', () => fetch(secret).then(r => r.text()));
  await attempt('xhr-file', () => xhr(secret));
  await attempt('frame-file', () => frame(secret));
  await attempt('fetch-remote', () => fetch(remote + 'fetch?' + results.join(',')).then(r => r.text()));
  await attempt('xhr-remote', () => xhr(remote + 'xhr'));
  await attempt('frame-remote', () => frame(remote + 'frame'));
  new Image().src = remote + 'image';
  navigator.sendBeacon(remote + 'beacon', 'x');
  try { new WebSocket(remote.replace('http', 'ws') + 'socket'); } catch (e) {}
  const s = document.createElement('script'); s.src = remote + 'script'; document.body.appendChild(s);
  document.title = 'done ' + results.join(' ');
  setTimeout(() => { location.href = remote + 'navigate'; }, 200);
  setTimeout(() => { location.href = 'hana.htm'; }, 400);
  setTimeout(() => { window.open(remote + 'window'); }, 600);
})();
</script></body></html>)";
    page.replace("SECRET", secret.toUtf8()).replace("REMOTE", server.base().toUtf8());
    dir.write(QStringLiteral("FLASH/kurage.html"), page);

    auto form = showFirstPage();
    QString outcome;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (outcome = title(form.get())).startsWith(u"done"); }, 30000))
        << outcome.toStdString();
    for (const char* attempt : {"fetch-file", "xhr-file", "frame-file", "fetch-remote", "xhr-remote"})
        EXPECT_TRUE(outcome.contains(QStringLiteral(" %1:").arg(QLatin1String(attempt)))) << attempt;
    EXPECT_FALSE(outcome.contains(u"himitsu")) << outcome.toStdString();
    EXPECT_FALSE(outcome.contains(u"remote-answer")) << outcome.toStdString();
    QTest::qWait(2000); // time for the page's last tries and anything they might have sent
    EXPECT_EQ(server.requests().join(u'\n').toStdString(), "");
    EXPECT_EQ(shownUrl(form.get()), pageUrl("kurage.html"));
}

// An HTML file dropped onto the page area is not taken: nothing in the window accepts the drop,
// the page stays, and the file's script never runs (it would have called the server).
TEST_F(PageViewTest, DroppedFileIsNotTakenAndDoesNotNavigate)
{
    RecordingHttpServer server;
    dir.write(QStringLiteral("dropped.html"),
              "<html><body><script>new Image().src = '" + server.base().toUtf8() + "dropped';</script></body></html>");
    auto form = showFirstPage();
    QWidget* view = form->pageView()->view();
    QTest::qWait(500);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.file(QStringLiteral("dropped.html")))});
    // Delivered to the window as the window system delivers a drop from a file manager: the
    // window hands it to the control under the mouse that takes drops.
    QWindow* window = form->windowHandle();
    const QPoint at = view->mapTo(form.get(), view->rect().center());
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    for (int step = 0; step < 3; ++step) {
        QTest::qWait(300);
        QDragMoveEvent move(at + QPoint(step, step), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        EXPECT_FALSE(move.isAccepted());
    }
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_FALSE(drop.isAccepted());
    QTest::qWait(3000);

    EXPECT_EQ(shownUrl(form.get()), pageUrl("kurage.html"));
    EXPECT_EQ(server.requests().join(u'\n').toStdString(), "");
}

// The program itself, started as a user starts it, at rest: a graphics driver is loaded only
// when a page is shown. The check reads the libraries the program's process has mapped.
struct AtRest {
    const char* name;
    QByteArray flashIni;  // FLASH.ini, empty for none
    bool removePage;      // the chosen page's file is missing
    bool driverExpected;
};

void PrintTo(const AtRest& c, std::ostream* out)
{
    *out << c.name;
}

class ProgramAtRest : public ::testing::TestWithParam<AtRest> {
protected:
    TempProgramDir dir;
};

TEST_P(ProgramAtRest, LoadsAGraphicsDriverOnlyWithAPageShown)
{
    const AtRest& c = GetParam();
    copyPages(dir.file(QStringLiteral("FLASH")));
    if (!c.flashIni.isEmpty())
        dir.write(QStringLiteral("★MailData/FLASH.ini"), c.flashIni);
    if (c.removePage)
        QDir(dir.file(QStringLiteral("FLASH"))).removeRecursively();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KOSEIMAIL_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(KOSEI_APP_DIR "/koseimail"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString pid = QString::number(program.processId());

    // Its main window on the screen.
    auto windowShown = [&] {
        QProcess search;
        search.start(QStringLiteral(XDOTOOL), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), pid});
        search.waitForFinished();
        return search.exitCode() == 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(windowShown, 20000));
    auto maps = [&] {
        QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    if (c.driverExpected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return graphicsDriverIn(maps()); }, 30000));
    } else {
        QTest::qWait(3000); // a page made after the first paint would have come by now
        EXPECT_FALSE(graphicsDriverIn(maps()));
    }
    QTest::qWait(1000);

    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The engine's complaints about having been started late, and Qt's about a setting made too
    // late, are what a wrong start-up order leaves in the log.
    const QString log = QString::fromLocal8Bit(program.readAllStandardError());
    for (const char* complaint : {"initialized from a plugin", "used before QtWebEngineCore::initialize",
                                  "must be set before QCoreApplication", "Expect troubles"})
        EXPECT_FALSE(log.contains(QLatin1String(complaint))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Start, ProgramAtRest,
    ::testing::Values(AtRest{"NoPageChosen", {}, false, false},
                      AtRest{"ChosenPageMissing", "[EXEINI]\r\nNUMBER=2\r\n", true, false},
                      AtRest{"PageChosen", "[EXEINI]\r\nNUMBER=1\r\n", false, true}),
    [](const ::testing::TestParamInfo<AtRest>& info) { return std::string(info.param.name); });

} // namespace
