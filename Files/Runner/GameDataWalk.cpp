// The container check and the chunk walk both passes (and the debug
// companion) share, so the size rule and the zero-length rule cannot drift
// apart between them.
#include "Files/Runner/GameData.h"

#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"

namespace
{

// Builds the word byte by byte, lowest byte first, so the result depends on neither the host's
// byte order nor the alignment of the address. Bytes 10 01 00 00 (hex) give 0x110, which is 272.
uint32_t ReadWord(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

const char* NameOrNone(const char* fileName)
{
    return fileName != nullptr ? fileName : "(unnamed)";
}

} // namespace

bool GameData_CheckContainer(const uint8_t* image, uint32_t size, const char* fileName)
{
    if (image == nullptr)
    {
        g_pConsole->Output("Game data %s: no data\n", NameOrNone(fileName));
        return false;
    }
    // A size equal to the head is refused too, so a container without chunks does not pass.
    if (size <= kGameDataContainerHead)
    {
        g_pConsole->Output("Game data %s is %u bytes, too short for its FORM container\n", NameOrNone(fileName), size);
        return false;
    }
    const uint32_t formLength = ReadWord(image + 4);
    // Summed in 64 bits: a length near the 32-bit limit would otherwise wrap to a small number
    // that could match the size.
    const uint64_t needed = uint64_t(formLength) + kGameDataContainerHead;
    if (needed != size)
    {
        g_pConsole->Output("Game data %s is %u bytes but its FORM length %u needs %llu\n", NameOrNone(fileName), size,
                           formLength, static_cast<unsigned long long>(needed));
        return false;
    }
    return true;
}

bool GameData_WalkChunks(const uint8_t* image, uint32_t size, GameDataChunkVisitor visit, void* context)
{
    if (image == nullptr)
        return false;
    bool result = true;
    uint32_t position = kGameDataContainerHead;
    while (position < size)
    {
        // The loop condition keeps position below size, so this subtraction cannot wrap. No chunk
        // tag has been read yet, hence the container's own tag in the message.
        if (size - position < kGameDataChunkHead)
        {
            g_pConsole->Output("bad game data: %s at offset %u\n", "FORM", position);
            return false;
        }
        GameDataChunk chunk = {};
        memcpy(chunk.tag, image + position, 4);
        chunk.tag[4] = '\0';
        chunk.length = ReadWord(image + position + 4);
        chunk.dataOffset = position + kGameDataChunkHead;
        // Compared with the bytes left instead of adding length to the offset, since that sum
        // could wrap past 32 bits.
        if (chunk.length > size - chunk.dataOffset)
        {
            g_pConsole->Output("bad game data: %s at offset %u\n", chunk.tag, position + 4);
            return false;
        }
        // A visitor that returns false does not end the walk: later chunks are still visited and
        // only the final result turns false. Empty chunks are stepped over without a visit.
        if (chunk.length != 0 && !visit(chunk, context))
            result = false;
        position = chunk.dataOffset + chunk.length;
    }
    return result;
}
