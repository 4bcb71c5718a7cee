/*
 * Keeps a sprite's nine-slice object reachable for the garbage collector. The constructor
 * registers the proxy and makes it a root, and Mark passes the marking on to the nine-slice object
 * until Sprite_GCProxy_Detach breaks the link. Both release methods delete the proxy, so it must
 * not be touched after them.
 */
#include "Files/Sprite/SpriteProxy.h"

#include "Files/Code/GC.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite_) : ZkObjectBase(0, kRValueUnset), sprite(sprite_)
{
    kind = kObjectKindContainer;
    ZkObjectBase_Register(this);
    GC_AddRoot(this);
}

Sprite_GCProxy::~Sprite_GCProxy() = default;

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (sprite != nullptr && sprite->nineSlice != nullptr)
        sprite->nineSlice->Mark(bitmap, bitCount);
    return true;
}

void Sprite_GCProxy::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void Sprite_GCProxy::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void Sprite_GCProxy_Detach(Sprite_GCProxy* proxy)
{
    if (proxy == nullptr)
        return;
    // Cleared first, because the proxy can outlive this call while the collector is on and must no
    // longer reach the sprite.
    proxy->sprite = nullptr;
    GC_RemoveRoot(proxy);
    if (!GC_IsEnabled())
        delete proxy;
}
