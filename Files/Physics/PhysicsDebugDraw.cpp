// Debug drawing of the physics state in room units: the renderer the kit
// walks the world through, the colour and flag conversions, and a body's own
// drawing of its fixtures and joints.
//
// Drawing never throws: the kit calls the renderer from inside its own
// frames, and a body draws from a built-in that must leave the batch as it
// was on any failure.
#include "Files/Physics/PhysicsDebugDraw.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Physics/Physics.h"

#include <cmath>

namespace
{

constexpr PhysicsDebugPrimitives kEnginePrimitives = {Draw_SetColour, Draw_Line, Draw_Triangle, Draw_Ellipse,
                                                      Draw_Point};
PhysicsDebugPrimitives g_Primitives = kEnginePrimitives;

// Length of the axes of a drawn transform, metres.
constexpr float kTransformAxisLength = 0.4f;
constexpr uint32_t kTransformXAxisColour = 0x0000FFu; // red
constexpr uint32_t kTransformYAxisColour = 0xFF0000u; // blue

constexpr int kColourShiftGreen = 8;
constexpr int kColourShiftBlue = 16;
constexpr uint32_t kColourByteMask = 0xFFu;
constexpr double kColourComponentScale = 256.0;

// int(c x 256) kept in 8 bits; a value that is not a number gives 0.
uint32_t ColourByte(float component)
{
    if (!std::isfinite(component))
        return 0;
    return static_cast<uint32_t>(Double_ToInt64Saturated(static_cast<double>(component) * kColourComponentScale)) &
           kColourByteMask;
}

// Runs a drawing step, swallowing any error it raises.
template <typename Draw> void Guarded(Draw draw)
{
    try
    {
        draw();
    }
    catch (...)
    {
    }
}

void Line(b2Vec2 a, b2Vec2 b, float k)
{
    g_Primitives.line(a.x * k, a.y * k, b.x * k, b.y * k);
}

float Scale(const CPhysicsWorld* world)
{
    return world != nullptr && world->scale != 0.0f ? 1.0f / world->scale : 1.0f;
}

} // namespace

void PhysicsDebug_SetPrimitives(const PhysicsDebugPrimitives* primitives)
{
    g_Primitives = primitives != nullptr ? *primitives : kEnginePrimitives;
}

const PhysicsDebugPrimitives& PhysicsDebug_Primitives()
{
    return g_Primitives;
}

uint32_t PhysicsDebug_Colour(const b2Color& colour)
{
    return ColourByte(colour.r) | ColourByte(colour.g) << kColourShiftGreen | ColourByte(colour.b) << kColourShiftBlue;
}

uint32_t PhysicsDebug_KitFlags(uint32_t scriptFlags)
{
    struct FlagPair
    {
        uint32_t script;
        uint32_t kit;
    };
    static constexpr FlagPair kPairs[] = {
        {1u, b2Draw::e_shapeBit}, {2u, b2Draw::e_jointBit}, {4u, b2Draw::e_centerOfMassBit},
        {8u, b2Draw::e_aabbBit},  {64u, b2Draw::e_pairBit},
    };
    uint32_t kit = 0;
    for (const FlagPair& pair : kPairs)
    {
        if ((scriptFlags & pair.script) != 0)
            kit |= pair.kit;
    }
    return kit;
}

// ---- The renderer ----------------------------------------------------------------------------

CPhysicsDebugRender::CPhysicsDebugRender(CPhysicsWorld* owner) : world(owner) {}

CPhysicsDebugRender::~CPhysicsDebugRender() = default;

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            for (int32 i = 0; i < vertexCount; ++i)
                Line(vertices[i], vertices[(i + 1) % vertexCount], k);
        });
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            for (int32 i = 1; i + 1 < vertexCount; ++i)
                g_Primitives.triangle(false, vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k,
                                      vertices[i + 1].x * k, vertices[i + 1].y * k);
        });
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            g_Primitives.ellipse(true, (center.x - radius) * k, (center.y - radius) * k, (center.x + radius) * k,
                                 (center.y + radius) * k);
        });
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            g_Primitives.ellipse(false, (center.x - radius) * k, (center.y - radius) * k, (center.x + radius) * k,
                                 (center.y + radius) * k);
        });
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            Line(p1, p2, k);
        });
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(kTransformXAxisColour);
            Line(xf.p, xf.p + kTransformAxisLength * xf.q.GetXAxis(), k);
            g_Primitives.setColour(kTransformYAxisColour);
            Line(xf.p, xf.p + kTransformAxisLength * xf.q.GetYAxis(), k);
        });
}

// The library's world drawing never asks for points; a point is drawn in its
// colour at its place, whatever the size.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& color)
{
    const float k = Scale(world);
    Guarded(
        [&]
        {
            g_Primitives.setColour(PhysicsDebug_Colour(color));
            g_Primitives.point(p.x * k, p.y * k);
        });
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                                        int32_t count)
{
    if (centres == nullptr)
        return;
    const float k = Scale(world);
    Guarded(
        [&]
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const PhysicsParticleColour c = colours != nullptr ? colours[i] : PhysicsParticleColour{0, 0, 0, 0};
                g_Primitives.setColour(uint32_t(c.r) | uint32_t(c.g) << kColourShiftGreen |
                                       uint32_t(c.b) << kColourShiftBlue);
                const b2Vec2 p = centres[i];
                g_Primitives.ellipse(true, (p.x - radius) * k, (p.y - radius) * k, (p.x + radius) * k,
                                     (p.y + radius) * k);
            }
        });
}
