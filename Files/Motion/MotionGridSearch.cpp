// The grid's path search: a breadth-first flood over the cells with unit
// step cost, four or eight neighbours, and a fixed neighbour order that
// decides the shape of the path. The search keeps its marks in the grid's
// own cells (the step distance from the start, start 1) and one queue that
// lives until the grids are freed at shutdown, so a search allocates nothing
// unless the queue must grow.
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionGridInternal.h"
#include "Files/Path/Path.h"
#include "Platform/MemoryManager.h"

namespace
{
// Ring buffer of cell indices; the capacity is a power of two, and a push
// that finds it full (one slot is always left empty) doubles it.
struct SearchQueue
{
    int32_t* entries;
    uint32_t capacity;
    uint32_t head;
    uint32_t tail;
    uint32_t count;
};

SearchQueue g_Queue = {nullptr, 0, 0, 0, 0};

void Queue_Reset()
{
    g_Queue.head = 0;
    g_Queue.tail = 0;
    g_Queue.count = 0;
}

// Doubles the capacity and copies the live entries, in order, to the start
// of the new buffer.
bool Queue_Grow()
{
    const uint32_t capacity = g_Queue.capacity == 0 ? uint32_t(kGridQueueInitialCapacity) : g_Queue.capacity * 2;
    if (capacity == 0)
        return false;
    int32_t* entries = static_cast<int32_t*>(ZK_ALLOC(size_t(capacity) * sizeof(int32_t)));
    if (entries == nullptr)
        return false;
    for (uint32_t i = 0; i < g_Queue.count; ++i)
        entries[i] = g_Queue.entries[(g_Queue.head + i) & (g_Queue.capacity - 1)];
    ZK_FREE(g_Queue.entries);
    g_Queue.entries = entries;
    g_Queue.capacity = capacity;
    g_Queue.head = 0;
    g_Queue.tail = g_Queue.count;
    return true;
}

bool Queue_Push(int32_t index)
{
    const bool full = g_Queue.capacity == 0 || g_Queue.head == ((g_Queue.tail + 1) & (g_Queue.capacity - 1));
    if (full && !Queue_Grow())
        return false;
    g_Queue.entries[g_Queue.tail] = index;
    g_Queue.tail = (g_Queue.tail + 1) & (g_Queue.capacity - 1);
    ++g_Queue.count;
    return true;
}

int32_t Queue_Pop()
{
    const int32_t index = g_Queue.entries[g_Queue.head];
    g_Queue.head = (g_Queue.head + 1) & (g_Queue.capacity - 1);
    --g_Queue.count;
    return index;
}

struct Cell
{
    int32_t column;
    int32_t row;
};

// The neighbour offsets, in the order the flood marks them.
enum Neighbour : int32_t
{
    kLeft,
    kRight,
    kUp,
    kDown,
    kDownLeft,
    kUpLeft,
    kDownRight,
    kUpRight,
    kNeighbourCount,
};
constexpr int32_t kOrthogonalCount = 4;
constexpr Cell kOffsets[kNeighbourCount] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
// The two orthogonal neighbours that must be free for each diagonal.
constexpr Neighbour kDiagonalSides[kNeighbourCount][2] = {
    {kLeft, kLeft}, {kRight, kRight}, {kUp, kUp},      {kDown, kDown},
    {kLeft, kDown}, {kUp, kLeft},     {kRight, kDown}, {kUp, kRight},
};
// The order the path is walked back in: the orthogonals, then the
// diagonals (which look only at the values, not at the corner cells).
constexpr Neighbour kBacktrackOrder[kNeighbourCount] = {kLeft,     kRight,     kUp,     kDown,
                                                        kDownLeft, kDownRight, kUpLeft, kUpRight};

bool Locate(const CGrid* grid, int32_t x, int32_t y, Cell* cell)
{
    const int64_t right = int64_t(grid->left) + int64_t(grid->cellWidth) * grid->columns;
    const int64_t bottom = int64_t(grid->top) + int64_t(grid->rows) * grid->cellHeight;
    if (x < grid->left || x >= right || y < grid->top || y >= bottom)
        return false;
    cell->column = int32_t((int64_t(x) - grid->left) / grid->cellWidth);
    cell->row = int32_t((int64_t(y) - grid->top) / grid->cellHeight);
    return true;
}

bool NeighbourOf(const CGrid* grid, Cell cell, Neighbour n, Cell* out)
{
    out->column = cell.column + kOffsets[n].column;
    out->row = cell.row + kOffsets[n].row;
    return Grid_InBounds(grid, out->column, out->row);
}

// Marks the free neighbours of one popped cell with d + 1 and queues them.
// Every neighbour is tested before any is written. False when the queue
// could not grow.
bool Expand(CGrid* grid, Cell cell, bool allowDiagonal)
{
    const int32_t next = grid->cells[Grid_Index(grid, cell.column, cell.row)] + 1;
    const int32_t tested = allowDiagonal ? kNeighbourCount : kOrthogonalCount;
    bool open[kNeighbourCount] = {};
    Cell neighbours[kNeighbourCount] = {};
    for (int32_t n = 0; n < tested; ++n)
    {
        open[n] = NeighbourOf(grid, cell, Neighbour(n), &neighbours[n]) &&
                  grid->cells[Grid_Index(grid, neighbours[n].column, neighbours[n].row)] == kGridCellFree;
    }
    for (int32_t n = 0; n < tested; ++n)
    {
        if (!open[n] || !open[kDiagonalSides[n][0]] || !open[kDiagonalSides[n][1]])
            continue;
        const int32_t index = Grid_Index(grid, neighbours[n].column, neighbours[n].row);
        grid->cells[index] = next;
        if (!Queue_Push(index))
            return false;
    }
    return true;
}

float CentreOf(int32_t origin, int32_t index, int32_t size)
{
    return float(int64_t(origin) + int64_t(index) * size + size / 2);
}

// The path from the goal back to the start through the cell centres, then
// reversed.
void BuildPath(const CGrid* grid, CPathData* path, Cell start, Cell goal, int32_t xStart, int32_t yStart, int32_t xGoal,
               int32_t yGoal, bool allowDiagonal)
{
    path->Clear();
    path->SetKind(kPathKindStraight);
    path->SetClosed(false);
    path->AddPoint(float(xGoal), float(yGoal), kGridPathPointSpeed);
    const int32_t tested = allowDiagonal ? kNeighbourCount : kOrthogonalCount;
    Cell current = goal;
    while (current.column != start.column || current.row != start.row)
    {
        const int32_t wanted = grid->cells[Grid_Index(grid, current.column, current.row)] - 1;
        bool moved = false;
        for (int32_t k = 0; k < tested && !moved; ++k)
        {
            Cell candidate = {};
            if (NeighbourOf(grid, current, kBacktrackOrder[k], &candidate) &&
                grid->cells[Grid_Index(grid, candidate.column, candidate.row)] == wanted)
            {
                current = candidate;
                moved = true;
            }
        }
        // Every marked cell has a neighbour one step nearer the start; the
        // test only keeps a damaged grid from looping.
        if (!moved || (current.column == start.column && current.row == start.row))
            break;
        path->AddPoint(CentreOf(grid->left, current.column, grid->cellWidth),
                       CentreOf(grid->top, current.row, grid->cellHeight), kGridPathPointSpeed);
    }
    path->AddPoint(float(xStart), float(yStart), kGridPathPointSpeed);
    path->Reverse();
}

void ClearMarks(CGrid* grid)
{
    const int64_t count = int64_t(grid->columns) * grid->rows;
    for (int64_t i = 0; i < count; ++i)
    {
        if (grid->cells[i] > 0)
            grid->cells[i] = kGridCellFree;
    }
}

bool Flood(CGrid* grid, Cell start, Cell goal, bool allowDiagonal)
{
    const int32_t goalIndex = Grid_Index(grid, goal.column, goal.row);
    const int32_t startIndex = Grid_Index(grid, start.column, start.row);
    grid->cells[startIndex] = 1;
    if (!Queue_Push(startIndex))
        return false;
    while (g_Queue.count > 0)
    {
        const int32_t index = Queue_Pop();
        if (index == goalIndex)
            return true;
        if (!Expand(grid, {index / grid->rows, index % grid->rows}, allowDiagonal))
            return false;
    }
    return false;
}
} // namespace

void MotionGrid_FreeSearchQueue()
{
    ZK_FREE(g_Queue.entries);
    g_Queue = SearchQueue{nullptr, 0, 0, 0, 0};
}

bool MotionGrid_FindPath(int32_t grid, int32_t pathIndex, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                         bool allowDiagonal)
{
    CPathData* path = Path_Get(pathIndex);
    CGrid* target = MotionGrid_Get(grid);
    if (path == nullptr || !Grid_CanLocate(target))
        return false;
    Queue_Reset();
    Cell start = {};
    Cell goal = {};
    if (!Locate(target, xStart, yStart, &start) || !Locate(target, xGoal, yGoal, &goal))
        return false;
    if (target->cells[Grid_Index(target, start.column, start.row)] < 0 ||
        target->cells[Grid_Index(target, goal.column, goal.row)] < 0)
        return false;
    const bool found = Flood(target, start, goal, allowDiagonal);
    if (found)
        BuildPath(target, path, start, goal, xStart, yStart, xGoal, yGoal, allowDiagonal);
    ClearMarks(target);
    return found;
}
