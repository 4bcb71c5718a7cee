// The TAGS chunk body (see GameDataTags in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// The asset key of a record: the type in the top byte, the index below.
uint32_t GameDataTags_AssetKey(int32_t type, int32_t index);

CGameDataBlock GameDataEncode_Tags(const GameDataTags& tags);
