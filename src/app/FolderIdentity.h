// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace velmora::app {

// What makes a directory the same one however it is reached: symbolic links,
// "..", a trailing slash and bind mounts all lead to one device and inode.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
};

// Nothing when `folder` cannot be looked at.
std::optional<FolderIdentity> identifyFolder(const QString &folder);

} // namespace velmora::app
