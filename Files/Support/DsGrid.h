// CDS_Grid: a fixed-size two-dimensional array of script values behind every
// ds_grid. Cell (x, y) is element x + y * width. A grid asked for with a
// width or height below 1 keeps those sizes but holds no cells.
//
// Regions (x1, y1, x2, y2) are clipped to the grid with corners in any order;
// disks (xm, ym, r) keep the cells of their clipped bounding box within
// distance r. Cells are visited column by column (x outer, y inner), which
// fixes the first match and the winner of ties.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class DS_GCProxy;

// Operation codes of the multi-cell and checked writers.
enum DsGridOp : int32_t
{
    kDsGridOpSet = 1,
    kDsGridOpAdd = 2,
    kDsGridOpMultiply = 3,
};

// Structure kind a grid's collector proxy records.
constexpr int32_t kDsGridStructureKind = 5;
// Longest text a string add keeps (bytes, without the terminator).
constexpr int32_t kDsGridAddTextLimit = 1023;
// Most cells a grid holds; a larger size is kept but holds no cells, like a
// size below 1.
constexpr int64_t kDsGridMaxCells = INT32_MAX;
// Swaps per cell that a shuffle makes.
constexpr int32_t kDsGridShuffleSwapsPerCell = 8;

constexpr const char* kDsGridWriteOutOfBounds = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";
constexpr const char* kDsGridReadOutOfBounds = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";

class CDS_Grid
{
  public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // Number of cells actually held (0 when either size is below 1 or the
    // size is beyond kDsGridMaxCells).
    int32_t CellCount() const;
    bool Contains(int32_t x, int32_t y) const;
    // The cell at (x, y); the caller has checked Contains.
    RValue* Cell(int32_t x, int32_t y) { return &m_pCells[x + y * m_Width]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &m_pCells[x + y * m_Width]; }
    RValue* Cells() { return m_pCells; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }

    // Releases every cell, then holds width x height cells of real 0.
    void Reset(int32_t width, int32_t height);
    // Keeps every cell inside both the old and the new size at its (x, y).
    void Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Fill(const RValue* value);

    // Stores a copy of the value in cell (x, y) (inside the grid), making the
    // proxy first when the value needs the collector.
    void SetCell(int32_t x, int32_t y, const RValue* value);
    // Stores a new string holding `text` in cell (x, y) (inside the grid).
    void SetCellText(int32_t x, int32_t y, const char* text);
    // Makes the proxy when the grid has none and the value needs it.
    void EnsureProxyFor(const RValue* value);

    // Outside the grid: prints the writing line with `handle` and changes
    // nothing.
    void ApplyChecked(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value);
    void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ApplyDisk(int32_t op, double xm, double ym, double r, const RValue* value);
    // Applies the source rectangle to this grid with its corner at (x, y);
    // overlapping copies within one grid read each cell before overwriting it.
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x,
                         int32_t y);

    // GetSum reads every cell as a numeric argument and raises the reader's
    // error on one that is no number; the means and disk sums count plain
    // reals only.
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(RValue* result, double xm, double ym, double r) const;
    void GetDiskMean(RValue* result, double xm, double ym, double r) const;
    // An empty region leaves the result as the caller set it.
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* result, double xm, double ym, double r) const;
    void GetDiskMin(RValue* result, double xm, double ym, double r) const;

    void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueDiskExists(RValue* result, const RValue* value, double xm, double ym, double r) const;
    void ValueDiskX(RValue* result, const RValue* value, double xm, double ym, double r) const;
    void ValueDiskY(RValue* result, const RValue* value, double xm, double ym, double r) const;

    // Reorders whole rows by the cells of `column`; direction +1 ascending,
    // -1 descending. A column outside the grid does nothing.
    void Sort(int32_t column, int32_t direction);
    void Shuffle();

    // Marks every cell for the collector.
    void MarkValues() const;

  private:
    RValue* m_pCells;
    int32_t m_Width;
    int32_t m_Height;
    DS_GCProxy* m_pProxy;
};

// Hands every cell of the grid `owner` to `visit`: the values a grid's
// collector proxy keeps alive.
void DsGrid_VisitValues(const void* owner, void (*visit)(const RValue* value, void* context), void* context);

// Whether the checks of the extremes are on (warnings on mixed searches).
// Follows the data-structure debug-checks flag; on at start-up.
void DsGrid_SetDebugChecks(bool on);
bool DsGrid_GetDebugChecks();

// interface settled
