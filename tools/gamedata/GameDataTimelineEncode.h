// The TMLN chunk body (see GameDataTimeline in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A timeline record before its moments, one moment, and a code record.
constexpr uint32_t kGameDataTimelineRecordSize = 8;
constexpr uint32_t kGameDataTimelineMomentSize = 8;
constexpr uint32_t kGameDataTimelineCodeSize = 4;

CGameDataBlock GameDataEncode_Timelines(const GameDataTimelines& timelines, const GameDataCodeTable& table,
                                        std::vector<std::string>& errors);
