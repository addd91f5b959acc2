// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::game {

// A failed operation. It ends the running handler; the window layer shows its
// message in the error box.
class GameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed file operation, carrying the message the user sees:
// "Read beyond end of file", "Disk full", "File access denied" or "I/O error N".
class IoError : public GameError {
public:
    using GameError::GameError;
};

} // namespace velmora::game
