/*
 * Replaces a file by writing the contents to the same path plus ".new", forcing them to disk and
 * renaming that file over the target, so the target never holds half-written data. Any failure
 * removes the temporary file and returns false.
 */
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

bool replace(const QString& path, const QByteArray& contents, bool ownerOnly)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".new";
    // The mode is 0600 when ownerOnly is set, otherwise the existing file's permission bits, and
    // 0644 when there is no file yet.
    mode_t mode = 0644;
    struct stat st {};
    if (ownerOnly)
        mode = 0600;
    else if (::stat(target.constData(), &st) == 0)
        mode = st.st_mode & 07777;

    // open applies the process umask to mode, so the fchmod that follows sets the chosen mode
    // exactly.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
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
    return true;
}

} // namespace safefile
