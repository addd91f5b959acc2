/*
 * Gives the abstract tray interface its one out-of-line destructor definition.
 */
#include "tray/TrayBackend.h"

namespace velmora::tray {

TrayBackend::~TrayBackend() = default;

} // namespace velmora::tray
