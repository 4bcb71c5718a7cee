// The ROOM chunk body (see GameDataRoom in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

constexpr uint32_t kGameDataRoomRecordSize = 96;
constexpr size_t kGameDataRoomSlotLimit = 8; // backgrounds and views per room
// Record versions from which the layer and sequence lists are written.
constexpr int32_t kGameDataRoomVersionLayers = 2;
constexpr int32_t kGameDataRoomVersionSequences = 3;

CGameDataBlock GameDataEncode_Rooms(const GameDataRooms& rooms, const GameDataCodeTable& table,
                                    std::vector<std::string>& errors);
