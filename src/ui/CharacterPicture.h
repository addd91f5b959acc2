#pragma once

#include <QImage>

#include <optional>

namespace velmora::game {
struct PictureFile;
}

namespace velmora::ui {

// The optional picture of the character, as read from "Char.bmp" in the save
// folder. None when there is no such file, or something other than a file has
// the name; throws GameError when it could not be read, or is not a whole,
// readable bitmap.
std::optional<QImage> decodeCharacterPicture(const game::PictureFile &file);

} // namespace velmora::ui
