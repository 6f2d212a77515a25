#include "ProgramLock.h"

#include "Desktop.h"
#include "ProgramPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How long a later start waits to reach the running copy, and then for its answer. The running
// copy answers from its event loop, which also runs during a receive and under its message
// boxes, but not before its own start-up is over (slow on a busy machine).
constexpr int kConnectMs = 5000;
constexpr int kAnswerMs = 20000;
const QByteArray kRequest = "show\n";
const QByteArray kAnswer = "shown\n";

// The running copy's address: a socket in the user's private runtime folder (the temporary
// folder, with the user's number in the name, when there is none), named after the program
// folder so that copies on other folders do not meet.
QString serverNameFor(const QString& programDir)
{
    QString folder = QFileInfo(programDir).canonicalFilePath();
    if (folder.isEmpty())
        folder = QFileInfo(programDir).absoluteFilePath();
    const QByteArray hash
        = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(20);
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QStringLiteral("koseimail-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash)));
}

} // namespace

ProgramLock::ProgramLock(const QString& programDir)
    : m_programDir(programDir)
    , m_lockPath(paths::resolve(programDir, paths::kDataFolder + QStringLiteral("/.koseimail-lock")))
    , m_serverName(serverNameFor(programDir))
{
}

ProgramLock::~ProgramLock()
{
    delete m_server; // closing it removes the socket
    if (m_fd >= 0)
        ::close(m_fd); // and the lock with it; the empty file stays for the next start
}

bool ProgramLock::acquire(Desktop& desktop)
{
    const QString dataDir = QFileInfo(m_lockPath).absolutePath();
    if (!QFileInfo(dataDir).isDir())
        paths::makeFolder(dataDir); // the first start on this folder
    // Not inherited by the programs this one starts (the browser): the lock ends with this process.
    m_fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return true; // a folder that cannot hold the lock is reported by the start-up itself
    // The kernel lets go of the lock when the holder ends in any way, so a lock of a copy that
    // was killed is simply taken.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return true;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error != EWOULDBLOCK)
        return true; // a file system without locks: nothing to go by

    if (askRunningCopy())
        return false;
    const QString text = QStringLiteral("個性メールは、このフォルダですでに起動しています。起動中の画面をお使い下さい。\n"
                                        "（フォルダ：%1）")
                             .arg(QDir::toNativeSeparators(m_programDir));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    desktop.messageBox(nullptr, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Information);
    return false;
}

bool ProgramLock::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRequest);
    QElapsedTimer waited;
    waited.start();
    QByteArray answer;
    while (!answer.contains('\n') && waited.elapsed() < kAnswerMs
           && socket.waitForReadyRead(int(kAnswerMs - waited.elapsed())))
        answer += socket.readAll();
    return answer == kAnswer;
}

void ProgramLock::listen()
{
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that was killed: whoever holds the lock owns the address.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return; // later starts then say that the program is running
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->disconnectFromServer();
                    return;
                }
                if (socket->readLine(64) == kRequest) {
                    bringForward();
                    socket->write(kAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

void ProgramLock::bringForward()
{
    QWidget* window = m_window;
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
