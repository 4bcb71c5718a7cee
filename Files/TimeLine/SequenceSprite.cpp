// A sprite's own sequence (SequenceSprite.h).
#include "Files/TimeLine/SequenceSprite.h"
#include "Files/Code/GC.h"
#include "Files/Runner/GameData.h"
#include "Files/TimeLine/Sequence.h"

// Loads a sequence outside the manager's table, releases it and passes its playback settings in
// and out; loading adds a collector root that Sequence_FreeForSprite must take away, or the
// sequence stays alive.
CSequence* Sequence_LoadForSprite(GameDataReader* reader, uint32_t at, float* xOrigin, float* yOrigin)
{
    if (reader == nullptr || reader->failed || at == 0)
        return nullptr;
    auto* sequence = new CSequence();
    // No table holds it: the sprite keeps it alive as a root of its own.
    GC_AddRoot(sequence);
    // A failed load must drop the root again, and it returns before either origin is written.
    if (!sequence->Load(reader, at))
    {
        GC_RemoveRoot(sequence);
        return nullptr;
    }
    if (xOrigin != nullptr)
        *xOrigin = sequence->xorigin;
    if (yOrigin != nullptr)
        *yOrigin = sequence->yorigin;
    return sequence;
}

void Sequence_FreeForSprite(CSequence* sequence)
{
    if (sequence != nullptr)
        GC_RemoveRoot(sequence);
}

void Sequence_GetPlayback(const CSequence* sequence, float* speed, int32_t* speedType)
{
    if (sequence == nullptr)
        return;
    // Either output may be null when the caller wants just the other.
    if (speed != nullptr)
        *speed = sequence->playbackSpeed;
    if (speedType != nullptr)
        *speedType = sequence->playbackSpeedType;
}

void Sequence_SetPlayback(CSequence* sequence, float speed, int32_t speedType)
{
    if (sequence == nullptr)
        return;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = speedType;
}
