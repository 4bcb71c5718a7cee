// The effect systems and types, the speed factor, and firing an effect.
#include "Files/Particle/ParticleEffect.h"

#include "Files/Particle/ParticleEffectKinds.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>
#include <limits>

namespace
{

// The speed the presets are designed for, and how far behind it the game
// may fall before the frames counted set the factor.
constexpr double kEffectDesignSpeed = 30.0;
constexpr double kEffectLagRatio = 1.2;

constexpr float kBelowDepthLayers = 50.0f;
constexpr float kAboveDepthLayers = -15000.0f;
constexpr float kBelowDepthLegacy = 100000.0f;
constexpr float kAboveDepthLegacy = -100000.0f;

int32_t g_belowSystem = -1;
int32_t g_aboveSystem = -1;
bool g_typesMade = false;
int32_t g_types[kEffectTypeCount] = {};

// 0 small, 2 large, anything else medium.
int32_t SizeIndex(int32_t size)
{
    return size == 0 || size == 2 ? size : 1;
}

// A persistent system at the depth, unless `*system` still exists.
void EnsureSystem(int32_t* system, float depth)
{
    if (ParticleSystem_Exists(*system))
        return;
    *system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(*system, depth);
}

// The game speed: the speed timer's setting (truncated) with the layer
// system on, else the current room's speed, 0 without a room.
double GameSpeed()
{
    if (RoomLayers_LayerSystemOn())
        return std::trunc(FrameTimer_GetFPS(&g_GameTimer));
    const CRoomRecord* room = Room_Current();
    return room != nullptr ? static_cast<double>(room->speed) : 0.0;
}

} // namespace

double Effect_SpeedFactor()
{
    const double n = GameSpeed();
    if (!(n > kEffectDesignSpeed))
        return 1.0;
    const double m = static_cast<double>(Frame_GetFPS());
    if (m <= kEffectDesignSpeed)
        return 1.0;
    return n / m < kEffectLagRatio ? kEffectDesignSpeed / n : kEffectDesignSpeed / m;
}

int32_t Effect_Lifetime(double steps, double factor)
{
    const double life = std::nearbyint(steps / factor);
    if (std::isnan(life))
        return 0;
    if (life <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (life >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(life);
}

int32_t Effect_TypeAt(int32_t slot)
{
    if (!g_typesMade || slot < 0 || slot >= kEffectTypeCount)
        return -1;
    return g_types[slot];
}

void Effect_CreateTypes()
{
    for (int32_t& type : g_types)
        type = ParticleType_Create();
    g_typesMade = true;
}

void Effect_EnsureSystems()
{
    const bool layers = RoomLayers_LayerSystemOn();
    EnsureSystem(&g_belowSystem, layers ? kBelowDepthLayers : kBelowDepthLegacy);
    EnsureSystem(&g_aboveSystem, layers ? kAboveDepthLayers : kAboveDepthLegacy);
    if (!g_typesMade)
        Effect_CreateTypes();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Effect_EnsureSystems();
    if (kind < 0 || kind >= kEffectKindCount)
        return;
    const EffectShot shot{below ? g_belowSystem : g_aboveSystem, x, y, SizeIndex(size), colour, Effect_SpeedFactor()};
    Effect_RunKind(kind, shot);
}

void Effect_Clear()
{
    ParticleSystem_ClearParticles(g_belowSystem);
    ParticleSystem_ClearParticles(g_aboveSystem);
}

void Effect_Forget()
{
    g_belowSystem = -1;
    g_aboveSystem = -1;
    g_typesMade = false;
}
