// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayBackend.h"

namespace velmora::tray {

TrayBackend::~TrayBackend() = default;

} // namespace velmora::tray
