// Drawing of rooms without layers: instances (by their Draw event or their
// sprite), live tiles and particle systems merged by depth, greatest first.
#include "Files/Room/RoomDrawInternal.h"

#include "Files/Background/Background.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Object/Object.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"

#include <algorithm>

namespace
{

// Every depth above the cap is drawn at the cap, while a depth below it passes through unchanged.
void SetItemDepth(float depth)
{
    Gfx_SetDepth(std::min(depth, kRoomLegacyItemDepthMax));
}

// The next instance that may be drawn, from `instance` towards smaller depths.
CInstance* NextDrawable(CInstance* instance)
{
    // The walk goes through roomPrev because callers start at the tail of the active list, where
    // the greatest depth is. Null in gives null out, so the predecessor of the first instance can
    // be passed as it is.
    while (instance != nullptr && !RoomDraw_InstanceReceives(instance))
        instance = instance->roomPrev;
    return instance;
}

// Returns tileCount once no visible tile is left. Tiles come out in array order and nothing here
// sorts them, so the merge below is only right while the array runs from greatest depth to
// smallest.
int32_t NextVisibleTile(const CRoomRecord* room, int32_t index)
{
    while (index < room->tileCount && room->tiles[index].visible == 0)
        ++index;
    return index;
}

// Whether the tile's rectangle (either order) overlaps the bounds.
bool TileOverlaps(const RoomTile& tile, const GfxRect& bounds)
{
    // A negative scale puts the far corner before the near one: x 100, width 32 and xScale -1 give
    // x2 = 68, which the min and max below turn into the span 68 to 100. Touching edges count as
    // overlap.
    const float x2 = tile.x + static_cast<float>(tile.width) * tile.xScale;
    const float y2 = tile.y + static_cast<float>(tile.height) * tile.yScale;
    return std::max(tile.x, x2) >= bounds.left && std::min(tile.x, x2) <= bounds.right &&
           std::max(tile.y, y2) >= bounds.top && std::min(tile.y, y2) <= bounds.bottom;
}

void DrawTile(const RoomTile& tile, const GfxRect& bounds)
{
    SetItemDepth(tile.depth);
    CBackgroundImage* background = Background_Get(tile.backgroundIndex);
    if (background == nullptr || !TileOverlaps(tile, bounds))
        return;
    background->DrawPart(static_cast<uint32_t>(tile.blend), static_cast<float>(tile.sourceX),
                         static_cast<float>(tile.sourceY), static_cast<float>(tile.width),
                         static_cast<float>(tile.height), tile.x, tile.y, tile.xScale, tile.yScale, tile.alpha);
}

// The particle systems' depths, walked downwards.
class ParticleDepths
{
  public:
    ParticleDepths()
    {
        const RoomDrawServices& services = RoomDraw_Services();
        m_depth = services.particleMaxDrawDepth != nullptr ? services.particleMaxDrawDepth() : kRoomParticleDepthNone;
    }
    bool Remain() const { return m_depth > kRoomParticleDepthExhausted; }
    float Depth() const { return m_depth; }
    // Draws the systems at the current depth and steps below it.
    void DrawAndStep()
    {
        const RoomDrawServices& services = RoomDraw_Services();
        SetItemDepth(m_depth);
        if (services.particleDrawAtDepth != nullptr)
            services.particleDrawAtDepth(m_depth);
        // Asked with the depth just drawn, not the capped one, so the walk doesn't lose its place
        // among depths above the cap.
        m_depth = services.particleNextDrawDepthBelow != nullptr ? services.particleNextDrawDepthBelow(m_depth)
                                                                 : kRoomParticleDepthNone;
    }

  private:
    float m_depth;
};

} // namespace

void Room_DrawInstance(CInstance* instance)
{
    if (instance == nullptr)
        return;
    // A Draw event replaces the sprite completely; the sprite is drawn only for objects without
    // one.
    if (instance->objectDef != nullptr && instance->objectDef->HasEvent(kRoomDrawEventType, kRoomDrawEventDraw))
    {
        // Saved and put back rather than cleared, so a draw nested in another instance's Draw
        // event leaves the outer one current again.
        CInstance* previous = g_InstanceBeingDrawn;
        g_InstanceBeingDrawn = instance;
        PerformEventSafe(instance, instance, kRoomDrawEventType, kRoomDrawEventDraw);
        g_InstanceBeingDrawn = previous;
        return;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr)
        return;
    if ((instance->instanceFlags & kInstanceFlagPlainDrawing) != 0)
        SpriteDrawSimple_Instance(sprite, instance);
    else
        SpriteDraw_Instance(sprite, instance);
}

// Each pass draws one item from whichever stream has the greatest depth left. Ties are settled by
// the mix of > and >=: with an instance, a particle system and a tile all at 100, the instance
// goes first, then the particles, then the tile.
void Room_DrawLegacy(const GfxRect& bounds)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    ParticleDepths particles;
    CInstance* instance = NextDrawable(room->activeLast);
    int32_t tile = NextVisibleTile(room, 0);
    for (;;)
    {
        const bool haveInstance = instance != nullptr;
        const bool haveTile = tile < room->tileCount;
        // The 0.0f stands in for an absent item and is never compared, as the tests below check
        // haveInstance and haveTile first.
        const float instanceDepth = haveInstance ? instance->depth : 0.0f;
        const float tileDepth = haveTile ? room->tiles[tile].depth : 0.0f;
        if (particles.Remain() && (!haveInstance || particles.Depth() > instanceDepth) &&
            (!haveTile || particles.Depth() >= tileDepth))
        {
            particles.DrawAndStep();
            continue;
        }
        if (haveInstance && (!haveTile || instanceDepth >= tileDepth))
        {
            // Read on first: the Draw event may insert instances.
            CInstance* previous = instance->roomPrev;
            SetItemDepth(instanceDepth);
            Room_DrawInstance(instance);
            // Whether the predecessor may be drawn is tested after the event, so a change the
            // event made to it counts.
            instance = NextDrawable(previous);
            continue;
        }
        // With neither instance nor tile left, the particle branch above would have taken any
        // remaining system, so all three streams are finished here.
        if (!haveTile)
            break;
        // A Draw event may add or delete tiles: the index is checked again.
        DrawTile(room->tiles[tile], bounds);
        tile = NextVisibleTile(room, tile + 1);
    }
}

void Room_DrawInstancesAndParticles(const GfxRect& /*bounds*/)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    ParticleDepths particles;
    for (CInstance* instance = NextDrawable(room->activeLast); instance != nullptr;)
    {
        // The strict comparison draws an instance before particles of the same depth, as
        // Room_DrawLegacy does.
        while (particles.Remain() && instance->depth < particles.Depth())
            particles.DrawAndStep();
        CInstance* previous = instance->roomPrev;
        SetItemDepth(instance->depth);
        Room_DrawInstance(instance);
        instance = NextDrawable(previous);
    }
    // Systems below the last instance are drawn after it.
    while (particles.Remain())
        particles.DrawAndStep();
}

void Room_DrawInstances(const GfxRect& /*bounds*/)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    for (CInstance* instance = NextDrawable(room->activeLast); instance != nullptr;)
    {
        CInstance* previous = instance->roomPrev;
        SetItemDepth(instance->depth);
        Room_DrawInstance(instance);
        instance = NextDrawable(previous);
    }
}
