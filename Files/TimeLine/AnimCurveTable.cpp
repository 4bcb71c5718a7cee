// The curve table. A slot's index is its curve's id; the first free slot
// takes the next curve, so a destroyed curve's id is the next one handed out.
// The curves of the game data's curve chunk take the slots of their index
// instead (PlaceAt), after ClearLowSlots has moved away whatever an earlier
// chunk registered there.
// Every curve in the table is a permanent root of the collector; leaving the
// table (destruction, the curve's own release, game end) drops the root and
// leaves the curve to the collector, which is never bypassed here.
#include "Files/TimeLine/AnimCurve.h"

#include "Files/Code/GC.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// The table doubles from this capacity; past kMaxCapacity it stays full.
constexpr int32_t kFirstCapacity = 1;
constexpr int32_t kMaxCapacity = int32_t(1) << 30;
} // namespace

CAnimCurveManager g_AnimCurveManager;

bool CAnimCurveManager::Grow()
{
    if (curveCapacity >= kMaxCapacity)
        return false;
    const int32_t capacity = curveCapacity == 0 ? kFirstCapacity : curveCapacity * 2;
    void* block = ZK_REALLOC(curves, sizeof(CAnimCurve*) * size_t(capacity));
    if (block == nullptr)
        return false;
    curves = static_cast<CAnimCurve**>(block);
    std::memset(curves + curveCapacity, 0, sizeof(CAnimCurve*) * size_t(capacity - curveCapacity));
    curveCapacity = capacity;
    return true;
}

bool CAnimCurveManager::Reserve(int32_t capacity)
{
    while (curveCapacity < capacity)
    {
        if (!Grow())
            return false;
    }
    return true;
}

int32_t CAnimCurveManager::FreeSlotFrom(int32_t from) const
{
    for (int32_t slot = from; slot < curveCapacity; ++slot)
    {
        if (curves[slot] == nullptr)
            return slot;
    }
    return -1;
}

CAnimCurve* CAnimCurveManager::NewCurve()
{
    auto* curve = new CAnimCurve();
    // No slot: the unrooted curve is left to the collector.
    return Register(curve) ? curve : nullptr;
}

bool CAnimCurveManager::Register(CAnimCurve* curve)
{
    if (curve == nullptr)
        return false;
    if (curveCount == curveCapacity)
        Grow();
    for (int32_t slot = 0; slot < curveCapacity; ++slot)
    {
        if (curves[slot] == nullptr)
            return PlaceAt(slot, curve);
    }
    return false;
}

bool CAnimCurveManager::PlaceAt(int32_t slot, CAnimCurve* curve)
{
    if (curve == nullptr || slot < 0 || slot >= curveCapacity || curves[slot] != nullptr)
        return false;
    curves[slot] = curve;
    curve->id = slot;
    ++curveCount;
    GC_AddRoot(curve);
    return true;
}

bool CAnimCurveManager::ClearLowSlots(int32_t count)
{
    // Room for every curve from `count` on, so that no move below can fail.
    const int64_t needed = int64_t(count) + curveCount;
    if (count < 0 || needed > kMaxCapacity || !Reserve(static_cast<int32_t>(needed)))
        return false;
    for (int32_t slot = 0; slot < count; ++slot)
    {
        CAnimCurve* curve = curves[slot];
        if (curve == nullptr)
            continue;
        const int32_t to = FreeSlotFrom(count);
        if (to < 0)
            return false;
        // A move within the table: the curve stays a root.
        curves[to] = curve;
        curves[slot] = nullptr;
        curve->id = to;
    }
    return true;
}

bool CAnimCurveManager::Unregister(CAnimCurve* curve)
{
    if (curve == nullptr)
        return false;
    for (int32_t slot = 0; slot < curveCapacity; ++slot)
    {
        if (curves[slot] == curve)
        {
            curves[slot] = nullptr;
            --curveCount;
            GC_RemoveRoot(curve);
            return true;
        }
    }
    return false;
}

void CAnimCurveManager::DestroyCurve(CAnimCurve* curve)
{
    Unregister(curve);
}

CAnimCurve* CAnimCurveManager::GetCurve(int32_t id) const
{
    return id >= 0 && id < curveCapacity ? curves[id] : nullptr;
}

CAnimCurve* CAnimCurveManager::FindCurve(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (int32_t slot = 0; slot < curveCapacity; ++slot)
    {
        CAnimCurve* curve = curves[slot];
        if (curve != nullptr && curve->name != nullptr && std::strcmp(curve->name, name) == 0)
            return curve;
    }
    return nullptr;
}

bool CAnimCurveManager::IsCurve(const void* object) const
{
    if (object == nullptr)
        return false;
    for (int32_t slot = 0; slot < curveCapacity; ++slot)
    {
        if (curves[slot] == object)
            return true;
    }
    return false;
}

void CAnimCurveManager::FreeAll()
{
    for (int32_t slot = 0; slot < curveCapacity; ++slot)
    {
        CAnimCurve* curve = curves[slot];
        // Emptied before the root goes, so that nothing finds a curve on its
        // way out.
        curves[slot] = nullptr;
        if (curve != nullptr)
            GC_RemoveRoot(curve);
    }
    ZK_FREE(curves);
    curves = nullptr;
    curveCount = 0;
    curveCapacity = 0;
    AnimCurve_FreeScratch();
}
