// Drawing a motion-planning grid over the room, for debugging routes.
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionGridInternal.h"

#include "Files/Graphics/DrawPrimitives.h"

namespace
{

constexpr uint32_t kBlockedColour = 255; // red
constexpr uint32_t kFreeColour = 32768;  // green at half intensity

} // namespace

void MotionGrid_Draw(int32_t grid)
{
    const CGrid* g = MotionGrid_Get(grid);
    // Only the cells must exist here; their sizes need not be positive, since nothing is divided
    // by them.
    if (!Grid_HasCells(g))
        return;
    for (int32_t i = 0; i < g->columns; ++i)
        for (int32_t j = 0; j < g->rows; ++j)
        {
            const uint32_t colour = g->cells[Grid_Index(g, i, j)] < 0 ? kBlockedColour : kFreeColour;
            const float x1 = float(g->left + i * g->cellWidth);
            const float y1 = float(g->top + j * g->cellHeight);
            // The far edge uses the same sum as the next cell's near edge, so neighbours meet
            // exactly: with left 10 and cellWidth 32, column 2 runs from 74 to 106.
            const float x2 = float(g->left + (i + 1) * g->cellWidth);
            const float y2 = float(g->top + (j + 1) * g->cellHeight);
            Draw_RectangleColour(colour, colour, colour, colour, x1, y1, x2, y2, false);
        }
}
