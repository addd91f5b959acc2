// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace velmora::game {

// What a picture file's bitmap headers declare, judged from its bytes alone;
// reading the file is PictureFile's.

// Whether `bytes` hold everything their bitmap headers declare: the headers,
// the palette and masks, and the pixel data (for RLE, a stream up to its
// end-of-bitmap mark). A file cut short, or of a kind this cannot size, is not
// a bitmap to decode.
bool bitmapDataComplete(std::string_view bytes);

// Whether the pixel data of `bytes` is a run-length stream (RLE8 or RLE4): one
// that may leave pixels unset, by ending a line or the bitmap early or by
// jumping over them.
bool bitmapIsRunLengthEncoded(std::string_view bytes);

} // namespace velmora::game
