// Motion-planning grids: a rectangle of the room divided into equal cells,
// each free (0) or blocked (-1), and a breadth-first search for a path of
// cells between two room positions.
//
// A grid is named by its handle, an index into the process-wide grid table;
// a handle outside the table or naming a destroyed grid makes every
// operation do nothing (the results below say what it gives instead).
//
// Cells are column-major: column i, row j is entry i * rows + j. During a
// search positive values are the step distance from the start cell (start
// 1); every positive value is reset to 0 before the search returns, so
// outside a search a cell is always 0 or -1.
//
// Main thread only; the grid table and the search queue are process-wide.
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t kGridCellFree = 0;
constexpr int32_t kGridCellBlocked = -1;
// The search queue's first capacity (a power of two; it doubles when full).
constexpr int32_t kGridQueueInitialCapacity = 4096;
// Speed factor of every path point the search writes.
constexpr float kGridPathPointSpeed = 100.0f;

constexpr const char* kGridErrorInvalid = "Invalid source or destination grid";
constexpr const char* kGridErrorSizeMismatch = "Error, grid sizes do not match (mp_grid_to_ds_grid) ";

class CGrid
{
  public:
    // Stores the six values unchanged (no validation); every cell 0. A
    // count of 0 or less holds no cells.
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Fields, in this order.
    int32_t left;
    int32_t top;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t columns;
    int32_t rows;
    int32_t* cells; // columns * rows entries, engine allocator; null when empty
    int32_t cellCount;
};

// ---- The grid table -------------------------------------------------------------------

// A new grid in the lowest free slot (else one slot more); its handle.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t grid);
// The grid a handle names, or null.
CGrid* MotionGrid_Get(int32_t grid);
// Number of live grids; *tableLength gets the table's length.
int32_t MotionGrid_CountLive(int32_t* tableLength);
// Deletes every grid and frees the table and the search queue (shutdown).
void MotionGrid_FreeAll();

// ---- Cells -----------------------------------------------------------------------------

void MotionGrid_ClearAll(int32_t grid);
// Out-of-range cells are ignored.
void MotionGrid_ClearCell(int32_t grid, int32_t column, int32_t row);
void MotionGrid_AddCell(int32_t grid, int32_t column, int32_t row);
// -1 for an invalid grid or a cell out of range.
int32_t MotionGrid_GetCell(int32_t grid, int32_t column, int32_t row);
// Room rectangles, corners in any order, clamped to the grid.
void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Blocks the cells the instance covers: its box's range of cells, each
// tested exactly (CollideRect, precise) when `precise` is set or its shape
// is a rotated-box sprite, else all of them.
void MotionGrid_AddInstance(int32_t grid, CInstance* instance, bool precise);
// mp_grid_add_instances: MotionGrid_AddInstance for each live instance (not
// destroyed, not deactivated) that the target names (CWithIterator).
void MotionGrid_AddInstances(int32_t grid, CInstance* self, CInstance* other, int32_t target, bool precise);

// ---- Search and copies -------------------------------------------------------------------

// Breadth-first search from the start's cell to the goal's cell (4 or 8
// neighbours); on success the path (by index) becomes start, the cell
// centres in between and the goal, straight and open, and the result is
// true. False, the path untouched, for a missing path or grid, a start or
// goal outside the grid or on a blocked cell, or no route.
bool MotionGrid_FindPath(int32_t grid, int32_t pathIndex, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                         bool allowDiagonal);
// Draws every cell as a filled rectangle, column after column: red when
// blocked, half-intensity green when free. Nothing for an invalid grid.
void MotionGrid_Draw(int32_t grid);
// Copies the cells as reals into the ds_grid (same columns and rows);
// raises kGridErrorInvalid or kGridErrorSizeMismatch otherwise.
void MotionGrid_ToDsGrid(int32_t grid, int32_t dsGrid);

// interface settled
