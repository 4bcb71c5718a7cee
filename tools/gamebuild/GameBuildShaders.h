// The old-TV filter's seven shaders, SHDR indices 0..6 without gaps (a gap
// would shift every later handle), each from "<dir>/<name>.vsh" and ".fsh"
// compiled as given. The attribute list names the engine's fixed vertex
// inputs.
#pragma once

#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>

constexpr int32_t kGameBuildShaderCount = 7;
// File and shader names in index order.
extern const char* const kGameBuildShaderNames[kGameBuildShaderCount];
// Positions of the vertex and fragment texts among the eight source texts.
constexpr size_t kGameBuildVertexSource = 2;
constexpr size_t kGameBuildFragmentSource = 3;

// Sets SHDR. False with the reason in `error` when a source is missing,
// empty or holds a NUL byte (the data stores NUL-terminated texts).
bool GameBuild_AddShaders(CGameDataWriter& writer, const std::string& shaderDir, std::string& error);
