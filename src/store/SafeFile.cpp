#include "SafeFile.h"

#include "RecordFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

bool replace(const QString& path, const QByteArray& contents, bool ownerOnly)
{
    const QByteArray target = QFile::encodeName(path);
    // A file replaced keeps its mode; a new one is the user's alone.
    mode_t mode = 0600;
    struct stat st {};
    if (!ownerOnly && ::stat(target.constData(), &st) == 0)
        mode = st.st_mode & 07777;

    // A short temporary name in the same folder: a file name of the full 255 bytes leaves no
    // room for a suffix, and the rename must not cross file systems.
    QByteArray temp = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.kosei-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.constData());
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk only with the folder.
    records::syncFolder(path);
    return true;
}

} // namespace safefile
