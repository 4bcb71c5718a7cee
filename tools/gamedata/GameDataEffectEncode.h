// The FEDS chunk body (see GameDataEffects in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

CGameDataBlock GameDataEncode_Effects(const GameDataEffects& effects);
