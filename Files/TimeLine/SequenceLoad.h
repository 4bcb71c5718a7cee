// Sequences and animation curves read from the game data: the SEQN chunk
// (sequences with their tracks, keyframes, event handlers, messages and
// moments) and the ACRV chunk (curves). A sprite's sequence block holds one
// sequence record (SequenceSprite.h).
//
// Layout: 32-bit little-endian words (int32 unless marked float); a text is
// the file offset of a NUL-terminated string, 0 for none. Records follow one
// another without padding, so every count decides where the next field is.
//
//   SEQN          {word not read, count, count sequence-record offsets (0: a
//                  sequence with every default)}
//   sequence      {name, loopmode, playbackSpeed (float), playbackSpeedType,
//                  length (float), xorigin, yorigin, volume (float),
//                  message keyframe count, message keyframes, track count,
//                  tracks, event-handler count, handlers {event index,
//                  function name (never 0)}, moment keyframe count, moments}
//   keyframe      {frame (float), length (float), stretch, word not read,
//                  channel count, channel records}
//   message       {channel, message count, message texts}
//   moment        {channel, count, function name only when count > 0}
//   track         {type name (two letters, then the type), name, subType,
//                  traits, defaultFlag, tag count, resource count, sub-track
//                  count, tags {type, linked track id only for type 0},
//                  resources {kind, an embedded curve only for
//                  "VLAnimCurve"}, sub-tracks, keyframe list}
//   keyframe list (keyed types only) aligned to 4 bytes of the file:
//                 {interpolation (real and colour only), count, keyframes}
//   key channels  graphic, instance, sequence, sprite frames {channel, index};
//                 audio {channel, sound, emitter, playback mode};
//                 text {channel, text, wrap (1: true), alignment, font};
//                 bool {channel, value (low byte)}; string {channel, text};
//                 colour {channel, colour, embedded flag, curve index} and
//                 real {channel, value (float), embedded flag, curve index},
//                 each followed by its embedded curve when the flag is set
//   ACRV          {word not read, count, count curve-record offsets (never 0)}
//   curve         {name, then the embedded-curve record (AnimCurve.h)}
//
// Every offset and count is checked against the image before it is used. A
// bad one (and a track type name of none of the fourteen types, an event
// handler without a function name, a curve slot without a record) fails the
// reader with a "bad game data: <chunk> ..." line; the chunk's loader then
// drops what it made for the chunk and answers false, which stops the load.
#pragma once

#include <cstdint>

class CAnimCurve;
class CSequenceBaseTrack;
struct GameDataChunk;
struct GameDataReader;

// The SEQN chunk: sequence i in slot i of the sequence table (made from an
// empty table), marked as coming from the game data.
bool Sequence_Load(const GameDataChunk& chunk);
// The ACRV chunk: curve i in slot i of the curve table whatever the chunk
// order; curves that earlier chunks registered there (track resources) move
// to later slots first, their ids following.
bool AnimCurve_Load(const GameDataChunk& chunk);

// One track record at *at, with its tags, own curves, sub-tracks and
// keyframes; *at moves past it. Null, with the reader failed, on bad data.
CSequenceBaseTrack* Sequence_LoadTrack(GameDataReader* reader, uint32_t* at);
// One embedded curve at *at (a track's own curve), entered in the curve
// table; *at moves past it. Null, with the reader failed, on bad data.
CAnimCurve* AnimCurve_LoadEmbedded(GameDataReader* reader, uint32_t* at);

// How many sequences and curves the last successful loads of the two chunks
// made.
int32_t Sequence_GameDataCount();
int32_t AnimCurve_GameDataCount();
