// The string-slot table behind type-6 stack slots: handle n names entry
// n - 1; freed entries are reused through a free list. Main thread only.
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"

#include <vector>

namespace
{

struct StringSlotTable
{
    std::vector<SharedString*> records;
    std::vector<uint32_t> freeHandles;
    int32_t live = 0;
};

StringSlotTable& Table()
{
    static StringSlotTable table;
    return table;
}

bool HandleInUse(const StringSlotTable& table, uint32_t handle)
{
    return handle != kVMStringHandleNull && handle <= table.records.size() && table.records[handle - 1] != nullptr;
}

} // namespace

uint32_t VMString_Hold(SharedString* record)
{
    if (record == nullptr)
        return kVMStringHandleNull;
    StringSlotTable& table = Table();
    uint32_t handle;
    if (!table.freeHandles.empty())
    {
        handle = table.freeHandles.back();
        table.freeHandles.pop_back();
    }
    else
    {
        table.records.push_back(nullptr);
        handle = static_cast<uint32_t>(table.records.size());
    }
    table.records[handle - 1] = record;
    ++table.live;
    return handle;
}

SharedString* VMString_Peek(uint32_t handle)
{
    const StringSlotTable& table = Table();
    return HandleInUse(table, handle) ? table.records[handle - 1] : nullptr;
}

SharedString* VMString_Take(uint32_t handle)
{
    StringSlotTable& table = Table();
    if (!HandleInUse(table, handle))
        return nullptr;
    SharedString* record = table.records[handle - 1];
    table.records[handle - 1] = nullptr;
    table.freeHandles.push_back(handle);
    --table.live;
    return record;
}

int32_t VMString_LiveCount()
{
    return Table().live;
}
