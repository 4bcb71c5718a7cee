// Keyframe lists of the SEQN records: a track's list of its type, and the
// message and moment keyframes of a sequence (see GameDataSequence.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// The head of a keyframe record: frame, length, stretch, a word, channel count.
constexpr uint32_t kGameDataKeyframeHead = 20;

// The track type a key belongs in.
GameDataTrackType GameDataKey_TrackType(const GameDataKeyChannel& key);

// A track's keyframe list: the interpolation for real and colour tracks, the
// count and the keyframes. A key of another type fails the build.
void GameDataEncode_TrackKeyframes(CGameDataBlock& block, const GameDataTrack& track, const std::string& context,
                                   std::vector<std::string>& errors);
// A sequence's message and moment keyframes, each with its count first.
void GameDataEncode_MessageKeyframes(CGameDataBlock& block, const std::vector<GameDataMessageKeyframe>& keyframes,
                                     const std::string& context);
void GameDataEncode_MomentKeyframes(CGameDataBlock& block, const std::vector<GameDataMomentKeyframe>& keyframes,
                                    const std::string& context);
