// The timeline table: an array of timelines and a parallel array of names.
// A name either points into the game data's image (timelines loaded from
// it) or is a copy in the engine allocator (timelines added at run time);
// its owned flag says which, so that only copies are ever freed.
#include <cstdio>
#include <cstring>

#include "Files/TimeLine/TimeLine.h"
#include "Files/TimeLine/TimeLineTableInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

struct TimeLineName
{
    const char* text;
    bool owned; // a copy in the engine allocator
};

struct TimeLineTable
{
    CTimeLine** timelines;
    TimeLineName* names;
    int32_t count;
};

TimeLineTable s_Table = {};

bool InRange(int32_t index)
{
    return index >= 0 && index < s_Table.count;
}

// An image name is merely forgotten. Blanking the entry also drops the owned flag, so a second
// call frees nothing.
void FreeName(TimeLineName* name)
{
    if (name->owned)
        ZK_FREE(const_cast<char*>(name->text));
    *name = TimeLineName{nullptr, false};
}

// Deleting a null timeline does nothing, so an empty slot may be passed. The slot still counts
// afterwards, and later indexes do not shift.
void FreeSlot(int32_t index)
{
    delete s_Table.timelines[index];
    s_Table.timelines[index] = nullptr;
    FreeName(&s_Table.names[index]);
}

// Both arrays hold `count` slots; new slots are empty.
bool Resize(int32_t count)
{
    void* timelines = ZK_REALLOC(s_Table.timelines, size_t(count) * sizeof(CTimeLine*));
    if (timelines == nullptr)
        return false;
    // Stored at once so that the table owns the new block even if the names allocation fails;
    // count is then unchanged and both arrays still cover it.
    s_Table.timelines = static_cast<CTimeLine**>(timelines);
    void* names = ZK_REALLOC(s_Table.names, size_t(count) * sizeof(TimeLineName));
    if (names == nullptr)
        return false;
    s_Table.names = static_cast<TimeLineName*>(names);
    // The added room has no defined contents yet. Growing from 3 to 4 blanks slot 3 only, and
    // FreeSlot and the lookups rely on these nulls.
    for (int32_t i = s_Table.count; i < count; i++)
    {
        s_Table.timelines[i] = nullptr;
        s_Table.names[i] = TimeLineName{nullptr, false};
    }
    s_Table.count = count;
    return true;
}

char* NewName(int32_t index)
{
    char text[kTimeLineNewNameSize];
    snprintf(text, sizeof(text), kTimeLineNewNameFormat, static_cast<int>(index));
    // The terminator is counted: index 3 gives "__newtimeline3", 14 characters, so 15 bytes are
    // copied.
    const size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

} // namespace

bool TimeLineTable_SizeForLoad(int32_t count)
{
    TimeLine_FreeAll();
    // A count of zero or less succeeds with the table left empty and no arrays allocated.
    if (count <= 0 || Resize(count))
        return true;
    // Resize may have obtained the timelines array before it failed, so that block is released
    // here.
    TimeLine_FreeAll();
    return false;
}

void TimeLineTable_SetLoaded(int32_t index, CTimeLine* timeline, const char* imageName)
{
    FreeSlot(index);
    s_Table.timelines[index] = timeline;
    s_Table.names[index] = TimeLineName{imageName, false};
}

void TimeLine_Init()
{
    TimeLine_FreeAll();
}

// The index is the old slot count, so a slot emptied by TimeLine_Delete is not reused: with 3
// slots, one of them deleted, the new index is 3. Name and timeline are made before the table
// grows, so a failure there leaves no half-filled slot.
int32_t TimeLine_Add()
{
    const int32_t index = s_Table.count;
    char* name = NewName(index);
    auto* timeline = new CTimeLine();
    if (name == nullptr || !Resize(index + 1))
    {
        ZK_FREE(name);
        delete timeline;
        return -1;
    }
    s_Table.timelines[index] = timeline;
    s_Table.names[index] = TimeLineName{name, true};
    return index;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return InRange(index) ? s_Table.timelines[index] : nullptr;
}

bool TimeLine_Exists(int32_t index)
{
    return TimeLine_Get(index) != nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    // The existence test comes first because it also checks the range before names is indexed.
    if (!TimeLine_Exists(index) || s_Table.names[index].text == nullptr)
        return kTimeLineUndefinedName;
    return s_Table.names[index].text;
}

int32_t TimeLine_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < s_Table.count; i++)
    {
        const char* text = s_Table.names[i].text;
        if (s_Table.timelines[i] != nullptr && text != nullptr && strcmp(text, name) == 0)
            return i;
    }
    return -1;
}

int32_t TimeLine_Count()
{
    return s_Table.count;
}

int32_t TimeLine_CountLive()
{
    int32_t live = 0;
    for (int32_t i = 0; i < s_Table.count; i++)
        if (s_Table.timelines[i] != nullptr)
            live++;
    return live;
}

bool TimeLine_PrepareAll()
{
    return true;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index))
        return false;
    FreeSlot(index);
    return true;
}

void TimeLine_FreeAll()
{
    // Slots are freed before the arrays that lead to them. Zeroing the record afterwards puts
    // every index out of range, and a repeated call finds no slots to walk.
    for (int32_t i = 0; i < s_Table.count; i++)
        FreeSlot(i);
    ZK_FREE(s_Table.timelines);
    ZK_FREE(s_Table.names);
    s_Table = {};
}
