// Fuzz target of the GIF reader: any bytes give null or a whole image, with
// everything giflib and the reader took given back. Built with libFuzzer by
// scripts/fuzz, and as a plain program (GameDataFuzzReplay.cpp) that replays
// the seed corpus in the tests.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    int width = 0;
    int height = 0;
    MemoryManager_Free(ReadGIF(data, static_cast<int>(size), &width, &height));
    return 0;
}
