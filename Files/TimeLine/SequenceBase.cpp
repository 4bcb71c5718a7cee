/*
 * Keeps the change stamps and the owned texts of the sequence family. Construction and MarkChanged
 * both take the counter's current value and move it on, so an object whose refreshedStamp lags
 * behind the counter has to refresh at its next query. HasChangedSince does that through the
 * virtual RefreshChangeStamp, in which a container can call TakeStampOf for a child, and that call
 * queries the child in the same way.
 */
#include "Files/TimeLine/SequenceBase.h"

#include "Files/Code/GC.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace
{

// One counter for the whole subsystem; only the main thread uses it.
int32_t g_ChangeCounter = kSequenceFirstChangeStamp;

// The value after `value`, wrapping instead of overflowing.
int32_t NextStamp(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

// Takes the current counter value and advances the counter.
int32_t TakeStamp()
{
    const int32_t stamp = g_ChangeCounter;
    g_ChangeCounter = NextStamp(g_ChangeCounter);
    return stamp;
}

} // namespace

int32_t SequenceChangeCounter()
{
    return g_ChangeCounter;
}

void SequenceChangeCounter_Reset()
{
    g_ChangeCounter = kSequenceFirstChangeStamp;
}

CSequenceBaseClass::CSequenceBaseClass() : ZkObjectBase(0, kRValueUnset), modifiedStamp(0), refreshedStamp(0)
{
    ZkObjectBase_Register(this);
    kind = kObjectKindStruct;
    modifiedStamp = refreshedStamp = TakeStamp();
}

CSequenceBaseClass::~CSequenceBaseClass()
{
    ZkObjectBase_Unregister(this);
}

void CSequenceBaseClass::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void CSequenceBaseClass::RefreshChangeStamp() {}

bool CSequenceBaseClass::HasChangedSince(int32_t stamp)
{
    // With the counter at 10, MarkChanged stores 10 and leaves 11. A container refreshed at 10
    // therefore refreshes on its next query, records 11 and skips this step until the counter
    // moves again.
    if (refreshedStamp < g_ChangeCounter)
    {
        RefreshChangeStamp();
        // Read after the refresh: a refresh that rebuilt something may have
        // advanced the counter itself.
        refreshedStamp = g_ChangeCounter;
    }
    return modifiedStamp > stamp;
}

void CSequenceBaseClass::MarkChanged()
{
    modifiedStamp = TakeStamp();
}

void CSequenceBaseClass::TakeStampOf(CSequenceBaseClass* child, int32_t since)
{
    // The query refreshes the child first, so the stamp read next is up to date. Taking the
    // maximum keeps the own stamp from going back.
    if (child != nullptr && child->HasChangedSince(since))
        modifiedStamp = std::max(modifiedStamp, child->modifiedStamp);
}

void CSequenceBaseClass::MarkChild(ZkObjectBase* child)
{
    GC_MarkObject(child, false);
}

// ---- Owned texts ------------------------------------------------------------------------

void SequenceText_Free(char** slot)
{
    if (*slot != nullptr && !GameData_IsInImage(*slot))
        ZK_FREE(*slot);
    *slot = nullptr;
}

bool SequenceText_Replace(char** slot, const char* text)
{
    char* copy = nullptr;
    if (text != nullptr)
    {
        // The copy is made before the old text is freed, so a failed copy loses nothing and `text`
        // may point into the old text.
        copy = MemoryManager_CopyText(text);
        if (copy == nullptr)
            return false;
    }
    SequenceText_Free(slot);
    *slot = copy;
    return true;
}
