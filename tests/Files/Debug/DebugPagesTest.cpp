// The debugger's data-structure pages (at most 50 elements, grids by
// columns), the table sizes and what an index outside a table gets.
#include "Files/Debug/DebugWire.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"

#include "DebugWireReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <vector>

using dbgtest::RealValue;
using dbgtest::WireReader;

namespace
{

// Structures stored in the tables for one case and taken out again after it.
class DebugPagesTest : public ::testing::Test
{
  protected:
    // Runs after a case even when an ASSERT ended it early, so whatever went through Store is
    // still taken out and deleted.
    void TearDown() override
    {
        for (auto& [kind, handle] : m_made)
        {
            // The table hands back a bare void pointer, so the kind recorded beside the handle
            // decides which type is deleted. A new kind used with Store needs its own case here,
            // or the default branch drops the pointer without deleting it.
            void* structure = DsTable_Take(kind, handle);
            switch (kind)
            {
            case kDsKindList:
                delete static_cast<CDS_List*>(structure);
                break;
            case kDsKindStack:
                delete static_cast<CDS_Stack*>(structure);
                break;
            case kDsKindQueue:
                delete static_cast<CDS_Queue*>(structure);
                break;
            case kDsKindPriority:
                delete static_cast<CDS_Priority*>(structure);
                break;
            case kDsKindMap:
                delete static_cast<CDS_Map*>(structure);
                break;
            case kDsKindGrid:
                delete static_cast<CDS_Grid*>(structure);
                break;
            default:
                break;
            }
        }
    }

    // Claims a slot and fills it within one lock scope, then notes the pair for TearDown, which
    // from then on does the deleting. Nothing checks that T fits kind; a mismatch would be cast to
    // the wrong type on deletion.
    template <typename T> int32_t Store(int32_t kind, T* structure)
    {
        DsMutexScope lock;
        const int32_t handle = DsTable_Claim(kind);
        DsTable_Store(kind, handle, structure);
        m_made.emplace_back(kind, handle);
        return handle;
    }

    // Pushes in argument order, so the last argument ends up on top: {1, 2, 3} has 3 at the top.
    int32_t Stack(std::initializer_list<double> pushed)
    {
        auto* stack = new CDS_Stack();
        for (double x : pushed)
        {
            const RValue v = RValue_MakeReal(x);
            stack->Push(&v);
        }
        return Store(kDsKindStack, stack);
    }

    // Element i holds the value i, so the first value of a page equals the index it starts at.
    int32_t List(int count)
    {
        auto* list = new CDS_List();
        for (int i = 0; i < count; ++i)
        {
            const RValue v = RValue_MakeReal(i);
            list->Add(&v);
        }
        return Store(kDsKindList, list);
    }

    // Cell (x, y) holds x * 100 + y.
    int32_t Grid(int width, int height)
    {
        auto* grid = new CDS_Grid(width, height);
        for (int x = 0; x < width; ++x)
        {
            for (int y = 0; y < height; ++y)
            {
                // The value names its cell as long as the height is at most 100: cell (3, 7) holds
                // 307, so swapped axes or a wrong column show up in the value read back.
                const RValue v = RValue_MakeReal(x * 100 + y);
                grid->SetCell(x, y, &v);
            }
        }
        return Store(kDsKindGrid, grid);
    }

    // Each call writes into a fresh reply, so a reader on it begins with the writer's first field
    // and Left() counts only what this writer sent.
    static std::unique_ptr<IBuffer> Page(void (*write)(IBuffer*, int32_t, int32_t), int32_t index, int32_t start)
    {
        std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
        write(reply.get(), index, start);
        return reply;
    }

    // Kind first, then handle. A case that takes a structure out by itself must also remove its
    // pair here, or TearDown would take the same slot again.
    std::vector<std::pair<int32_t, int32_t>> m_made;
};

// Moves the reader on by count values, so a Left() check afterwards shows whether the page held
// more than it announced.
std::vector<double> Reals(WireReader& reader, uint32_t count)
{
    std::vector<double> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(RealValue(reader));
    return values;
}

TEST_F(DebugPagesTest, StackPagesRunFromTheTopDown)
{
    const int32_t stack = Stack({1, 2, 3});
    struct Case
    {
        int32_t start;
        uint32_t page;
        std::vector<double> values;
    };
    // Starts count from the top: 1 skips the 3 and leaves {2, 1}. A start at or past the size, 3
    // or 7, gives an empty page, yet the total of 3 is still sent.
    const Case cases[] = {{-1, 3, {3, 2, 1}}, {1, 2, {2, 1}}, {0, 3, {3, 2, 1}}, {3, 0, {}}, {7, 0, {}}};
    for (const Case& c : cases)
    {
        auto reply = Page(Debug_WriteDsStack, stack, c.start);
        WireReader reader(*reply);
        EXPECT_EQ(reader.U32(), 3u) << "start " << c.start;
        // ASSERT rather than EXPECT, because the reads that follow rely on this many values being
        // in the reply.
        ASSERT_EQ(reader.U32(), c.page) << "start " << c.start;
        EXPECT_EQ(Reals(reader, c.page), c.values) << "start " << c.start;
        EXPECT_EQ(reader.Left(), 0u) << "start " << c.start;
    }
}

TEST_F(DebugPagesTest, LongListIsSentOnlyInPages)
{
    const int32_t list = List(60);
    struct Case
    {
        int32_t start;
        uint32_t page;
        double first;
    };
    // With 60 elements, -1 gets the total and no values, as the list is over the limit of 50.
    // Start 55 leaves 60 - 55 = 5, start 10 leaves exactly 50, and start 60 leaves none.
    const Case cases[] = {{-1, 0, 0}, {55, 5, 55}, {0, 50, 0}, {10, 50, 10}, {60, 0, 0}};
    for (const Case& c : cases)
    {
        auto reply = Page(Debug_WriteDsList, list, c.start);
        WireReader reader(*reply);
        EXPECT_EQ(reader.U32(), 60u) << "start " << c.start;
        ASSERT_EQ(reader.U32(), c.page) << "start " << c.start;
        const std::vector<double> values = Reals(reader, c.page);
        for (uint32_t i = 0; i < c.page; ++i)
            EXPECT_EQ(values[i], c.first + i) << "start " << c.start;
        EXPECT_EQ(reader.Left(), 0u) << "start " << c.start;
    }
}

TEST_F(DebugPagesTest, ShortListIsSentWholeFromANegativeStart)
{
    // 50 is the largest size still sent whole; the list of 60 in the case above gets an empty page
    // for the same start.
    const int32_t list = List(50);
    auto reply = Page(Debug_WriteDsList, list, -1);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 50u);
    ASSERT_EQ(reader.U32(), 50u);
    EXPECT_EQ(Reals(reader, 50).back(), 49.0);
}

TEST_F(DebugPagesTest, QueueAndPriorityPagesStartWhereAsked)
{
    auto* queue = new CDS_Queue();
    auto* priority = new CDS_Priority();
    for (double x : {10.0, 20.0, 30.0, 40.0})
    {
        const RValue v = RValue_MakeReal(x);
        // The weight is a tenth of the value, so each pair can be checked by itself, whatever
        // order the priority queue sends them in.
        const RValue weight = RValue_MakeReal(x / 10);
        queue->Enqueue(&v);
        priority->Add(&v, &weight);
    }
    RValue dropped = RValue_MakeUndefined();
    queue->Dequeue(&dropped); // the head moves on to 20
    const int32_t queueIndex = Store(kDsKindQueue, queue);
    const int32_t priorityIndex = Store(kDsKindPriority, priority);

    auto queueReply = Page(Debug_WriteDsQueue, queueIndex, 1);
    WireReader queueReader(*queueReply);
    EXPECT_EQ(queueReader.U32(), 3u);
    ASSERT_EQ(queueReader.U32(), 2u);
    // Positions count from the current head: 20, 30 and 40 remain, so start 1 skips the 20.
    EXPECT_EQ(Reals(queueReader, 2), (std::vector<double>{30, 40}));

    auto priorityReply = Page(Debug_WriteDsPriority, priorityIndex, 2);
    WireReader priorityReader(*priorityReply);
    EXPECT_EQ(priorityReader.U32(), 4u);
    ASSERT_EQ(priorityReader.U32(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        const double value = RealValue(priorityReader);
        EXPECT_EQ(priorityReader.F64(), value / 10) << "the priority follows its value";
    }
    EXPECT_EQ(priorityReader.Left(), 0u);
}

// The test assumes no key order. It gathers the keys of both pages in a set: 50 from start 0 and
// 20 from start 50 must make 70 different ones.
TEST_F(DebugPagesTest, MapPagesTogetherHoldEveryPairOnce)
{
    auto* map = new CDS_Map();
    for (int i = 0; i < 70; ++i)
    {
        const RValue key = RValue_MakeReal(i);
        const RValue value = RValue_MakeReal(i * 2);
        map->Add(&key, &value);
    }
    const int32_t index = Store(kDsKindMap, map);

    auto whole = Page(Debug_WriteDsMap, index, -1);
    WireReader wholeReader(*whole);
    EXPECT_EQ(wholeReader.U32(), 70u);
    EXPECT_EQ(wholeReader.U32(), 0u);
    EXPECT_EQ(wholeReader.Left(), 0u);

    std::set<double> keys;
    for (int32_t start : {0, 50})
    {
        auto reply = Page(Debug_WriteDsMap, index, start);
        WireReader reader(*reply);
        EXPECT_EQ(reader.U32(), 70u);
        const uint32_t page = reader.U32();
        EXPECT_EQ(page, start == 0 ? 50u : 20u);
        for (uint32_t i = 0; i < page; ++i)
        {
            const double key = RealValue(reader);
            EXPECT_EQ(RealValue(reader), key * 2);
            // insert reports false in second when the key was already there, which means that the
            // pages overlap.
            EXPECT_TRUE(keys.insert(key).second) << "key " << key << " on two pages";
        }
    }
    EXPECT_EQ(keys.size(), 70u);
}

TEST_F(DebugPagesTest, GridsArePagedByColumns)
{
    // Both grids are 20 high, which the checks below rely on. 20 x 20 is exactly 400 cells and is
    // sent whole; 21 x 20 is 420 and is not.
    const int32_t square = Grid(20, 20);
    const int32_t wide = Grid(21, 20);
    struct Case
    {
        const char* name;
        int32_t index;
        int32_t start;
        uint32_t width;
        uint32_t columns;
        int32_t firstColumn;
    };
    // A start of 0 or more names a single column, not the first of a run. Column 20 therefore
    // exists in the wide grid but not in the square one, whose last is 19.
    const Case cases[] = {
        {"20 x 20 whole", square, -1, 20, 20, 0},
        {"21 x 20 is over 400 cells", wide, -1, 21, 0, 0},
        {"one column", square, 3, 20, 1, 3},
        {"the last column", wide, 20, 21, 1, 20},
        {"a column past the width", square, 20, 20, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto reply = Page(Debug_WriteDsGrid, c.index, c.start);
        WireReader reader(*reply);
        EXPECT_EQ(reader.U32(), c.width) << c.name;
        EXPECT_EQ(reader.U32(), 20u) << c.name;
        ASSERT_EQ(reader.U32(), c.columns) << c.name;
        for (uint32_t column = 0; column < c.columns; ++column)
        {
            // Cells come column by column, with y running fastest: the page for column 3 reads
            // 300, 301 and so on up to 319.
            for (int y = 0; y < 20; ++y)
                ASSERT_EQ(RealValue(reader), (c.firstColumn + int(column)) * 100 + y) << c.name;
        }
        EXPECT_EQ(reader.Left(), 0u) << c.name;
    }
}

TEST_F(DebugPagesTest, IndexOutsideTheTableOrAnEmptySlotGetsTheMarker)
{
    // A list slot that held a list and is free again.
    const int32_t emptied = List(1);
    delete static_cast<CDS_List*>(DsTable_Take(kDsKindList, emptied));
    // The list is already deleted, so its pair must go before TearDown runs.
    m_made.clear();
    auto emptyReply = Page(Debug_WriteDsList, emptied, -1);
    WireReader emptyReader(*emptyReply);
    // The marker stands alone: no total and no page size follow it, which the Left() check
    // confirms.
    EXPECT_EQ(emptyReader.U32(), kDebugNoData);
    EXPECT_EQ(emptyReader.Left(), 0u);

    using Writer = void (*)(IBuffer*, int32_t, int32_t);
    const Writer writers[] = {Debug_WriteDsList,     Debug_WriteDsStack, Debug_WriteDsQueue,
                              Debug_WriteDsPriority, Debug_WriteDsMap,   Debug_WriteDsGrid};
    for (Writer write : writers)
    {
        // One index just below the table, one far above the few slots used here, and the lowest
        // int32_t.
        for (int32_t index : {-1, 1 << 20, INT32_MIN})
        {
            auto reply = Page(write, index, 0);
            WireReader reader(*reply);
            EXPECT_EQ(reader.U32(), kDebugNoData) << "index " << index;
            EXPECT_EQ(reader.Left(), 0u) << "index " << index;
        }
    }
}

TEST_F(DebugPagesTest, TableSizesComeInTheirOrderAndCountEmptySlots)
{
    auto slotCount = [](int32_t kind)
    {
        int32_t count = 0;
        DsTable_Slots(kind, &count);
        return uint32_t(count);
    };
    const int32_t first = List(1);
    List(1);
    Grid(1, 1);
    // Counted while both lists are stored, so the comparison after the first is freed shows that
    // its slot still counts.
    const uint32_t lists = slotCount(kDsKindList);
    // A lower bound only, since the tables are not part of the fixture and can keep slots from
    // earlier cases.
    ASSERT_GE(lists, 2u);
    // A freed slot still counts.
    delete static_cast<CDS_List*>(DsTable_Take(kDsKindList, first));
    // The first list was stored first, so its pair is at the front.
    m_made.erase(m_made.begin());

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteDsTableSizes(reply.get());
    WireReader reader(*reply);
    // The sizes carry no labels and are told apart only by position, so these reads must keep the
    // order of the wire: map comes before queue and priority.
    EXPECT_EQ(reader.U32(), lists) << "ds_list";
    EXPECT_EQ(reader.U32(), slotCount(kDsKindStack)) << "ds_stack";
    EXPECT_EQ(reader.U32(), slotCount(kDsKindMap)) << "ds_map";
    EXPECT_EQ(reader.U32(), slotCount(kDsKindQueue)) << "ds_queue";
    EXPECT_EQ(reader.U32(), slotCount(kDsKindPriority)) << "ds_priority";
    const uint32_t grids = reader.U32();
    EXPECT_EQ(grids, slotCount(kDsKindGrid)) << "ds_grid";
    EXPECT_GE(grids, 1u);
    EXPECT_EQ(reader.Left(), 0u);
}

} // namespace
