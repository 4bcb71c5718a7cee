// The SHDR chunk body (see GameDataShader in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// The fixed part of a shader entry: name, type word, eight source texts and
// the attribute count.
constexpr uint32_t kGameDataShaderEntryHead = 44;
// Extension-block sizes by version: only the version word (0 or less), the
// four sized blobs (1), or also blobs 5 and 6 (2 and up).
constexpr uint32_t kGameDataShaderExtensionVersionOnly = 4;
constexpr uint32_t kGameDataShaderExtensionV1 = 36;
constexpr uint32_t kGameDataShaderExtensionV2 = 48;

CGameDataBlock GameDataEncode_Shaders(const GameDataShaders& shaders, std::vector<std::string>& errors);
