// The chunk record of the chunk whose header lies at file offset `at` of a
// game-data image the writer built (tag and length read from the header), as
// the dispatcher hands chunks to their loaders.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Runner/GameData.h"

GameDataChunk TestGameData_ChunkAt(const std::vector<uint8_t>& image, uint32_t at);
