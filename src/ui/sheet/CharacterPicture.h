// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include <optional>

class QLabel;
class QWidget;

namespace velmora::game {
struct PictureFile;
}

namespace velmora::ui {

// The optional picture of the character, as read from "Char.bmp" in the save
// folder. None when there is no such file, or something other than a file has
// the name; throws IoError when it could not be read, InvalidBitmapError when
// it is not a whole, readable bitmap.
std::optional<QImage> decodeCharacterPicture(const game::PictureFile &file);

// Shows `image` in `frame`, unscaled from its top-left corner: only what fits
// can be seen. A picture that leaves nothing of `placeholder` (beneath the
// frame) to be seen hides it, from a screen reader too, which reads what lies
// beneath as well as what is seen.
void showCharacterPicture(const QImage &image, QLabel *frame, QWidget *placeholder);

} // namespace velmora::ui
