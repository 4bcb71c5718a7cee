// One timeline: its moments as two parallel arrays (steps and codes) under
// one count. Changes keep the steps in ascending order; the game data's
// moments are taken in the order they are stored.
#include "Files/TimeLine/TimeLine.h"

#include <cstring>

#include "Files/Code/CodeRecord.h"
#include "Files/Object/Object.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

namespace
{
// Moment arrays grow to twice their size, and to at least this many.
constexpr int32_t kMomentMinimumCapacity = 4;
} // namespace

// Only a Handler entry owns memory, and its code unit goes first because it is reached through the
// handler. Resetting the entry to None means a second call on it frees nothing.
void TimeLineMomentCode_Free(TimeLineMomentCode* code)
{
    if (code->kind == TimeLineMomentCode::Kind::Handler && code->handler != nullptr)
    {
        delete code->handler->code;
        delete code->handler;
    }
    *code = TimeLineMomentCode{};
}

CTimeLine::CTimeLine() : self(this), count(0), capacity(0), times(nullptr), events(nullptr) {}

CTimeLine::~CTimeLine()
{
    Clear();
}

TimeLineMomentCode CTimeLine::GetEvent(int32_t k) const
{
    return k >= 0 && k < count ? events[k] : TimeLineMomentCode{};
}

int32_t CTimeLine::GetMomentTime(int32_t k) const
{
    return k >= 0 && k < count ? times[k] : 0;
}

// A linear scan does not depend on ascending steps, so it also finds a step among loaded moments
// stored in another order; for a repeated step the lowest k wins.
int32_t CTimeLine::FindMoment(int32_t step) const
{
    for (int32_t k = 0; k < count; k++)
        if (times[k] == step)
            return k;
    return -1;
}

// Binary search, valid only while the steps ascend. With steps 10, 20, 30 and position 20, middle
// 1 sets high to 1, then middle 0 sets low to 1, and 1 is returned.
int32_t CTimeLine::FirstMomentFrom(double position) const
{
    int32_t low = 0;
    int32_t high = count;
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (double(times[middle]) >= position)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int32_t CTimeLine::LastMomentUpTo(double position) const
{
    int32_t low = 0;
    int32_t high = count;
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (double(times[middle]) > position)
            high = middle;
        else
            low = middle + 1;
    }
    // low is now the first moment past position, so the answer is the one before it: for steps 10,
    // 20, 30, position 25 ends with low 2 and returns 1, and position 5 returns -1.
    return low - 1;
}

bool CTimeLine::Grow(int32_t needed)
{
    if (needed <= capacity)
        return true;
    int32_t grown = capacity * 2;
    if (grown < kMomentMinimumCapacity)
        grown = kMomentMinimumCapacity;
    // Doubling can fall short of a load's request: from capacity 0, needed 10 goes from 0 to 4 to
    // 10.
    if (grown < needed)
        grown = needed;
    void* newTimes = ZK_REALLOC(times, size_t(grown) * sizeof(int32_t));
    if (newTimes == nullptr)
        return false;
    // Stored before the second allocation, so times keeps pointing at the current block even when
    // events cannot grow; capacity rises only once both arrays have the room.
    times = static_cast<int32_t*>(newTimes);
    void* newEvents = ZK_REALLOC(events, size_t(grown) * sizeof(TimeLineMomentCode));
    if (newEvents == nullptr)
        return false;
    events = static_cast<TimeLineMomentCode*>(newEvents);
    capacity = grown;
    return true;
}

bool CTimeLine::InsertAt(int32_t index, int32_t step, const TimeLineMomentCode& code)
{
    if (!Grow(count + 1))
        return false;
    // Both tails move up together to keep the pairs matched; inserting at 1 of 3 moves 2 entries.
    // The ranges overlap, hence memmove.
    const size_t moved = size_t(count - index);
    memmove(times + index + 1, times + index, moved * sizeof(int32_t));
    memmove(events + index + 1, events + index, moved * sizeof(TimeLineMomentCode));
    times[index] = step;
    events[index] = code;
    count++;
    return true;
}

bool CTimeLine::AddScriptMoment(int32_t step, int32_t script)
{
    if (FindMoment(step) >= 0)
        return true;
    // After every moment with a smaller step.
    return InsertAt(FirstMomentFrom(double(step)), step, TimeLineMomentCode::ForScript(script));
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script)
{
    const int32_t k = FindMoment(step);
    if (k < 0)
        return;
    // Overwriting the entry first would lose the only pointer here to an owned handler.
    TimeLineMomentCode_Free(&events[k]);
    events[k] = TimeLineMomentCode::ForScript(script);
}

void CTimeLine::Clear()
{
    for (int32_t k = 0; k < count; k++)
        TimeLineMomentCode_Free(&events[k]);
    ZK_FREE(times);
    ZK_FREE(events);
    times = nullptr;
    events = nullptr;
    count = 0;
    capacity = 0;
}

void CTimeLine::ClearMoment(int32_t step)
{
    const int32_t k = FindMoment(step);
    if (k < 0)
        return;
    TimeLineMomentCode_Free(&events[k]);
    const size_t moved = size_t(count - k - 1);
    memmove(times + k, times + k + 1, moved * sizeof(int32_t));
    memmove(events + k, events + k + 1, moved * sizeof(TimeLineMomentCode));
    // The vacated last slot still holds a bitwise copy of a moved code, but it lies past count, so
    // Clear does not free that handler twice.
    count--;
}

bool CTimeLine::ReserveForLoad(int32_t needed)
{
    Clear();
    return needed <= 0 || Grow(needed);
}

void CTimeLine::AppendLoaded(int32_t step, CEventHandler* handler)
{
    ZK_ASSERT(count < capacity);
    times[count] = step;
    events[count] = handler != nullptr ? TimeLineMomentCode::ForHandler(handler) : TimeLineMomentCode{};
    count++;
}
