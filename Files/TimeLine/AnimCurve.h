// Animation curves: a curve maps a position x in [0, 1] to a value, once per
// channel. A channel holds points (position, value and two bezier handles)
// and a cached table of samples built from them by the channel's type
// (linear, smooth or bezier); evaluation interpolates in that table.
//
// The table is rebuilt lazily, by change stamps: a point that changed after
// the channel's modified stamp makes the next evaluation (or the next change
// query through the curve) rebuild it, and an unchanged channel answers
// without touching its points until the change counter moves.
//
// Curves of the curve table (assets of the game data and curves made by
// scripts) are permanent roots of the collector for as long as they are in
// the table; embedded curves (those of key data and tracks, id -1) are never
// entered in it and live as long as whatever refers to them. Curves,
// channels and points are collected objects: none of them deletes another.
// Sampling shares one scratch list and runs on the main thread only.
#pragma once

#include "Files/TimeLine/SequenceBase.h"

#include <cstdint>

struct GameDataReader;

// How a channel turns its points into samples; any other value samples as
// linear.
enum CurveChannelType : int32_t
{
    kCurveChannelLinear = 0,
    kCurveChannelSmooth = 1, // centripetal Catmull-Rom through the points
    kCurveChannelBezier = 2, // cubic pieces shaped by the points' handles
};

// Samples per piece (the stretch between two points) of a new channel; a
// bezier channel takes twice as many.
constexpr int32_t kCurveDefaultIterations = 16;
// Most samples a smooth or bezier channel builds: a channel whose points and
// iterations would need more keeps no samples and says so on the console.
constexpr int64_t kCurveMaxSamples = int64_t(1) << 22;

struct CurveSample
{
    float x;
    float y;
};

// One point of a channel: its position and value, then the bezier handles as
// offsets from the point (the in-handle on the side of the previous point,
// the out-handle on the side of the next).
class CCurvePoint : public CSequenceBaseClass
{
  public:
    CCurvePoint();

    float posx, value, handleInX, handleInY, handleOutX, handleOutY;
};

class CAnimCurveChannel : public CSequenceBaseClass
{
  public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Rebuilds the samples at the first point that changed after the
    // channel's modified stamp.
    void RefreshChangeStamp() override;

    // The value at x (clamped to [0, 1]), interpolated in the samples after
    // bringing them up to date. With a single sample its value; with none, 0.
    float Evaluate(float x);
    // Brings the samples up to date, as Evaluate's first step, and returns
    // them with their count.
    const CurveSample* GetSamples(int32_t* count);
    // Rebuilds the samples from the points by the channel's type and raises
    // the modified stamp to the newest of the points'.
    void BuildSamples();

    // Replaces the name with an owned copy of `text` (null for none); false,
    // with the old name kept, when the copy could not be made.
    bool SetName(const char* text);
    // Replaces the point list with `count` entries of `list` (each recorded
    // with the write barrier). Neither empties the samples nor marks the
    // channel changed: the caller decides. False, with nothing changed, when
    // the array could not be made or the count is negative.
    bool SetPoints(CCurvePoint* const* list, int32_t count);
    // Empties the sample table, so that the next evaluation rebuilds it.
    void ClearSamples() { sampleCount = 0; }

    char* name; // owned, or null
    int32_t type;
    int32_t iterations;
    int32_t pointCount;
    CCurvePoint** points; // owned array of pointCount entries; null entries are skipped
    int32_t sampleCount;  // 0: not built
    int32_t sampleCapacity;
    CurveSample* samples; // owned, grows by doubling from 1

  private:
    // Evaluate's first step, shared with GetSamples.
    void UpdateSamples();
    // True at the first non-null point that changed after the modified stamp.
    bool PointsChangedSinceBuild();
    bool AppendSample(float x, float y);
    void SampleLinear();
    void SampleSmooth();
    void SampleBezier();
};

class CAnimCurve : public CSequenceBaseClass
{
  public:
    CAnimCurve();
    ~CAnimCurve() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Both leave the curve table first (when it holds the curve).
    void Release(bool keepSmallMap) override;
    void ClearWeakRefs() override;
    // Takes the newest stamp of the channels that changed since its own.
    void RefreshChangeStamp() override;

    // As CAnimCurveChannel::SetName.
    bool SetName(const char* text);
    // As CAnimCurveChannel::SetPoints, for the channel list.
    bool SetChannels(CAnimCurveChannel* const* list, int32_t count);

    int32_t id; // slot in the curve table; -1 for an embedded curve
    char* name; // owned, or null
    int32_t channelCount;
    CAnimCurveChannel** channels; // owned array of channelCount entries
    bool fromGameData;
};

// The curve table: index = curve id, empty slots null.
class CAnimCurveManager
{
  public:
    // Constructs a curve and enters it in the first free slot (growing the
    // table 0 -> 1 -> 2 -> 4 ... when full) as a permanent root; its id is
    // the slot. Null when no slot could be had.
    CAnimCurve* NewCurve();
    // Takes a curve of the table out of it and drops it from the root set,
    // for the collector to free; null, or a curve not in the table, is
    // ignored.
    void DestroyCurve(CAnimCurve* curve);
    // The slot's curve; null for an id outside [0, capacity) or an empty slot.
    CAnimCurve* GetCurve(int32_t id) const;
    // The first curve, in slot order, named `name`; null when none.
    CAnimCurve* FindCurve(const char* name) const;
    // True when `object` is a curve of the table.
    bool IsCurve(const void* object) const;
    // Clears the table entry holding `curve` (if any), lowers the count,
    // drops it from the root set; false when not in the table.
    bool Unregister(CAnimCurve* curve);
    // Enters a curve made elsewhere (one read from the game data) as
    // NewCurve enters a new one; false, with the curve left as it was, when
    // no slot could be had.
    bool Register(CAnimCurve* curve);
    // Makes slots 0 to count - 1 exist and empty, for curves that must have
    // those ids: the table grows to hold them, and every curve found there
    // moves to the first free slot from `count` on, its id following. False,
    // with nothing moved, when the table could not grow.
    bool ClearLowSlots(int32_t count);
    // Enters a curve in the empty slot `slot` (inside the capacity) as a
    // permanent root, its id the slot; false when the slot is taken or
    // outside the table.
    bool PlaceAt(int32_t slot, CAnimCurve* curve);
    // The curve part of the game-end release: every curve leaves the root
    // set, in slot order, and the table is emptied and freed.
    void FreeAll();

    int32_t curveCount;
    int32_t curveCapacity;
    CAnimCurve** curves;

  private:
    bool Grow();
    // Grows until the capacity holds `capacity` slots.
    bool Reserve(int32_t capacity);
    // The first empty slot from `from` on; -1 when there is none.
    int32_t FreeSlotFrom(int32_t from) const;
};

extern CAnimCurveManager g_AnimCurveManager;

// Reads one embedded curve record at *at (bounded by the reader's image; on
// any bad count/offset/read past the end the reader is failed, naming the
// chunk passed in `chunkName`, and null is returned with nothing leaked);
// advances *at past it. The curve is not entered in the curve table.
CAnimCurve* AnimCurve_ReadEmbedded(GameDataReader* reader, uint32_t* at, const char* chunkName);

// Frees the scratch list that smooth sampling shares (the curve table's
// FreeAll does so at game end); the next smooth build makes a new one.
void AnimCurve_FreeScratch();
