// Fuzz target of the PNG reader (PNG_Decode): any bytes give null or a whole image, and the shared
// decoder is released after each. Built with libFuzzer by scripts/fuzz, and
// as a plain program (GameDataFuzzReplay.cpp) that replays the seed corpus in
// the tests.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    int width = 0;
    int height = 0;
    PNG_Decode(data, static_cast<int>(size), &width, &height, false);
    PNG_Free();
    return 0;
}
