// The ACRV chunk body and the curve records that tracks and keys embed (see
// GameDataSequence.h for the layouts).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// Sizes of the fixed parts: a curve record before its channels, an embedded
// curve before its channels, a channel before its points, and one point.
constexpr uint32_t kGameDataCurveRecordHead = 12;
constexpr uint32_t kGameDataEmbeddedCurveHead = 8;
constexpr uint32_t kGameDataCurveChannelHead = 16;
constexpr uint32_t kGameDataCurvePointSize = 24;

// An embedded curve record at the end of `block`.
void GameDataEncode_EmbeddedCurve(CGameDataBlock& block, const GameDataEmbeddedCurve& curve,
                                  const std::string& context);

CGameDataBlock GameDataEncode_Curves(const GameDataCurves& curves);
