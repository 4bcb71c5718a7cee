// A sprite's own sequence: the sequence record of a sprite record's sequence
// block, read into a sequence outside the sequence table, and the playback
// settings the sprite built-ins read and write through it.
#pragma once

#include <cstdint>

class CSequence;
struct GameDataReader;

// The sequence record at file offset `at` (after the block's skipped word)
// read into a new sequence, kept alive as a root of the collector until
// Sequence_FreeForSprite; its origin is written out. Null, with the reader
// failed, on bad data.
CSequence* Sequence_LoadForSprite(GameDataReader* reader, uint32_t at, float* xOrigin, float* yOrigin);
// Lets the collector have it; null is ignored.
void Sequence_FreeForSprite(CSequence* sequence);

// The playback speed and speed type of the sequence; null is ignored.
void Sequence_GetPlayback(const CSequence* sequence, float* speed, int32_t* speedType);
void Sequence_SetPlayback(CSequence* sequence, float speed, int32_t speedType);
