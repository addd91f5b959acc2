// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FolderIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace velmora::app {

std::optional<FolderIdentity> identifyFolder(const QString &folder)
{
    struct stat status {};
    if (folder.isEmpty() || stat(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    return FolderIdentity{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}

} // namespace velmora::app
