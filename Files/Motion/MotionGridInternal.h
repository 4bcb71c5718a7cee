// Shared by the grid files: cell addressing.
#pragma once

#include "Files/Motion/MotionGrid.h"

// A grid whose cells exist and whose cell sizes allow locating a room
// position (positive); anything else makes the room-space operations do
// nothing.
inline bool Grid_HasCells(const CGrid* grid)
{
    return grid != nullptr && grid->cells != nullptr;
}
inline bool Grid_CanLocate(const CGrid* grid)
{
    return Grid_HasCells(grid) && grid->cellWidth > 0 && grid->cellHeight > 0;
}
inline bool Grid_InBounds(const CGrid* grid, int32_t column, int32_t row)
{
    return column >= 0 && column < grid->columns && row >= 0 && row < grid->rows;
}
// Column-major: column i, row j is entry i * rows + j.
inline int32_t Grid_Index(const CGrid* grid, int32_t column, int32_t row)
{
    return column * grid->rows + row;
}

// Frees the search queue (MotionGridSearch.cpp); the next search makes it
// again at its first capacity.
void MotionGrid_FreeSearchQueue();
