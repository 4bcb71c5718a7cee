// The EMBI and TGIN chunk bodies (see GameDataEmbeddedImages and
// GameDataTextureGroups in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A TGIN group record: name and five list offsets.
constexpr uint32_t kGameDataTextureGroupRecordSize = 24;

CGameDataBlock GameDataEncode_EmbeddedImages(const GameDataEmbeddedImages& images);
CGameDataBlock GameDataEncode_TextureGroups(const GameDataTextureGroups& groups);
