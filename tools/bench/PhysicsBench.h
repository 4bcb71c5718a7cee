// The scene and the measurement shared by the paths of physics_bench.
//
// The pyramid: kPyramidWidth boxes of 1 x 1 m on the bottom row and one
// fewer on each row up (820 boxes for 40), kPyramidSpacing apart along a row,
// each row a box height above the last, density 1 and friction 0.6, on a
// static ground box 100 x 1 m whose top is y = 0. Gravity (0, 10) with y
// pointing down, as in the rooms. Every path steps kStepTime with
// kIterations velocity and position iterations.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

struct PhysicsFixtureRecord;

namespace physicsbench
{

constexpr int32_t kPyramidWidth = 40;
constexpr float kBoxHalf = 0.5f;
constexpr float kPyramidSpacing = 1.125f;
constexpr float kRowHeight = 1.0f;
constexpr float kGroundHalfWidth = 50.0f;
constexpr float kGroundHalfHeight = 0.5f;
constexpr float kDensity = 1.0f;
constexpr float kFriction = 0.6f;
constexpr float kGravity = 10.0f;
constexpr float kStepTime = 1.0f / 60.0f;
constexpr int32_t kIterations = 10;

constexpr int32_t PyramidBoxCount()
{
    return kPyramidWidth * (kPyramidWidth + 1) / 2;
}

// The centre (metres) of box `column` of row `row` (row 0 on the ground).
inline b2Vec2 PyramidBoxCentre(int32_t row, int32_t column)
{
    const int32_t count = kPyramidWidth - row;
    const float left = -float(count - 1) * kPyramidSpacing / 2.0f;
    return b2Vec2(left + float(column) * kPyramidSpacing, -kBoxHalf - float(row) * kRowHeight);
}

inline b2Vec2 GroundCentre()
{
    return b2Vec2(0.0f, kGroundHalfHeight);
}

// What one run measured, and where the scene ended (the check that it
// stood): the top box's centre in metres, the dynamic bodies still awake,
// and the collision events the layer ran (0 on the other paths). The steps
// are timed in the process's CPU time (the machine is shared, and wall time
// counts the waits for a CPU) and in wall time.
struct RunResult
{
    double msPerStep; // CPU time
    double wallMsPerStep;
    b2Vec2 top;
    int32_t awake;
    int64_t events;
};

// Times the steps of one run from its creation.
class StepTimer
{
  public:
    StepTimer();
    // CPU and wall milliseconds per step since the creation.
    void Stop(int32_t steps, RunResult* result) const;

  private:
    double m_cpuStart;
    double m_wallStart;
};

// The number of dynamic bodies of the world that are awake.
int32_t AwakeDynamicBodies(const b2World* world);

// The water scene: kWaterColumns columns of particles (or, in the peer,
// small circle bodies) of radius kWaterRadius on a square grid one diameter
// apart, as many rows as the count needs, the block's bottom kPourHeight
// above the floor of a static container whose inner floor is y = 0 and
// x = -kContainerHalfWidth..kContainerHalfWidth, with walls kContainerHeight
// high (kWallHalf thick on each side). Water flags, the system's defaults
// but the radius. Same gravity and step as the pyramid; each world step
// steps the particles and then the bodies, as a world's sub-step runs it.
constexpr float kWaterRadius = 0.1f;
constexpr int32_t kWaterColumns = 100;
constexpr float kPourHeight = 1.0f;
constexpr float kContainerHalfWidth = 15.0f;
constexpr float kContainerHeight = 30.0f;
constexpr float kWallHalf = 0.5f;
// Bins across the container for the surface check (metres wide).
constexpr float kSurfaceBin = 1.0f;

// Particle `index` (row-major from the bottom row) of a block of `count`.
inline b2Vec2 WaterStart(int32_t index)
{
    const float spacing = 2.0f * kWaterRadius;
    const int32_t row = index / kWaterColumns;
    const int32_t column = index % kWaterColumns;
    const float left = -float(kWaterColumns - 1) * spacing / 2.0f;
    return b2Vec2(left + float(column) * spacing, -kPourHeight - kWaterRadius - float(row) * spacing);
}

// Where the water ended: the particles left, those inside the container
// (centre within a radius of its inner box), and the surface: the highest
// particle of each bin across the container, as the lowest and the highest
// of those heights (metres, y down; close together for a level surface).
struct WaterResult
{
    RunResult timing;
    int32_t count;
    int32_t inside;
    float surfaceHigh;
    float surfaceLow;
};

// Fills the placement fields of `result` from `count` particle positions.
void MeasureWater(const b2Vec2* positions, int32_t count, WaterResult* result);

// The container of the particle paths: floor and two walls, each a kit
// fixture on one static body of `world`; the fixture records go to
// `records` (the caller frees them). False when the kit refused one.
bool BuildContainer(b2World* world, std::vector<PhysicsFixtureRecord*>* records);

// The group paths (PhysicsBenchGroups.cpp), in the same container and with
// the same particles as the water path: kElasticBlocks elastic squares of
// kElasticBlockHalf half width side by side (about 2,000 particles), or a
// red and a blue block of colour-mixing water of kMixingBlockHalfWidth x
// kMixingBlockHalfHeight each (about 2,000), their bottoms kPourHeight
// above the floor.
constexpr int32_t kElasticBlocks = 5;
constexpr float kElasticBlockHalf = 1.5f;
constexpr float kMixingBlockHalfWidth = 3.0f;
constexpr float kMixingBlockHalfHeight = 1.875f;

enum class GroupScene
{
    Elastic,
    Mixing,
};

// Where a group scene ended: the water path's measures, the largest change
// of an elastic block's radius of gyration as a share of the one it was
// made with, and the particles that hold both red and blue.
struct GroupResult
{
    WaterResult water;
    float shapeChange;
    int32_t bothColours;
};

// Returns false (with a message) when the scene could not be built.
bool RunGroups(GroupScene scene, int32_t steps, GroupResult* result);

// The water path: `count` water particles in the container, the kit's world
// holding only the container. Returns false (with a message) when the scene
// could not be built.
bool RunWater(int32_t count, int32_t steps, WaterResult* result);

// The layer path: a world of instances bound through the fixture binding,
// stepped by the room update with write-back and contact replay. Returns
// false (with a message) when the scene could not be built.
bool RunLayer(int32_t steps, RunResult* result);

// The filter path: `boxes` box instances bound (milliseconds of CPU time for
// all of them), then one ground instance whose slot widens the boxes' mask
// (milliseconds of that binding), with the fixtures its refresh compared and
// the boxes whose fixture then holds the ground's bit (all of them).
struct FilterResult
{
    double bindMs;
    double widenMs;
    int32_t boxes;
    uint64_t compared;
    int32_t widened;
};
bool RunFilter(int32_t boxes, FilterResult* result);

} // namespace physicsbench
