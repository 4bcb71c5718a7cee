// Type numbers of the sequence family: the track types, which also name the
// key class of a keyed track, plus the two event lists of a sequence.
#pragma once

#include <cstdint>

enum SequenceTrackType : int32_t
{
    kTrackTypeNone = 0, // a bare track
    kTrackTypeGraphic = 1,
    kTrackTypeAudio = 2,
    kTrackTypeReal = 3,
    kTrackTypeColour = 4,
    kTrackTypeBool = 5,
    kTrackTypeString = 6,
    kTrackTypeSequence = 7,
    kTrackTypeClipMask = 8,
    kTrackTypeClipMaskMask = 9,
    kTrackTypeClipMaskSubject = 10,
    kTrackTypeGroup = 11,
    // 12 is not used.
    kTrackTypeSpriteFrames = 13,
    kTrackTypeInstance = 14,
    // Key types only: the message-event and moment keyframes of a sequence.
    kKeyTypeMessageEvent = 15,
    kKeyTypeMomentEvent = 16,
    kTrackTypeText = 17,
};

// Parameter tracks (real, colour, bool and string) drive a value of their
// parent instead of making an evaluation node of their own.
constexpr bool SequenceTrackType_IsParameter(int32_t type)
{
    return type >= kTrackTypeReal && type <= kTrackTypeString;
}

// interface settled
