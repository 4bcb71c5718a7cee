// The particle built-ins: single particles, deletion by index and region,
// flags, the count and the system's settings.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Function/Function_PhysicsParticleInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsKit.h"
#include "Files/Support/DsList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Lets scripts create, delete and flag single particles and read or change the settings of the
// room's particle system. The handlers start at ParticleWorldOrRaise, which gives a world that has
// a particle system or raises an error under the built-in's name. Positions, velocities and sizes
// are multiplied by the world's scale on the way in, and the radius is divided by it on the way
// out. The getters share GetSetting, so they treat a missing world alike. ParticleWorldOrRaise and
// ParticleColourOf lie outside the unnamed namespace because the group built-ins use them too.
constexpr const char* kNoWorldSuffix = "() The current room does not have a physics world representation";
// Maps an alpha of 0 to 1 onto a byte: 1 gives 255, and 0.5 gives 127.5, which is cut to 127.
constexpr float kAlphaBytes = 255.0f;
// A delete region's polygon takes at most this many points.
constexpr int32_t kMaxRegionPoints = b2_maxPolygonVertices;

constexpr int kArg0 = 0;
constexpr int kArg1 = 1;
constexpr int kArg2 = 2;
constexpr int kArg3 = 3;
constexpr int kArg4 = 4;
constexpr int kArg5 = 5;
constexpr int kArg6 = 6;
constexpr int kArg7 = 7;

// int(value) without leaving the int32 range (NaN counts as 0).
int32_t SaturatedInt(float value)
{
    // NaN must be caught first: it fails both comparisons below and would reach the cast, where
    // converting it is undefined behaviour.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<float>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The largest int32, 2147483647, has no exact float and becomes 2147483648 here. With >= that
    // value is caught as well, and the largest float below it, 2147483520, still fits the cast.
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The angle is always 0, so a shape is only moved and never turned.
b2Transform TransformAt(float x, float y)
{
    b2Transform transform;
    transform.Set(b2Vec2(x, y), 0.0f);
    return transform;
}

// A setting's getter: -1 without a world, else the value.
template <typename Get> void GetSetting(RValue& result, const char* name, Get get)
{
    // Stays as the result if the world is missing. Otherwise get runs once, and its integer or
    // float value is widened to double.
    result = RValue_MakeReal(-1.0);
    if (CPhysicsWorld* world = ParticleWorldOrRaise(name))
        result = RValue_MakeReal(static_cast<double>(get(world)));
}

} // namespace

// Also refuses a world whose particle system is null, so callers may use world->particles without
// a test of their own.
CPhysicsWorld* ParticleWorldOrRaise(const char* name)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr || world->particles == nullptr)
    {
        RaiseRuntimeError("%s%s", name, kNoWorldSuffix);
        return nullptr;
    }
    return world;
}

// The lowest byte of the colour number becomes the first member, so 0x332211 gives 0x11, 0x22 and
// 0x33.
PhysicsParticleColour ParticleColourOf(int32_t colour, float alpha)
{
    const uint32_t bits = static_cast<uint32_t>(colour);
    // The product is limited to the int32 range before the cast, since converting a float that
    // does not fit is undefined. Only the low eight bits are used afterwards.
    const uint32_t alphaBits = static_cast<uint32_t>(SaturatedInt(alpha * kAlphaBytes));
    return PhysicsParticleColour{static_cast<uint8_t>(bits & 0xFFu), static_cast<uint8_t>((bits >> 8) & 0xFFu),
                                 static_cast<uint8_t>((bits >> 16) & 0xFFu), static_cast<uint8_t>(alphaBits & 0xFFu)};
}

// ---- Particles ------------------------------------------------------------------------------

void F_PhysicsParticleCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(-1.0);
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_create");
    if (world == nullptr)
        return;
    // With a scale of 0.1, a script position of 200 becomes 20 in the physics world. Velocities
    // are scaled the same way.
    const float s = world->scale;
    // Zeroes the whole definition first, so a member not set below does not hold a random value.
    PhysicsParticleDef definition = {};
    definition.flags = ZkGU32(args, kArg0);
    definition.position = b2Vec2(ZkGF(args, kArg1) * s, ZkGF(args, kArg2) * s);
    definition.velocity = b2Vec2(ZkGF(args, kArg3) * s, ZkGF(args, kArg4) * s);
    definition.colour = ParticleColourOf(ZkGI32(args, kArg5), ZkGF(args, kArg6));
    // This number is the category that F_PhysicsParticleSetCategoryFlags later compares with.
    definition.userData = ZkGI32(args, kArg7);
    result = RValue_MakeReal(world->particles->CreateParticle(definition));
}

// The unnamed result parameter is left untouched, as in the other handlers here that return
// nothing.
void F_PhysicsParticleDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_delete"))
        world->particles->DestroyParticle(ZkGI32(args, kArg0));
}

void F_PhysicsParticleDeleteRegionCircle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_delete_region_circle");
    if (world == nullptr)
        return;
    const float s = world->scale;
    b2CircleShape circle;
    // The circle is centred on its own origin; the transform passed below moves it to the script's
    // position. Setting both would move it twice.
    circle.m_p.SetZero();
    circle.m_radius = ZkGF(args, kArg2) * s;
    world->particles->DestroyParticlesInShape(circle, TransformAt(ZkGF(args, kArg0) * s, ZkGF(args, kArg1) * s));
}

void F_PhysicsParticleDeleteRegionBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_delete_region_box");
    if (world == nullptr)
        return;
    const float s = world->scale;
    b2PolygonShape box;
    // SetAsBox takes half extents. Arguments of 10 and 5 therefore cover a box 20 wide and 10 high
    // around the given centre.
    box.SetAsBox(ZkGF(args, kArg2) * s, ZkGF(args, kArg3) * s);
    world->particles->DestroyParticlesInShape(box, TransformAt(ZkGF(args, kArg0) * s, ZkGF(args, kArg1) * s));
}

// The list holds x, y, x, y, ...; an odd last entry is left out and at most
// the first points a polygon takes are used. Too few points or a degenerate
// hull give the kit's fallback box.
void F_PhysicsParticleDeleteRegionPoly(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_delete_region_poly");
    if (world == nullptr)
        return;
    // A missing list or an empty one ends the call quietly and deletes nothing.
    CDS_List* list = DsList_Resolve(ZkGI32(args, kArg0));
    if (list == nullptr || list->Size() == 0)
        return;
    const float s = world->scale;
    // Integer division drops an odd last entry: 5 entries give 2 points. With a limit of 8, 20
    // entries give 10 points, cut to 8, which keeps the writes below inside the array.
    const int32_t count = std::min(list->Size() / 2, kMaxRegionPoints);
    const RValue* entries = list->Entries();
    b2Vec2 points[kMaxRegionPoints];
    for (int32_t i = 0; i < count; ++i)
        points[i] = b2Vec2(ZkGF(entries, 2 * i) * s, ZkGF(entries, 2 * i + 1) * s);
    b2PolygonShape polygon;
    PhysicsKit_SetPolygon(&polygon, points, count);
    // The points are already in world positions, so the transform must not move them.
    world->particles->DestroyParticlesInShape(polygon, TransformAt(0.0f, 0.0f));
}

void F_PhysicsParticleSetFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_flags");
    if (world == nullptr)
        return;
    const int32_t index = ZkGI32(args, kArg0);
    // Particle indexes run from 0 to Count() - 1. An index outside that range is skipped without
    // an error.
    if (index >= 0 && index < world->particles->Count())
        world->particles->SetFlags(index, ZkGU32(args, kArg1));
}

// Category 0 takes every particle.
void F_PhysicsParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_category_flags");
    if (world == nullptr)
        return;
    const int32_t category = ZkGI32(args, kArg0);
    const uint32_t flags = ZkGU32(args, kArg1);
    CPhysicsParticleSystem* particles = world->particles;
    // Walks the whole system, so the cost grows with the number of particles and not with the size
    // of the category.
    for (int32_t i = 0; i < particles->Count(); ++i)
    {
        // Because 0 matches everything, particles created with user data 0 cannot be picked out on
        // their own.
        if (category == 0 || particles->UserData(i) == category)
            particles->SetFlags(i, flags);
    }
}

// Uses the settings getter, so a missing world gives -1 while an empty system gives its count of
// 0.
void F_PhysicsParticleCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GetSetting(result, "physics_particle_count", [](CPhysicsWorld* world) { return world->particles->Count(); });
}

// ---- Settings ---------------------------------------------------------------------------------

void F_PhysicsParticleGetMaxCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GetSetting(result, "physics_particle_max_count", [](CPhysicsWorld* world) { return world->particles->MaxCount(); });
}

void F_PhysicsParticleGetRadius(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Undoes the scaling of the setter: with a scale of 0.1, a radius of 20 is stored as 2 and
    // reads back as 20, apart from float rounding.
    GetSetting(result, "physics_particle_radius",
               [](CPhysicsWorld* world) { return world->particles->Radius() / world->scale; });
}

void F_PhysicsParticleGetDensity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Density passes through without scaling in both the getter and the setter, and so do damping
    // and gravity scale.
    GetSetting(result, "physics_particle_density", [](CPhysicsWorld* world) { return world->particles->Density(); });
}

void F_PhysicsParticleGetDamping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GetSetting(result, "physics_particle_damping", [](CPhysicsWorld* world) { return world->particles->Damping(); });
}

void F_PhysicsParticleGetGravityScale(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GetSetting(result, "physics_particle_gravity_scale",
               [](CPhysicsWorld* world) { return world->particles->GravityScale(); });
}

void F_PhysicsParticleSetMaxCount(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_max_count"))
        world->particles->SetMaxCount(ZkGI32(args, kArg0));
}

void F_PhysicsParticleSetRadius(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The radius is a length, so unlike the settings after it, it must be converted to physics
    // units.
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_radius"))
        world->particles->SetRadius(ZkGF(args, kArg0) * world->scale);
}

void F_PhysicsParticleSetDensity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_density"))
        world->particles->SetDensity(ZkGF(args, kArg0));
}

void F_PhysicsParticleSetDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_damping"))
        world->particles->SetDamping(ZkGF(args, kArg0));
}

void F_PhysicsParticleSetGravityScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* world = ParticleWorldOrRaise("physics_particle_set_gravity_scale"))
        world->particles->SetGravityScale(ZkGF(args, kArg0));
}
