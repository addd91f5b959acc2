// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RuntimeDirectory.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::app {

std::optional<RuntimeDirectory> RuntimeDirectory::open()
{
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    if (!path.startsWith('/'))
        return std::nullopt;
    FileDescriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // fstat looks at the folder actually opened. The mask includes the set-id and sticky bits, so
    // 01700 is refused just as 0755 is.
    if (!folder.isOpen() || ::fstat(folder.descriptor(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid() || (status.st_mode & 07777) != 0700)
        return std::nullopt;
    return RuntimeDirectory(std::move(folder));
}

RuntimeDirectory::LockResult RuntimeDirectory::lock(const QByteArray &name) const
{
    LockResult result;
    FileDescriptor file(
        ::openat(m_folder.descriptor(), name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::getuid())
        return result;
    int taken = 0;
    do
        taken = ::flock(file.descriptor(), LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    // Only EWOULDBLOCK proves that another open of the file holds the lock; other errors stay
    // Failed, and the file closes on return.
    if (taken != 0) {
        if (errno == EWOULDBLOCK)
            result.outcome = Lock::HeldElsewhere;
        return result;
    }
    result.outcome = Lock::Taken;
    result.file = std::move(file);
    return result;
}

QByteArray RuntimeDirectory::pathThroughDescriptor(const QByteArray &name) const
{
    // With descriptor 7 this gives "/proc/self/fd/7/" plus the name, valid only in this process
    // and while the folder stays open.
    return "/proc/self/fd/" + QByteArray::number(m_folder.descriptor()) + '/' + name;
}

void RuntimeDirectory::remove(const QByteArray &name) const
{
    ::unlinkat(m_folder.descriptor(), name.constData(), 0);
}

} // namespace velmora::app
