// The handles that type-6 stack slots hold. Handle n names entry n - 1 of a
// table of records; freed entries are reused, newest first.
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

} // namespace

uint32_t VM_StringSlotAcquire(SharedString* record)
{
    if (record == nullptr)
        return kVMNullStringHandle;
    StringSlotTable& table = Table();
    uint32_t handle;
    if (!table.freeHandles.empty())
    {
        handle = table.freeHandles.back();
        table.freeHandles.pop_back();
        table.records[handle - 1] = record;
    }
    else
    {
        table.records.push_back(record);
        handle = static_cast<uint32_t>(table.records.size());
    }
    ++table.live;
    return handle;
}

SharedString* VM_StringSlotRecord(uint32_t handle)
{
    StringSlotTable& table = Table();
    if (handle == kVMNullStringHandle || handle > table.records.size())
        return nullptr;
    return table.records[handle - 1];
}

void VM_StringSlotRelease(uint32_t handle)
{
    SharedString* record = VM_StringSlotRecord(handle);
    if (record == nullptr)
        return;
    StringSlotTable& table = Table();
    table.records[handle - 1] = nullptr;
    table.freeHandles.push_back(handle);
    --table.live;
    SharedString_Release(record);
}

int32_t VM_StringSlotCount()
{
    return Table().live;
}
