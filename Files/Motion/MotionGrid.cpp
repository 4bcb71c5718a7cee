// Motion-planning grids: the grid table and the cell operations.
#include "Files/Motion/MotionGrid.h"

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Motion/MotionGridInternal.h"
#include "Files/Object/Object.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsTables.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Grid handles are indexes into this table, which owns the grids. A null slot is free and may be
// given out again.
CGrid** g_Grids = nullptr;
int32_t g_GridCount = 0;

// An inclusive range of cells; empty when last < first on either axis.
struct CellRange
{
    int32_t firstColumn;
    int32_t lastColumn;
    int32_t firstRow;
    int32_t lastRow;
};

bool RangeEmpty(const CellRange& range)
{
    return range.lastColumn < range.firstColumn || range.lastRow < range.firstRow;
}

void FillRange(CGrid* grid, const CellRange& range, int32_t value)
{
    if (RangeEmpty(range))
        return;
    for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
    {
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
            grid->cells[Grid_Index(grid, column, row)] = value;
    }
}

// (value - origin) / size truncated toward zero, in 64 bits so that no
// script number overflows; size > 0.
int64_t CellOf(int32_t value, int32_t origin, int32_t size)
{
    return (int64_t(value) - origin) / size;
}

// For the first cell of a range. It raises low values but does not pull high ones back to the
// grid: with 10 columns, cells 12 to 15 give first 12 and last 9, an empty range, instead of
// marking the edge column.
int32_t ClampBelow(int64_t value, int32_t low)
{
    return value < low ? low : int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// The counterpart for the last cell: a negative value stays negative, so a range wholly before the
// grid is empty too.
int32_t ClampAbove(int64_t value, int32_t high)
{
    return value > high ? high : int32_t(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()));
}

// The corners may come in any order. With left 0 and width 32, x from 70 to 10 gives columns 0 to
// 2. Because of the truncation, an edge less than one cell before the origin still counts as cell
// 0.
CellRange RectangleCells(const CGrid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    CellRange range;
    range.firstColumn = ClampBelow(CellOf(std::min(x1, x2), grid->left, grid->cellWidth), 0);
    range.lastColumn = ClampAbove(CellOf(std::max(x1, x2), grid->left, grid->cellWidth), grid->columns - 1);
    range.firstRow = ClampBelow(CellOf(std::min(y1, y2), grid->top, grid->cellHeight), 0);
    range.lastRow = ClampAbove(CellOf(std::max(y1, y2), grid->top, grid->cellHeight), grid->rows - 1);
    return range;
}

void MarkRectangle(int32_t handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    CGrid* grid = MotionGrid_Get(handle);
    // The cell sizes become divisors in RectangleCells, so the grid has to pass this test first.
    if (!Grid_CanLocate(grid))
        return;
    FillRange(grid, RectangleCells(grid, x1, y1, x2, y2), value);
}

void SetCell(int32_t handle, int32_t column, int32_t row, int32_t value)
{
    CGrid* grid = MotionGrid_Get(handle);
    if (Grid_HasCells(grid) && Grid_InBounds(grid, column, row))
        grid->cells[Grid_Index(grid, column, row)] = value;
}

// trunc((edge - origin) / size) in single precision, held within a range
// that every clamp below can take (a NaN box edge counts as cell 0).
int64_t CellOfEdge(float edge, int32_t origin, int32_t size)
{
    const float cell = std::trunc((edge - float(origin)) / float(size));
    // Tested before the clamp and the cast, since converting NaN to an integer is undefined.
    if (std::isnan(cell))
        return 0;
    // Lies beyond the int32 range yet fits int64, so even an infinite edge converts cleanly and
    // the clamps then treat it as outside the grid.
    constexpr float kBeyondAnyCell = 4.0e9f;
    return int64_t(std::clamp(cell, -kBeyondAnyCell, kBeyondAnyCell));
}

CellRange InstanceCells(const CGrid* grid, const CInstance* instance)
{
    CellRange range;
    range.firstColumn = ClampBelow(CellOfEdge(instance->bboxLeft, grid->left, grid->cellWidth), 0);
    range.lastColumn = ClampAbove(CellOfEdge(instance->bboxRight, grid->left, grid->cellWidth), grid->columns - 1);
    range.firstRow = ClampBelow(CellOfEdge(instance->bboxTop, grid->top, grid->cellHeight), 0);
    range.lastRow = ClampAbove(CellOfEdge(instance->bboxBottom, grid->top, grid->cellHeight), grid->rows - 1);
    return range;
}

// Exact cell tests for a precise request, or for an instance without a mask
// whose sprite asks for rotated-box collision.
bool NeedsExactTest(const CInstance* instance, bool precise)
{
    if (precise)
        return true;
    // An instance with its own mask, or without a valid sprite, is marked by its whole bounding
    // box unless the caller asks for precision.
    if (instance->maskIndex >= 0 || !Sprite_IsValid(instance->spriteIndex))
        return false;
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    return sprite != nullptr && sprite->rotatedBox;
}

void MarkExact(CGrid* grid, CInstance* instance, const CellRange& range)
{
    for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
    {
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        {
            int32_t& cell = grid->cells[Grid_Index(grid, column, row)];
            // A negative cell needs no collision test, as the loop could only set it to blocked.
            if (cell < 0)
                continue;
            // The rectangle includes both ends: column 2 with width 32 and left 0 covers 64 to 95.
            // The -1 on the far edges keeps neighbouring cells from sharing a line of pixels, and
            // 64 bits keep the products from overflowing.
            const int64_t x1 = int64_t(column) * grid->cellWidth + grid->left;
            const int64_t y1 = int64_t(row) * grid->cellHeight + grid->top;
            const int64_t x2 = int64_t(column + 1) * grid->cellWidth + grid->left - 1;
            const int64_t y2 = int64_t(row + 1) * grid->cellHeight + grid->top - 1;
            if (instance->CollideRect(true, float(x1), float(y1), float(x2), float(y2)))
                cell = kGridCellBlocked;
        }
    }
}

bool IsLive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) == 0;
}
} // namespace

// The product is taken unsigned because signed overflow is undefined; it may wrap, so 65536 by
// 65536 stores a cellCount of 0. The columns and rows keep the values given even when no cells are
// allocated.
CGrid::CGrid(int32_t left_, int32_t top_, int32_t columns_, int32_t rows_, int32_t cellWidth_, int32_t cellHeight_)
    : left(left_), top(top_), cellWidth(cellWidth_), cellHeight(cellHeight_), columns(columns_), rows(rows_),
      cells(nullptr), cellCount(int32_t(uint32_t(columns_) * uint32_t(rows_)))
{
    // Counts of 0 or less, or a product beyond int32, hold no cells: every
    // cell operation then does nothing.
    const int64_t count = int64_t(columns_) * rows_;
    if (columns_ <= 0 || rows_ <= 0 || count > std::numeric_limits<int32_t>::max())
        return;
    cells = static_cast<int32_t*>(ZK_ALLOC_ZEROED(size_t(count) * sizeof(int32_t)));
}

CGrid::~CGrid()
{
    ZK_FREE(cells);
}

// Takes the first null slot, so a destroyed grid's handle can come back for a new grid: with slots
// 0 and 2 in use, the result is 1. The table grows by one only when every slot is taken.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                          int32_t cellHeight)
{
    int32_t slot = 0;
    while (slot < g_GridCount && g_Grids[slot] != nullptr)
        ++slot;
    if (slot == g_GridCount)
    {
        // Kept in a separate pointer so that a failed growth leaves the existing table and its
        // handles intact.
        void* grown = ZK_REALLOC(g_Grids, size_t(g_GridCount + 1) * sizeof(CGrid*));
        if (grown == nullptr)
            return -1;
        g_Grids = static_cast<CGrid**>(grown);
        g_Grids[g_GridCount++] = nullptr;
    }
    g_Grids[slot] = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
    return slot;
}

CGrid* MotionGrid_Get(int32_t grid)
{
    return grid >= 0 && grid < g_GridCount ? g_Grids[grid] : nullptr;
}

void MotionGrid_Destroy(int32_t grid)
{
    CGrid* target = MotionGrid_Get(grid);
    if (target == nullptr)
        return;
    delete target;
    // The slot is emptied but the table is not shortened, so the handles of the other grids stay
    // valid.
    g_Grids[grid] = nullptr;
}

// The table length includes emptied slots, so it can exceed the live count returned.
int32_t MotionGrid_CountLive(int32_t* tableLength)
{
    *tableLength = g_GridCount;
    int32_t live = 0;
    for (int32_t i = 0; i < g_GridCount; ++i)
        live += g_Grids[i] != nullptr ? 1 : 0;
    return live;
}

// Resets the table as well, so the next grid created gets handle 0 again.
void MotionGrid_FreeAll()
{
    for (int32_t i = 0; i < g_GridCount; ++i)
        delete g_Grids[i];
    ZK_FREE(g_Grids);
    g_Grids = nullptr;
    g_GridCount = 0;
    MotionGrid_FreeSearchQueue();
}

void MotionGrid_ClearAll(int32_t grid)
{
    CGrid* target = MotionGrid_Get(grid);
    if (!Grid_HasCells(target))
        return;
    std::fill(target->cells, target->cells + int64_t(target->columns) * target->rows, kGridCellFree);
}

void MotionGrid_ClearCell(int32_t grid, int32_t column, int32_t row)
{
    SetCell(grid, column, row, kGridCellFree);
}

void MotionGrid_AddCell(int32_t grid, int32_t column, int32_t row)
{
    SetCell(grid, column, row, kGridCellBlocked);
}

int32_t MotionGrid_GetCell(int32_t grid, int32_t column, int32_t row)
{
    const CGrid* target = MotionGrid_Get(grid);
    // Outside the grid, or for a missing one, the answer is blocked, while SetCell ignores such a
    // position.
    if (!Grid_HasCells(target) || !Grid_InBounds(target, column, row))
        return kGridCellBlocked;
    return target->cells[Grid_Index(target, column, row)];
}

void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    MarkRectangle(grid, x1, y1, x2, y2, kGridCellFree);
}

void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    MarkRectangle(grid, x1, y1, x2, y2, kGridCellBlocked);
}

void MotionGrid_AddInstance(int32_t grid, CInstance* instance, bool precise)
{
    CGrid* target = MotionGrid_Get(grid);
    if (!Grid_CanLocate(target) || instance == nullptr || instance->kind != kObjectKindInstance)
        return;
    // InstanceCells reads the box fields directly, so a stale box must be recomputed before it.
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
    const CellRange range = InstanceCells(target, instance);
    if (RangeEmpty(range))
        return;
    if (NeedsExactTest(instance, precise))
        MarkExact(target, instance, range);
    else
        FillRange(target, range, kGridCellBlocked);
}

void MotionGrid_AddInstances(int32_t grid, CInstance* self, CInstance* other, int32_t target, bool precise)
{
    if (MotionGrid_Get(grid) == nullptr)
        return;
    CWithIterator it;
    it.Init(target, self, other, false);
    for (;;)
    {
        CInstance* instance = it.Current();
        if (instance == nullptr)
            break;
        // The iterator moves on before the instance is used, so nothing done to the instance below
        // affects this step.
        it.Next();
        if (IsLive(instance))
            MotionGrid_AddInstance(grid, instance, precise);
    }
}

void MotionGrid_ToDsGrid(int32_t grid, int32_t dsGrid)
{
    const CGrid* source = MotionGrid_Get(grid);
    CDS_Grid* destination = DsGrid_Find(dsGrid);
    if (source == nullptr || destination == nullptr)
    {
        RaiseRuntimeError("%s", kGridErrorInvalid);
        return;
    }
    // The copy loop uses the source's size to index both grids, so both dimensions must match
    // exactly.
    if (destination->GetWidth() != source->columns || destination->GetHeight() != source->rows)
    {
        RaiseRuntimeError("%s", kGridErrorSizeMismatch);
        return;
    }
    // Comes after the size check: grids of matching size without cells copy nothing and raise no
    // error.
    if (!Grid_HasCells(source) || destination->CellCount() == 0)
        return;
    for (int32_t x = 0; x < source->columns; ++x)
    {
        for (int32_t y = 0; y < source->rows; ++y)
        {
            const RValue value = RValue_MakeReal(source->cells[Grid_Index(source, x, y)]);
            destination->SetCell(x, y, &value);
        }
    }
}
