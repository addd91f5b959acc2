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

} // namespace velmora::game
