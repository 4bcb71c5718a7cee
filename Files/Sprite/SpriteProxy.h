// The collector proxy of a sprite: while nine-slice settings are attached
// and the collector runs, the sprite's proxy is a permanent root whose
// marking marks the settings, so a sprite keeps its nine-slice object alive.
// Once detached (sprite pointer cleared, out of the roots) it is an ordinary
// unreachable object that the collector frees.
#pragma once

#include "Files/Code/ZkObjectBase.h"

class CSprite;

class Sprite_GCProxy : public ZkObjectBase
{
  public:
    // Registered, kind 7, added to the root set.
    explicit Sprite_GCProxy(CSprite* sprite);
    ~Sprite_GCProxy() override;

    // The base marking; once the proxy is newly marked, its sprite's
    // nine-slice object is marked too.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    CSprite* sprite; // null once detached
};

// The proxy's sprite cleared and the proxy taken out of the roots (deleted
// when the collector is off, since nothing else would free it); null is
// ignored.
void Sprite_GCProxy_Detach(Sprite_GCProxy* proxy);
