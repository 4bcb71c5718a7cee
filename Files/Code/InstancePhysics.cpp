// An instance's physics fixture, built from its object's physics settings.
#include "Files/Code/Instance.h"

#include "Files/Base/Console.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstdio>

namespace
{
// The two shape errors are formatted into a buffer of this size first.
constexpr int kPhysicsErrorBufferSize = 512;
// Largest difference of the two image scales a circle accepts.
constexpr float kCircleScaleTolerance = 0.0001f;
// A circle's shape data: the centre, then a point whose x is the radius.
constexpr int32_t kCircleMinPoints = 2;
constexpr int32_t kFloatsPerPoint = 2;

// Raises the error; while errors are suppressed it returns, and the instance
// gets no fixture either way.
void RaiseShapeError(const char* format, const char* objectName)
{
    char text[kPhysicsErrorBufferSize];
    std::snprintf(text, sizeof text, format, objectName != nullptr ? objectName : "");
    RaiseRuntimeError("%s", text);
}

void CopySettings(InstanceFixture* fixture, const ObjectPhysicsSettings& physics)
{
    fixture->linearDamping = physics.linearDamping;
    fixture->angularDamping = physics.angularDamping;
    fixture->sensor = physics.sensor;
    fixture->collisionGroup = physics.collisionGroup;
    fixture->density = physics.density;
    fixture->restitution = physics.restitution;
    fixture->friction = physics.friction;
    fixture->awake = physics.awake;
    fixture->kinematic = physics.kinematic != 0 ? 1 : 0;
}

// Owns the polygon points of a fixture record while it is built and bound.
struct FixturePoints
{
    float* data = nullptr;
    FixturePoints() = default;
    FixturePoints(const FixturePoints&) = delete;
    FixturePoints& operator=(const FixturePoints&) = delete;
    ~FixturePoints()
    {
        if (data != nullptr)
            ZK_FREE(data);
    }
};

// Scales the shape's points into metres; a mirrored instance (the scales'
// product negative) takes them last to first, so the winding is kept.
bool BuildPolygon(InstanceFixture* fixture, FixturePoints* storage, const ObjectPhysicsSettings& physics, float scale,
                  float xScale, float yScale)
{
    const int32_t count = physics.pointCount;
    storage->data = static_cast<float*>(ZK_ALLOC(static_cast<size_t>(count) * kFloatsPerPoint * sizeof(float)));
    if (storage->data == nullptr)
        return false;
    const bool reversed = xScale * yScale < 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t from = reversed ? count - 1 - i : i;
        storage->data[i * kFloatsPerPoint] = scale * physics.points[from * kFloatsPerPoint] * xScale;
        storage->data[i * kFloatsPerPoint + 1] = scale * physics.points[from * kFloatsPerPoint + 1] * yScale;
    }
    fixture->shape = kInstanceFixturePolygon;
    fixture->pointCount = count;
    fixture->points = storage->data;
    return true;
}

bool BuildCircle(InstanceFixture* fixture, float* offsetX, float* offsetY, const ObjectDefinitionInfo& info,
                 float scale, float xScale, float yScale)
{
    const ObjectPhysicsSettings& physics = info.physics;
    if (physics.pointCount < kCircleMinPoints)
    {
        RaiseShapeError("Corrupt shape data for %s\n", info.name);
        return false;
    }
    if (std::fabs(xScale - yScale) >= kCircleScaleTolerance)
    {
        RaiseShapeError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                        info.name);
        return false;
    }
    const float centreX = physics.points[0];
    const float centreY = physics.points[1];
    const float radius = physics.points[kFloatsPerPoint];
    fixture->shape = kInstanceFixtureCircle;
    // Mirrored on both axes, the scales are negative; a radius never is.
    fixture->radius = std::fabs(scale * radius * xScale);
    *offsetX = -(centreX * xScale);
    *offsetY = -(centreY * xScale);
    return true;
}
} // namespace

void CInstance::CreatePhysicsFixture(CRoom* room)
{
    const InstancePhysicsServices& physics = Instance_Physics();
    CPhysicsWorld* world = physics.roomWorld != nullptr ? physics.roomWorld(room) : nullptr;
    if (world == nullptr)
        return;

    const InstanceGameLoopServices& loop = Instance_GameLoop();
    ObjectDefinitionInfo info{};
    const bool known = objectDef != nullptr && loop.describeObject != nullptr && loop.describeObject(objectDef, &info);
    if (!known || info.physics.pointCount <= 0 || info.physics.points == nullptr)
    {
        g_pConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }

    InstanceFixture fixture{};
    FixturePoints storage;
    const float scale = physics.pixelToMetre != nullptr ? physics.pixelToMetre(world) : 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    switch (info.physics.shape)
    {
    case kObjectPhysicsBox:
    case kObjectPhysicsPolygon:
        if (!BuildPolygon(&fixture, &storage, info.physics, scale, imageXScale, imageYScale))
            return;
        break;
    case kObjectPhysicsCircle:
        if (!BuildCircle(&fixture, &offsetX, &offsetY, info, scale, imageXScale, imageYScale))
            return;
        break;
    default:
        fixture.shape = kInstanceFixtureNoShape;
        break;
    }
    CopySettings(&fixture, info.physics);
    if (physics.bindFixture != nullptr)
        physics.bindFixture(world, &fixture, this, offsetX, offsetY);
}
