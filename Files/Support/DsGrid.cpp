// Storage, cell operations, regions and disks of CDS_Grid.
#include "Files/Support/DsGrid.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/DsValue.h"
#include "Files/Support/Random.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// One switch for all grids, read in FindExtreme. Turning it off only stops mixed kinds from being
// reported; the value found stays the same.
bool g_DsGridDebugChecks = true;

// A clipped rectangle of cells, inclusive; empty when x0 > x1 or y0 > y1.
struct GridRect
{
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// A clipped disk: its bounding box plus the centre and radius that select
// the cells inside it.
struct GridDisk
{
    GridRect box;
    double xm;
    double ym;
    double r;
};

RValue* AllocCells(int32_t count)
{
    // A grid without cells has a null block, which Contains() tests for.
    if (count <= 0)
        return nullptr;
    RValue* cells = static_cast<RValue*>(ZK_ALLOC(sizeof(RValue) * static_cast<size_t>(count)));
    // Fresh memory has no valid kind, and later stores and releases look at the old content of a
    // cell, so each one must start as a real 0.
    for (int32_t i = 0; i < count; ++i)
        cells[i] = RValue_MakeReal(0.0);
    return cells;
}

// Cells held for a size: none for a size below 1, and none when the count
// would not fit the 32-bit cell index (such a block could never be made).
int32_t CellsFor(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    // The product is taken in 64 bits because 65536 x 65536 would not fit 32 bits and could pass
    // for a small count.
    const int64_t count = static_cast<int64_t>(width) * height;
    return count <= kDsGridMaxCells ? static_cast<int32_t>(count) : 0;
}

void ReleaseCell(RValue* cell)
{
    // The old content goes first, then the cell becomes real 0, so a later release does not meet
    // the same reference again.
    DsValue_Release(cell);
    *cell = RValue_MakeReal(0.0);
}

void SetResultReal(RValue* result, double x)
{
    // The result slot may still hold a counted value from earlier use; overwriting it without the
    // drop would leak that reference.
    if (RValue_IsRefKind(RValue_Kind(result)))
        RValue_DropRef(result);
    *result = RValue_MakeReal(x);
}

bool IsStringKind(const RValue* value)
{
    return RValue_Kind(value) == kRValueString;
}

double AsNumber(const RValue* value)
{
    return RValue_Kind(value) == kRValueReal ? value->val : RValue_ToReal(value);
}

GridRect ClipRect(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GridRect rect;
    // Corners may come in either order. A rectangle outside the grid turns out empty by itself:
    // width 10 with columns 12 to 15 gives x0 = 12 and x1 = 9, so the loops do not run.
    rect.x0 = std::max(0, std::min(x1, x2));
    rect.x1 = std::min(std::max(x1, x2), width - 1);
    rect.y0 = std::max(0, std::min(y1, y2));
    rect.y1 = std::min(std::max(y1, y2), height - 1);
    // An oversized grid has positive width and height but no cell block, so the rectangle is
    // forced empty to keep visitors away from it.
    if (CellsFor(width, height) == 0)
        rect.x1 = rect.x0 - 1;
    return rect;
}

// Clamps a double bound into [lo, hi] before it becomes an index, so huge or
// NaN centres and radii cannot overflow the conversion.
int32_t ClampBound(double bound, int32_t lo, int32_t hi)
{
    // The negated test catches NaN as well as small bounds. NaN yields hi + 1, which as a lower
    // bound lies past the last cell and empties the box; ClipDisk pulls an upper bound back with
    // std::min.
    if (!(bound >= lo))
        return bound != bound ? hi + 1 : lo;
    if (bound > hi)
        return hi;
    return static_cast<int32_t>(bound);
}

GridDisk ClipDisk(int32_t width, int32_t height, double xm, double ym, double r)
{
    GridDisk disk;
    disk.xm = xm;
    disk.ym = ym;
    disk.r = r;
    // Lower bounds clamp to 0 but upper ones to -1, so a disk left of the grid is empty: centre -5
    // with radius 2 gives x0 = 0 and x1 = -1. A disk beyond the right edge keeps the last column
    // in its box, and InDisk then rejects those cells.
    disk.box.x0 = ClampBound(std::floor(xm - r), 0, width - 1);
    disk.box.x1 = std::min(width - 1, ClampBound(std::ceil(xm + r), -1, width - 1));
    disk.box.y0 = ClampBound(std::floor(ym - r), 0, height - 1);
    disk.box.y1 = std::min(height - 1, ClampBound(std::ceil(ym + r), -1, height - 1));
    if (CellsFor(width, height) == 0)
        disk.box.x1 = disk.box.x0 - 1;
    return disk;
}

bool InDisk(const GridDisk& disk, int32_t i, int32_t j)
{
    // Comparing squares avoids a root, and the rim belongs to the disk. With centre (2,2) and
    // radius 1, cell (2,3) gives 1 and is inside, while (3,3) gives 2 and is not.
    const double dx = i - disk.xm;
    const double dy = j - disk.ym;
    return disk.r * disk.r >= dx * dx + dy * dy;
}

// Visits the cells of a rectangle, or of a disk when `disk` is given, column
// by column; the visitor returns false to stop.
template <typename Visitor> void VisitCells(const GridRect& rect, const GridDisk* disk, Visitor visit)
{
    // Columns form the outer loop, so the first match in a search is the one with the lowest x,
    // and among those the lowest y. ValueX and ValueY depend on this order.
    for (int32_t x = rect.x0; x <= rect.x1; ++x)
        for (int32_t y = rect.y0; y <= rect.y1; ++y)
        {
            if (disk != nullptr && !InDisk(*disk, x, y))
                continue;
            if (!visit(x, y))
                return;
        }
}

// Adds `value` to `cell` by the kinds of the pair.
void AddToCell(CDS_Grid* grid, RValue* cell, const RValue* value, int32_t x, int32_t y)
{
    // Two strings are joined, two values that are neither string nor object are summed as reals,
    // and every other pair overwrites the cell with `value`.
    const bool cellString = IsStringKind(cell);
    const bool valueString = IsStringKind(value);
    if (cellString && valueString)
    {
        const char* left = RValue_StringText(cell);
        const char* right = RValue_StringText(value);
        // The joined text is cut at the limit: the left part takes what it needs and the right
        // part only the room that remains, so the buffer needs one extra byte for the terminator
        // alone. Building it aside matters because `left` belongs to the cell that SetCellText is
        // about to replace.
        const size_t leftLength = std::min(strlen(left), static_cast<size_t>(kDsGridAddTextLimit));
        const size_t rightLength = std::min(strlen(right), static_cast<size_t>(kDsGridAddTextLimit) - leftLength);
        char text[kDsGridAddTextLimit + 1];
        memcpy(text, left, leftLength);
        memcpy(text + leftLength, right, rightLength);
        text[leftLength + rightLength] = '\0';
        grid->SetCellText(x, y, text);
        return;
    }
    const bool cellObject = RValue_Kind(cell) == kRValueObject;
    const bool valueObject = RValue_Kind(value) == kRValueObject;
    if (!cellString && !valueString && !cellObject && !valueObject)
    {
        // The sum must be read before ReleaseCell, which resets the cell to 0.
        const double sum = AsNumber(value) + AsNumber(cell);
        ReleaseCell(cell);
        *cell = RValue_MakeReal(sum);
        return;
    }
    grid->SetCell(x, y, value);
}

void MultiplyCell(RValue* cell, const RValue* value)
{
    // A string on either side leaves the cell as it was, unlike adding, where a mixed pair
    // overwrites it.
    if (IsStringKind(cell) || IsStringKind(value))
        return;
    const double product = AsNumber(value) * AsNumber(cell);
    ReleaseCell(cell);
    *cell = RValue_MakeReal(product);
}

void ApplyOp(CDS_Grid* grid, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    // Coordinates must already lie inside the grid. Multiplying gets only the cell, not the grid,
    // because it stores nothing but reals and so needs no proxy. An unknown op changes nothing.
    switch (op)
    {
    case kDsGridOpSet:
        grid->SetCell(x, y, value);
        break;
    case kDsGridOpAdd:
        AddToCell(grid, grid->Cell(x, y), value, x, y);
        break;
    case kDsGridOpMultiply:
        MultiplyCell(grid->Cell(x, y), value);
        break;
    default:
        break;
    }
}

double PlainRealSum(const CDS_Grid* grid, const GridRect& rect, const GridDisk* disk, int32_t* count)
{
    double sum = 0.0;
    *count = 0;
    VisitCells(rect, disk,
               [&](int32_t x, int32_t y)
               {
                   const RValue* cell = grid->Cell(x, y);
                   // Only cells whose kind is exactly real take part, in the sum and in the count
                   // alike. Cells 2, "a" and 4 give sum 6 and count 2, hence a mean of 3.
                   if (cell->kind == kRValueReal)
                   {
                       sum += cell->val;
                       ++*count;
                   }
                   return true;
               });
    return sum;
}

enum class Extreme
{
    kMax,
    kMin
};

// Returns true when the search compared a string with a non-string.
bool FindExtreme(const CDS_Grid* grid, const GridRect& rect, const GridDisk* disk, Extreme which, RValue* result)
{
    // The candidate points into the grid, so nothing is copied until the search is over; the grid
    // must not change meanwhile.
    const RValue* candidate = nullptr;
    bool mixed = false;
    VisitCells(rect, disk,
               [&](int32_t x, int32_t y)
               {
                   const RValue* cell = grid->Cell(x, y);
                   if (candidate == nullptr)
                   {
                       candidate = cell;
                       return true;
                   }
                   // Checking against the current candidate is enough to notice any mix: the
                   // candidate can change kind only through a comparison that has itself set the
                   // flag.
                   if (g_DsGridDebugChecks && IsStringKind(candidate) != IsStringKind(cell))
                       mixed = true;
                   const int order = DsValue_Compare(candidate, cell, Ds_GetPrecision());
                   // Equal values do not replace the candidate, so the first one in visiting order
                   // wins.
                   if ((which == Extreme::kMax && order < 0) || (which == Extreme::kMin && order >= 1))
                       candidate = cell;
                   return true;
               });
    // When no cell was visited, the result keeps whatever the caller had in it.
    if (candidate != nullptr)
        RValue_Assign(result, candidate);
    return mixed;
}

enum class Found
{
    kExists,
    kX,
    kY
};

void FindValue(const CDS_Grid* grid, const GridRect& rect, const GridDisk* disk, Found what, const RValue* value,
               RValue* result)
{
    // A miss answers 0 for existence and -1 for a coordinate, which no cell can have.
    double answer = what == Found::kExists ? 0.0 : -1.0;
    VisitCells(rect, disk,
               [&](int32_t x, int32_t y)
               {
                   if (DsValue_Compare(grid->Cell(x, y), value, Ds_GetPrecision()) != 0)
                       return true;
                   // Separate searches for x and y stop at the same cell as long as the grid and
                   // arguments are unchanged. With matches at (2,0) and (1,5), they answer 1 and
                   // 5.
                   answer = what == Found::kExists ? 1.0 : (what == Found::kX ? x : y);
                   return false;
               });
    SetResultReal(result, answer);
}

void WarnMixed(const char* name)
{
    g_pConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
}

} // namespace

void DsGrid_SetDebugChecks(bool on)
{
    g_DsGridDebugChecks = on;
}

bool DsGrid_GetDebugChecks()
{
    return g_DsGridDebugChecks;
}

// Width and height are kept as passed even when CellsFor grants no cells, so code that loops over
// them must also test CellCount() or Contains(). The proxy starts as null and is made once a
// stored value calls for it.
CDS_Grid::CDS_Grid(int32_t width, int32_t height)
    : m_pCells(AllocCells(CellsFor(width, height))), m_Width(width), m_Height(height), m_pProxy(nullptr)
{
}

CDS_Grid::~CDS_Grid()
{
    // The cells go before the proxy: once the size is 0 x 0, DsGrid_VisitValues finds nothing to
    // visit while the proxy is being detached.
    Reset(0, 0);
    if (m_pProxy != nullptr)
    {
        DsProxy_Detach(&m_pProxy);
    }
}

int32_t CDS_Grid::CellCount() const
{
    return CellsFor(m_Width, m_Height);
}

bool CDS_Grid::Contains(int32_t x, int32_t y) const
{
    // The null test covers oversized grids, where x and y can be below width and height although
    // no cell exists.
    return m_pCells != nullptr && x >= 0 && x < m_Width && y >= 0 && y < m_Height;
}

void CDS_Grid::Reset(int32_t width, int32_t height)
{
    // CellCount() is worked out from the current size, so it has to be read before width and
    // height change below. No content survives, even when the size stays the same.
    const int32_t count = CellCount();
    for (int32_t i = 0; i < count; ++i)
        ReleaseCell(&m_pCells[i]);
    ZK_FREE(m_pCells);
    m_pCells = AllocCells(CellsFor(width, height));
    m_Width = width;
    m_Height = height;
}

void CDS_Grid::Resize(int32_t width, int32_t height)
{
    // The new block starts as real 0 throughout, which is what cells outside the old area will
    // hold.
    RValue* cells = AllocCells(CellsFor(width, height));
    // A new size without cells has a null block, so the overlap is set to 0 to prevent any write
    // into it. Going from 3 x 2 to 2 x 4 keeps 2 x 2 cells.
    const int32_t keepWidth = CellsFor(width, height) == 0 ? 0 : std::min(m_Width, width);
    const int32_t keepHeight = CellsFor(width, height) == 0 ? 0 : std::min(m_Height, height);
    // Kept cells move with their references; the old block keeps real 0.
    for (int32_t y = 0; y < keepHeight && CellCount() > 0; ++y)
        for (int32_t x = 0; x < keepWidth; ++x)
        {
            RValue* old = Cell(x, y);
            // The plain assignment below bypasses DsValue_Store, so the proxy request that a store
            // would make is made here.
            EnsureProxyFor(old);
            // The index uses the new width: cell (1,1) of a grid 3 wide sits at 4 and moves to 3
            // in a grid 2 wide. Clearing the old cell afterwards leaves the reference with one
            // owner.
            cells[x + y * width] = *old;
            *old = RValue_MakeReal(0.0);
        }
    const int32_t count = CellCount();
    // Only cells outside the overlap still hold values here; the moved ones are real 0, so their
    // references are not dropped a second time.
    for (int32_t i = 0; i < count; ++i)
        ReleaseCell(&m_pCells[i]);
    ZK_FREE(m_pCells);
    m_pCells = cells;
    m_Width = width;
    m_Height = height;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    // Reset would wipe the cells before they could be copied if source and target were the same
    // grid.
    if (source == this)
        return;
    Reset(source->m_Width, source->m_Height);
    // Each store makes the proxy when a copied cell needs it.
    const int32_t count = CellCount();
    // After Reset both grids have the same size, so one flat index names the same cell in each.
    for (int32_t i = 0; i < count; ++i)
        DsValue_Store(&m_pProxy, kDsGridStructureKind, this, DsGrid_VisitValues, &m_pCells[i], &source->m_pCells[i]);
}

void CDS_Grid::Fill(const RValue* value)
{
    EnsureProxyFor(value);
    // The CellCount() test stops the loop for an oversized grid, whose width and height alone
    // would lead into a null block.
    for (int32_t x = 0; x < m_Width && CellCount() > 0; ++x)
        for (int32_t y = 0; y < m_Height; ++y)
            DsValue_Store(&m_pProxy, kDsGridStructureKind, this, DsGrid_VisitValues, Cell(x, y), value);
}

void CDS_Grid::EnsureProxyFor(const RValue* value)
{
    DsProxy_Need(&m_pProxy, kDsGridStructureKind, this, DsGrid_VisitValues, value, nullptr);
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value)
{
    // Coordinates are not tested in this method; ApplyChecked tests them with Contains(), and the
    // region and disk calls clip them.
    DsValue_Store(&m_pProxy, kDsGridStructureKind, this, DsGrid_VisitValues, Cell(x, y), value);
}

void CDS_Grid::SetCellText(int32_t x, int32_t y, const char* text)
{
    // Unlike SetCell, this writes the string straight into the cell and makes no proxy request.
    RValue_SetString(Cell(x, y), text);
}

void CDS_Grid::ApplyChecked(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    // A write outside the grid is reported and dropped. The handle serves only for that message.
    if (!Contains(x, y))
    {
        g_pConsole->Output(kDsGridWriteOutOfBounds, handle, x, y, m_Width, m_Height);
        return;
    }
    EnsureProxyFor(value);
    ApplyOp(this, op, x, y, value);
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    // One request before the loop covers every cell, since the same value is applied to each.
    EnsureProxyFor(value);
    VisitCells(ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr,
               [&](int32_t x, int32_t y)
               {
                   ApplyOp(this, op, x, y, value);
                   return true;
               });
}

void CDS_Grid::ApplyDisk(int32_t op, double xm, double ym, double r, const RValue* value)
{
    EnsureProxyFor(value);
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    VisitCells(disk.box, &disk,
               [&](int32_t x, int32_t y)
               {
                   ApplyOp(this, op, x, y, value);
                   return true;
               });
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t x, int32_t y)
{
    // Cells that need the collector make this grid's proxy as they are stored.
    if (CellCount() == 0 || source->CellCount() == 0)
        return;
    // 64-bit arithmetic: corners and offsets come straight from scripts.
    int64_t sx = std::max(0, std::min(x1, x2));
    // The corners are clipped against the source grid first; the destination edges are dealt with
    // below.
    int64_t sy = std::max(0, std::min(y1, y2));
    int64_t ex = std::min(std::max(x1, x2), source->m_Width - 1);
    int64_t ey = std::min(std::max(y1, y2), source->m_Height - 1);
    int64_t dx = x;
    int64_t dy = y;
    // Columns that would land left of the grid are skipped in the source as well. For source
    // columns 0 to 4 and x = -2, sx becomes 2 and dx 0, so columns 2 to 4 land on 0 to 2.
    if (dx < 0)
    {
        sx -= dx;
        dx = 0;
    }
    if (dy < 0)
    {
        sy -= dy;
        dy = 0;
    }
    // This cuts the right side at the destination's last column: with width 10, dx = 8 and sx = 0,
    // ex is at most 1, so two columns are copied. An offset past the edge makes ex smaller than
    // sx, and the call ends.
    ex = std::min(ex, sx + (m_Width - 1 - dx));
    ey = std::min(ey, sy + (m_Height - 1 - dy));
    if (sx > ex || sy > ey)
        return;
    const int64_t spanX = ex - sx;
    const int64_t spanY = ey - sy;
    // Source and destination may be overlapping parts of one grid, so copying runs backwards when
    // moving right or down. Shifting columns 0 to 2 onto 1 to 3 forwards would overwrite column 1
    // before it was read; starting with 2 onto 3 avoids that.
    const bool backX = sx < dx;
    const bool backY = sy < dy;
    // Spans are last minus first, hence the inclusive loop ends.
    for (int64_t i = 0; i <= spanX; ++i)
    {
        const int64_t k = backX ? spanX - i : i;
        for (int64_t j = 0; j <= spanY; ++j)
        {
            const int64_t m = backY ? spanY - j : j;
            // Clipping has brought all four values inside the two grids, so narrowing to 32 bits
            // loses nothing.
            const int32_t srcX = static_cast<int32_t>(sx + k);
            const int32_t srcY = static_cast<int32_t>(sy + m);
            const int32_t dstX = static_cast<int32_t>(dx + k);
            const int32_t dstY = static_cast<int32_t>(dy + m);
            if (!source->Contains(srcX, srcY) || !Contains(dstX, dstY))
                continue;
            // A copy of the source cell: applying it may replace the cell
            // itself when source and destination are the same grid.
            RValue value;
            RValue_CopyFresh(&value, source->Cell(srcX, srcY));
            ApplyOp(this, op, dstX, dstY, &value);
            // The temporary copy owns its own reference, and without this drop each copied string
            // would leak one.
            if (RValue_IsRefKind(RValue_Kind(&value)))
                RValue_DropRef(&value);
        }
    }
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0.0;
    VisitCells(ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr,
               [&](int32_t x, int32_t y)
               {
                   // Every cell goes through ZkGR here, whereas the mean and the disk sums skip
                   // any cell that is not a plain real.
                   sum += ZkGR(Cell(x, y), 0);
                   return true;
               });
    SetResultReal(result, sum);
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    int32_t count = 0;
    const double sum = PlainRealSum(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, &count);
    // With no real cell in the region the mean is 0, which also avoids dividing by zero.
    SetResultReal(result, count > 0 ? sum / count : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const
{
    int32_t count = 0;
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    // The helper needs somewhere to put its count, though the sum makes no use of it.
    const double sum = PlainRealSum(this, disk.box, &disk, &count);
    SetResultReal(result, sum);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const
{
    int32_t count = 0;
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    const double sum = PlainRealSum(this, disk.box, &disk, &count);
    SetResultReal(result, count > 0 ? sum / count : 0.0);
}

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    if (FindExtreme(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, Extreme::kMax, result))
        WarnMixed("ds_grid_get_max");
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    if (FindExtreme(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, Extreme::kMin, result))
        WarnMixed("ds_grid_get_min");
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const
{
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    FindExtreme(this, disk.box, &disk, Extreme::kMax, result);
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const
{
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    if (FindExtreme(this, disk.box, &disk, Extreme::kMin, result))
        WarnMixed("ds_grid_get_disk_min");
}

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, Found::kExists, value, result);
}

void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, Found::kX, value, result);
}

void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(this, ClipRect(m_Width, m_Height, x1, y1, x2, y2), nullptr, Found::kY, value, result);
}

// The value comes before the disk here, while the region form takes it last. Both end in FindValue
// and so give the same answers for a miss.
void CDS_Grid::ValueDiskExists(RValue* result, const RValue* value, double xm, double ym, double r) const
{
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    FindValue(this, disk.box, &disk, Found::kExists, value, result);
}

void CDS_Grid::ValueDiskX(RValue* result, const RValue* value, double xm, double ym, double r) const
{
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    FindValue(this, disk.box, &disk, Found::kX, value, result);
}

void CDS_Grid::ValueDiskY(RValue* result, const RValue* value, double xm, double ym, double r) const
{
    const GridDisk disk = ClipDisk(m_Width, m_Height, xm, ym, r);
    FindValue(this, disk.box, &disk, Found::kY, value, result);
}

void CDS_Grid::Shuffle()
{
    // An empty grid must leave here, because its width or height would be a useless bound for
    // Random_Int.
    if (CellCount() < 1)
        return;
    // Cells times swaps per cell may exceed 32 bits, so the product and the loop counter are
    // 64-bit.
    const int64_t swaps = static_cast<int64_t>(CellCount()) * kDsGridShuffleSwapsPerCell;
    for (int64_t i = 0; i < swaps; ++i)
    {
        const int32_t xa = Random_Int(m_Width);
        const int32_t xb = Random_Int(m_Width);
        const int32_t ya = Random_Int(m_Height);
        const int32_t yb = Random_Int(m_Height);
        // A pair naming the same cell twice is skipped but still counts as a round, with its four
        // random numbers used up. Swapping only rearranges values, so none is copied or released.
        if (xa != xb || ya != yb)
            std::swap(*Cell(xa, ya), *Cell(xb, yb));
    }
}

namespace
{

// Orders row numbers by one column. A merge sort: it stays inside its arrays
// whatever the comparison answers, which matters because the value ordering
// is not a total order across kinds.
struct RowOrder
{
    const CDS_Grid* grid;
    int32_t column;
    int32_t direction;
    // Read once by Sort, so every comparison of one sort uses the same precision.
    double precision;

    bool RightFirst(int32_t left, int32_t right) const
    {
        // A direction of 1 sorts upwards and -1 downwards: for left 5 and right 3 the comparison
        // is negative, so right goes first only with 1. Direction 0 makes every pair equal and
        // leaves the rows in place.
        const int order = DsValue_Compare(grid->Cell(column, right), grid->Cell(column, left), precision) * direction;
        // The test is strict, so on a tie the left row is taken and equal rows keep their order.
        return order < 0;
    }
};

void MergeRows(const RowOrder& order, int32_t* rows, int32_t* scratch, int32_t count)
{
    if (count < 2)
        return;
    const int32_t half = count / 2;
    // Both halves can share one scratch array because each call has copied its result back into
    // `rows` before it returns.
    MergeRows(order, rows, scratch, half);
    MergeRows(order, rows + half, scratch, count - half);
    int32_t left = 0;
    int32_t right = half;
    int32_t out = 0;
    // Column values 3, 1, 2 split into row 0 and rows 1, 2; both right rows are taken first, so
    // the outcome is 1, 2, 0.
    while (left < half && right < count)
        scratch[out++] = order.RightFirst(rows[left], rows[right]) ? rows[right++] : rows[left++];
    // At most one of the two halves still has rows here, and these are already in order.
    while (left < half)
        scratch[out++] = rows[left++];
    while (right < count)
        scratch[out++] = rows[right++];
    memcpy(rows, scratch, sizeof(int32_t) * static_cast<size_t>(count));
}

} // namespace

void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    // A column outside the grid is ignored without a message. The cell count test also ensures
    // that the height is at least 1 for the allocations below.
    if (column < 0 || column >= m_Width || CellCount() == 0)
        return;
    const size_t rowBytes = sizeof(int32_t) * static_cast<size_t>(m_Height);
    int32_t* rows = static_cast<int32_t*>(ZK_ALLOC(rowBytes));
    int32_t* scratch = static_cast<int32_t*>(ZK_ALLOC(rowBytes));
    for (int32_t i = 0; i < m_Height; ++i)
        rows[i] = i;
    // Row numbers are sorted instead of the rows, so each row of cells is moved into place only
    // once, at the end.
    const RowOrder order = {this, column, direction, Ds_GetPrecision()};
    MergeRows(order, rows, scratch, m_Height);
    // Values move with their references: a bitwise move, no copy or release.
    const size_t cellBytes = sizeof(RValue) * static_cast<size_t>(CellCount());
    RValue* moved = static_cast<RValue*>(ZK_ALLOC(cellBytes));
    // A full copy is needed because writing rows in their new order would overwrite some that have
    // not been read yet.
    memcpy(moved, m_pCells, cellBytes);
    // rows[y] is the old number of the row that belongs at y; the order 1, 2, 0 puts old row 1 on
    // top.
    for (int32_t y = 0; y < m_Height; ++y)
        memcpy(&m_pCells[y * m_Width], &moved[rows[y] * m_Width], sizeof(RValue) * static_cast<size_t>(m_Width));
    // Only the memory is freed: the references in it now belong to m_pCells, and releasing the
    // values here would drop them twice.
    ZK_FREE(moved);
    ZK_FREE(scratch);
    ZK_FREE(rows);
}

void CDS_Grid::MarkValues() const
{
    // Marking uses the same visitor that is handed to the proxy, so both reach the same cells.
    DsProxy_MarkValues(this, DsGrid_VisitValues);
}

void DsGrid_VisitValues(const void* owner, DsValueVisitor visit, void* context)
{
    // The owner arrives without a type, so whoever passes this visitor must pass a CDS_Grid with
    // it, as the methods above do.
    const CDS_Grid* grid = static_cast<const CDS_Grid*>(owner);
    const int32_t count = grid->CellCount();
    // The flat index turns back into coordinates: with width 3, index 4 is cell (1,1). The divisor
    // cannot be 0, because a width below 1 makes the count 0.
    for (int32_t i = 0; i < count; ++i)
        visit(grid->Cell(i % grid->GetWidth(), i / grid->GetWidth()), context);
}
