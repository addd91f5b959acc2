#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace velmora::ui {

// The optional picture of the character, "Char.bmp" in the save folder. None
// when there is no such file, or something other than a file has the name;
// throws GameError when it is not a whole, readable bitmap.
std::optional<QImage> readCharacterPicture(const QString &folder);

} // namespace velmora::ui
