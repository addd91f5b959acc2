#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace velmora::ui {

// The optional picture of the character, "Char.bmp" in the save folder. None
// when there is no such file; throws GameError when it is not a readable bitmap.
std::optional<QImage> readCharacterPicture(const QString &folder);

} // namespace velmora::ui
