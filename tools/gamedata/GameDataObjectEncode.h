// The OBJT chunk body (see GameDataObject in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// Format versions that change the object record.
constexpr uint8_t kGameDataObjectFormatLastWithoutPhysics = 5;
constexpr uint8_t kGameDataObjectFormatLastWithoutFriction = 8;

CGameDataBlock GameDataEncode_Objects(const GameDataObjects& objects, uint8_t formatVersion,
                                      const GameDataCodeTable& table, std::vector<std::string>& errors);
