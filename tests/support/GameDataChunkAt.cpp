#include "support/GameDataChunkAt.h"

#include <cstring>

GameDataChunk TestGameData_ChunkAt(const std::vector<uint8_t>& image, uint32_t at)
{
    // The tag stays NUL-terminated: four letters in five bytes.
    constexpr size_t kTagLetters = 4;
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, image.data() + at, kTagLetters);
    chunk.dataOffset = at + kGameDataChunkHead;
    std::memcpy(&chunk.length, image.data() + at + kTagLetters, sizeof(chunk.length));
    return chunk;
}
