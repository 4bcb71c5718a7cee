// Animation curves (interface used by the track and key classes).
#pragma once

#include "Files/TimeLine/SequenceBase.h"

#include <cstdint>

struct GameDataReader;

struct CurveSample
{
    float x;
    float y;
};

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
    float Evaluate(float x);
    const CurveSample* GetSamples(int32_t* count);
    void BuildSamples();
    char* name;
    int32_t type;
    int32_t iterations;
    int32_t pointCount;
    CCurvePoint** points;
    int32_t sampleCount;
    int32_t sampleCapacity;
    CurveSample* samples;
};

class CAnimCurve : public CSequenceBaseClass
{
  public:
    CAnimCurve();
    int32_t id;
    char* name;
    int32_t channelCount;
    CAnimCurveChannel** channels;
    bool fromGameData;
};

class CAnimCurveManager
{
  public:
    CAnimCurve* NewCurve();
    void DestroyCurve(CAnimCurve*);
    CAnimCurve* GetCurve(int32_t id) const;
    CAnimCurve* FindCurve(const char* name) const;
    bool IsCurve(const void* object) const;
    // Clears its table entry, count-1, GC_RemoveRoot; false when not in the table.
    bool Unregister(CAnimCurve* curve);
    void FreeAll();
    int32_t curveCount;
    int32_t curveCapacity;
    CAnimCurve** curves;
};

extern CAnimCurveManager g_AnimCurveManager;

CAnimCurve* AnimCurve_ReadEmbedded(GameDataReader* reader, uint32_t* at, const char* chunkName);
