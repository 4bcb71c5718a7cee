// Track records of the SEQN chunk, with their tags, resources, sub-tracks and
// keyframe list (see GameDataSequence.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A track record before its tags.
constexpr uint32_t kGameDataTrackHead = 32;

// One track record, sub-tracks included, at the end of `block`; `context`
// names the track in error messages.
void GameDataEncode_Track(CGameDataBlock& block, const GameDataTrack& track, const std::string& context,
                          std::vector<std::string>& errors);
// Track records one after the other, each named `context` and its position.
void GameDataEncode_Tracks(CGameDataBlock& block, const std::vector<GameDataTrack>& tracks, const std::string& context,
                           std::vector<std::string>& errors);
