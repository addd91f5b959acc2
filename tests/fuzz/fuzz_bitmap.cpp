// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes in the picture's place must be judged without undefined behaviour,
// and a bitmap judged complete stays complete with bytes added after its end.
#include "game/BitmapHeaders.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace velmora::game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (bitmapDataComplete(bytes) && !bitmapDataComplete(std::string(bytes) + '\0'))
        __builtin_trap();
    return 0;
}
