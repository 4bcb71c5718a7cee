// The SEQN chunk body and the sequence record that SEQN and an extended sprite
// record's sequence block share (see GameDataSequence.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A sequence record before its message keyframe count.
constexpr uint32_t kGameDataSequenceHead = 32;
// An event-handler entry: event index, function name.
constexpr uint32_t kGameDataEventHandlerSize = 8;

// One sequence record at the end of `block`; `context` names it in errors.
void GameDataEncode_SequenceRecord(CGameDataBlock& block, const GameDataSequence& sequence, const std::string& context,
                                   std::vector<std::string>& errors);

CGameDataBlock GameDataEncode_Sequences(const GameDataSequences& sequences, std::vector<std::string>& errors);
