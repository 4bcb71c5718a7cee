// The EXTN chunk body (see GameDataExtensionPackage in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

constexpr uint32_t kGameDataExtensionPackageHead = 16;
constexpr uint32_t kGameDataExtensionFileHead = 20;
constexpr uint32_t kGameDataExtensionFunctionHead = 24;

CGameDataBlock GameDataEncode_Extensions(const GameDataExtensions& extensions);
