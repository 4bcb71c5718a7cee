// The debugger wire's data-structure pages (at most 50 elements, a grid by
// columns) and the sizes of the data-structure tables.
#include "Files/Code/Calls.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"
#include "Files/Support/DsTables.h"

namespace
{
// Total and page count; returns the number of elements the page holds.
int32_t WritePageHeader(IBuffer* buffer, int32_t total, int32_t start)
{
    // A negative start asks for the whole container, which is granted only if it fits on one page.
    // With a page size of 50 and a total of 120, start 30 gives 50 elements, start 100 gives 20,
    // and starts of -1 or 120 give 0. A total of 40 with start -1 gives 40.
    int32_t page = 0;
    if (start < 0)
        page = total <= kDebugPageSize ? total : 0;
    else if (start < total)
        page = total - start < kDebugPageSize ? total - start : kDebugPageSize;
    // The total goes out even when the page is empty, so the reader learns the size and can ask
    // again with a start inside it.
    DebugWire_U32(buffer, uint32_t(total));
    DebugWire_U32(buffer, uint32_t(page));
    return page;
}

int32_t PageFirst(int32_t start)
{
    // Goes together with WritePageHeader, which maps a negative start to a page from the
    // beginning. For a page that isn't empty, first + page never exceeds the total.
    return start < 0 ? 0 : start;
}

uint32_t WriteMapEntries(IBuffer* buffer, const DsMapTable* table, int32_t skip, int32_t page)
{
    // Entries have no index, so a page is cut from the order in which buckets and chains are
    // walked. Successive pages fit together only if the map doesn't change between requests.
    uint32_t written = 0;
    int32_t seen = 0;
    // The mask is the last bucket's index, not the number of buckets, hence the <= here.
    for (int32_t b = 0; b <= table->mask && int32_t(written) < page; ++b)
    {
        for (const DsMapEntry* entry = table->buckets[b].first; entry != nullptr && int32_t(written) < page;
             entry = entry->next)
        {
            // Counts the entries passed over as well: a skip of 50 drops entries 0 to 49, and
            // number 50 is the first one written.
            if (seen++ < skip)
                continue;
            Debug_WriteValue(buffer, &entry->pair->key);
            Debug_WriteValue(buffer, &entry->pair->value);
            ++written;
        }
    }
    return written;
}
} // namespace

void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t start)
{
    CDS_List* list = DsList_Find(index);
    if (list == nullptr)
    {
        // This single word stands where the total would be, and nothing follows it.
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t page = WritePageHeader(buffer, list->Size(), start);
    const int32_t first = PageFirst(start);
    for (int32_t i = 0; i < page; ++i)
        Debug_WriteValue(buffer, &list->Entries()[first + i]);
}

void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t start)
{
    CDS_Stack* stack = DsStack_Find(index);
    if (stack == nullptr)
    {
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t total = stack->Size();
    const int32_t page = WritePageHeader(buffer, total, start);
    const int32_t first = PageFirst(start);
    // The top of the stack comes first. With 5 entries, start 0 sends indices 4, 3, 2, 1, 0 and
    // start 2 sends 2, 1, 0.
    for (int32_t i = 0; i < page; ++i)
        Debug_WriteValue(buffer, &stack->Entries()[total - 1 - first - i]);
}

void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t start)
{
    CDS_Queue* queue = DsQueue_Find(index);
    if (queue == nullptr)
    {
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t page = WritePageHeader(buffer, queue->Size(), start);
    // The entries in use begin at the head index, not at 0: with the head at 3, a start of 2 reads
    // from index 5.
    const int32_t first = queue->HeadIndex() + PageFirst(start);
    for (int32_t i = 0; i < page; ++i)
        Debug_WriteValue(buffer, &queue->Entries()[first + i]);
}

void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t start)
{
    CDS_Priority* priority = DsPriority_Find(index);
    if (priority == nullptr)
    {
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t page = WritePageHeader(buffer, priority->Size(), start);
    const int32_t first = PageFirst(start);
    for (int32_t i = 0; i < page; ++i)
    {
        Debug_WriteValue(buffer, &priority->Values()[first + i]);
        const RValue* weight = &priority->Priorities()[first + i];
        // Values and priorities are parallel arrays read at the same index. The priority goes as a
        // bare F64, without the kind word that Debug_WriteValue puts before the value.
        DebugWire_F64(buffer, RValue_NumberOrZero(weight));
    }
}

void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t start)
{
    // Taken before the lookup and held until the function returns, so the size and the walk over
    // the chains fall under one lock.
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(index);
    if (map == nullptr)
    {
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t total = map->Size();
    const int32_t page = WritePageHeader(buffer, total, start);
    const int32_t first = PageFirst(start);
    const uint32_t written = WriteMapEntries(buffer, map->Table(), first, page);
    // The header has already announced the page, so a shortfall can't be corrected there and is
    // reported on the console.
    if (int32_t(written) < page)
        Runner_ConsolePrint("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", total, start, page);
}

void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t start)
{
    CDS_Grid* grid = DsGrid_Find(index);
    if (grid == nullptr)
    {
        Debug_WriteNoData(buffer);
        return;
    }
    const int32_t width = grid->GetWidth();
    const int32_t height = grid->GetHeight();
    DebugWire_U32(buffer, uint32_t(width));
    DebugWire_U32(buffer, uint32_t(height));
    int32_t first = 0;
    int32_t columns = 0;
    if (start < 0)
        columns = int64_t(width) * height <= kDebugGridPageCells ? width : 0;
    else if (start < width)
    {
        first = start;
        columns = 1;
    }
    DebugWire_U32(buffer, uint32_t(columns));
    // Columns form the outer loop: a 2 by 2 grid goes out as (0,0), (0,1), (1,0), (1,1).
    for (int32_t x = first; x < first + columns; ++x)
    {
        for (int32_t y = 0; y < height; ++y)
            Debug_WriteValue(buffer, grid->Cell(x, y));
    }
}

void Debug_WriteDsTableSizes(IBuffer* buffer)
{
    // The counts carry no kind, so the reader tells them apart by this order.
    constexpr int32_t kOrder[] = {kDsKindList, kDsKindStack, kDsKindMap, kDsKindQueue, kDsKindPriority, kDsKindGrid};
    for (int32_t kind : kOrder)
    {
        int32_t count = 0;
        DsTable_Slots(kind, &count);
        DebugWire_U32(buffer, uint32_t(count < 0 ? 0 : count));
    }
}
