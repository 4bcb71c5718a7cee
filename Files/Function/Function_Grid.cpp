// The grid built-ins: each handler reads its arguments, resolves the grid
// handle and hands the work to CDS_Grid.
#include "Files/Function/Function_Grid.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsText.h"
#include "Platform/MemoryManager.h"

namespace
{

// Argument positions shared by the families of handlers.
constexpr int kArgGrid = 0;
// The positions depend on the family. After the grid handle come a cell (1 and 2), a region (1 to
// 4), a disk (1 to 3) or a second grid (1), so the value sits at 3, 5 or 4.
constexpr int kArgSource = 1;
constexpr int kArgX = 1;
constexpr int kArgY = 2;
constexpr int kArgCellValue = 3;
constexpr int kArgRegionX1 = 1;
constexpr int kArgRegionValue = 5;
constexpr int kArgDiskXm = 1;
constexpr int kArgDiskValue = 4;
// The source handle at 1 pushes the region to 2 to 5, and the two numbers after it land at 6 and
// 7.
constexpr int kArgGridRegionX1 = 2;
constexpr int kArgReadText = 1;
constexpr int kArgReadLegacy = 2;

// Releases what the result held before overwriting it; a plain assignment over a string or array
// would lose its reference.
void SetReal(RValue& result, double x)
{
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeReal(x);
}

// The four region numbers exactly as the script gave them. They are neither ordered nor clipped
// here, so the CDS_Grid methods must cope with reversed or outside corners.
struct RegionArgs
{
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// Reads four arguments in a row: `first` 1 takes positions 1 to 4, and `first` 2 takes 2 to 5 for
// the calls that name a source grid. The rows' argument counts must cover them, as nothing here
// looks at argc.
RegionArgs ReadRegion(const RValue* args, int first)
{
    RegionArgs region;
    region.x1 = ZkGI32(args, first);
    region.y1 = ZkGI32(args, first + 1);
    region.x2 = ZkGI32(args, first + 2);
    region.y2 = ZkGI32(args, first + 3);
    return region;
}

// Kept as doubles so that fractions reach the grid's disk methods, whereas cells and regions are
// read as integers.
struct DiskArgs
{
    double xm;
    double ym;
    double r;
};

DiskArgs ReadDisk(const RValue* args, int first)
{
    DiskArgs disk;
    disk.xm = ZkGR(args, first);
    disk.ym = ZkGR(args, first + 1);
    disk.r = ZkGR(args, first + 2);
    return disk;
}

// The checks of every one-cell write: handle, then bounds (the writing line).
CDS_Grid* ResolveCellWrite(int32_t handle, int32_t x, int32_t y)
{
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid == nullptr)
        return nullptr;
    // The two failures differ in weight: a bad handle raises a runtime error in DsGrid_Resolve,
    // while a cell outside the grid only prints a console line. Both answer null, so callers just
    // skip the write.
    if (!grid->Contains(x, y))
    {
        g_pConsole->Output(kDsGridWriteOutOfBounds, handle, x, y, grid->GetWidth(), grid->GetHeight());
        return nullptr;
    }
    return grid;
}

// All numbers are read before the handle is resolved, so a wrongly typed argument is reported
// ahead of a bad handle. The value goes on by address, unconverted, so the grid sees its original
// kind.
void ApplyRegionHandler(int32_t op, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const RegionArgs region = ReadRegion(args, kArgRegionX1);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        grid->ApplyRegion(op, region.x1, region.y1, region.x2, region.y2, &args[kArgRegionValue]);
}

void ApplyDiskHandler(int32_t op, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const DiskArgs disk = ReadDisk(args, kArgDiskXm);
    // A null here has already been reported by DsGrid_Resolve, so the handlers only need to skip
    // the work.
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        grid->ApplyDisk(op, disk.xm, disk.ym, disk.r, &args[kArgDiskValue]);
}

// The target is resolved before the source, so two bad handles raise the error for the target
// first. Nothing prevents both handles from naming the same grid; then `grid` and `source` are one
// object.
void ApplyGridRegionHandler(int32_t op, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t sourceHandle = ZkGI32(args, kArgSource);
    const RegionArgs region = ReadRegion(args, kArgGridRegionX1);
    // These offsets give positions 6 and 7, the last of the eight arguments in the rows of this
    // family.
    const int32_t x = ZkGI32(args, kArgGridRegionX1 + 4);
    const int32_t y = ZkGI32(args, kArgGridRegionX1 + 5);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid == nullptr)
        return;
    CDS_Grid* source = DsGrid_Resolve(sourceHandle);
    if (source == nullptr)
        return;
    grid->ApplyGridRegion(op, source, region.x1, region.y1, region.x2, region.y2, x, y);
}

// Does no bounds check of its own, unlike the set handlers with ResolveCellWrite. The handle is
// passed along with the cell to ApplyChecked.
void ApplyCellHandler(int32_t op, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        grid->ApplyChecked(handle, op, x, y, &args[kArgCellValue]);
}

using RegionQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, const RValue*, double, double, double) const;

// One reader serves every region query because the method arrives as a member pointer of a common
// signature. With a bad handle the result is left as it was passed in.
void RegionQueryHandler(RegionQuery query, RValue& result, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const RegionArgs region = ReadRegion(args, kArgRegionX1);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        (grid->*query)(&result, region.x1, region.y1, region.x2, region.y2);
}

void DiskQueryHandler(DiskQuery query, RValue& result, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const DiskArgs disk = ReadDisk(args, kArgDiskXm);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        (grid->*query)(&result, disk.xm, disk.ym, disk.r);
}

// Like the region query, plus the value to look for, which follows the region at position 5.
void RegionSearchHandler(RegionSearch search, RValue& result, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const RegionArgs region = ReadRegion(args, kArgRegionX1);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        (grid->*search)(&result, region.x1, region.y1, region.x2, region.y2, &args[kArgRegionValue]);
}

// DiskSearch takes the value ahead of the three disk numbers, although scripts give it after them,
// at position 4.
void DiskSearchHandler(DiskSearch search, RValue& result, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const DiskArgs disk = ReadDisk(args, kArgDiskXm);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        (grid->*search)(&result, &args[kArgDiskValue], disk.xm, disk.ym, disk.r);
}

} // namespace

CDS_Grid* DsGrid_Resolve(int32_t handle)
{
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    // The range tests must precede the indexing. With a count of 3, handles 0 to 2 are looked up,
    // while -1, 3 and a slot holding null all end in the same error.
    if (handle >= 0 && handle < count && table[handle] != nullptr)
        return table[handle];
    RaiseRuntimeError("%s", kDsBadHandle);
    return nullptr;
}

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t width = ZkGI32(args, 0);
    const int32_t height = ZkGI32(args, 1);
    // The handle goes back as a real number; the other handlers read it again with ZkGI32.
    SetReal(result, DsGrid_Create(width, height));
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    // Resolving first means a bad handle raises the usual error and does not reach DsTable_Take.
    // The grid taken from the table belongs to this handler, which deletes it.
    if (DsGrid_Resolve(handle) != nullptr)
        delete static_cast<CDS_Grid*>(DsTable_Take(kDsKindGrid, handle));
}

// The first argument is the grid overwritten and the second the one copied from. If either fails
// to resolve, the target is unchanged.
void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t sourceHandle = ZkGI32(args, kArgSource);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid == nullptr)
        return;
    const CDS_Grid* source = DsGrid_Resolve(sourceHandle);
    if (source != nullptr)
        grid->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t width = ZkGI32(args, 1);
    const int32_t height = ZkGI32(args, 2);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        grid->Resize(width, height);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    // The 0 is stored before the handle is resolved, so a bad handle still leaves a number in the
    // result. F_DsGridHeight does the same.
    SetReal(result, 0.0);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        SetReal(result, grid->GetWidth());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    SetReal(result, 0.0);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        SetReal(result, grid->GetHeight());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    // The fill value is handed over as the script gave it, with no conversion to a number.
    if (grid != nullptr)
        grid->Fill(&args[1]);
}

// The reporting form of the write. DsGrid_SetChecking swaps it for DsGrid_SetUnchecked under the
// same script name, so the two must keep the same argument layout.
void F_DsGridSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    CDS_Grid* grid = ResolveCellWrite(handle, x, y);
    if (grid != nullptr)
        grid->SetCell(x, y, &args[kArgCellValue]);
}

// Writes the cell and answers the new value, taken from the argument and not read back from the
// grid. When the write is refused, the result is not touched.
void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    CDS_Grid* grid = ResolveCellWrite(handle, x, y);
    if (grid == nullptr)
        return;
    grid->SetCell(x, y, &args[kArgCellValue]);
    RValue_Assign(&result, &args[kArgCellValue]);
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    CDS_Grid* grid = ResolveCellWrite(handle, x, y);
    if (grid == nullptr)
        return;
    grid->EnsureProxyFor(&args[kArgCellValue]);
    // The old content must be copied out before SetCell replaces it. A cell holding 4 that is set
    // to 7 answers 4 here, where F_DsGridSetPre would answer 7.
    RValue_Assign(&result, grid->Cell(x, y));
    grid->SetCell(x, y, &args[kArgCellValue]);
}

// From here to the grid-region forms, each handler only picks the operation; argument reading and
// handle checks live in the shared Apply handlers.
void F_DsGridAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyCellHandler(kDsGridOpAdd, args);
}

void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyCellHandler(kDsGridOpMultiply, args);
}

void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyRegionHandler(kDsGridOpSet, args);
}

void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyRegionHandler(kDsGridOpAdd, args);
}

void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyRegionHandler(kDsGridOpMultiply, args);
}

void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyDiskHandler(kDsGridOpSet, args);
}

void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyDiskHandler(kDsGridOpAdd, args);
}

void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyDiskHandler(kDsGridOpMultiply, args);
}

// The grid-region forms take no value: what is set, added or multiplied comes from the cells of
// the source grid.
void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyGridRegionHandler(kDsGridOpSet, args);
}

void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyGridRegionHandler(kDsGridOpAdd, args);
}

void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ApplyGridRegionHandler(kDsGridOpMultiply, args);
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid == nullptr)
        return;
    // An outside read prints a console line and answers undefined, so the script goes on running.
    // A bad handle has already raised an error by this point and leaves the result alone.
    if (!grid->Contains(x, y))
    {
        g_pConsole->Output(kDsGridReadOutOfBounds, handle, x, y, grid->GetWidth(), grid->GetHeight());
        // The result may still own a reference from before, which has to be released before
        // undefined overwrites it.
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
        result = RValue_MakeUndefined();
        return;
    }
    // Assigned through RValue_Assign, not copied bitwise, because a cell can hold a counted value
    // such as a string or an array.
    RValue_Assign(&result, grid->Cell(x, y));
}

// The region and disk queries differ only in the CDS_Grid method they name. That method writes the
// answer itself, including the one for a region that covers no cells.
void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionQueryHandler(&CDS_Grid::GetSum, result, args);
}

void F_DsGridGetMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionQueryHandler(&CDS_Grid::GetMax, result, args);
}

void F_DsGridGetMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionQueryHandler(&CDS_Grid::GetMin, result, args);
}

void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionQueryHandler(&CDS_Grid::GetMean, result, args);
}

void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskQueryHandler(&CDS_Grid::GetDiskSum, result, args);
}

void F_DsGridGetDiskMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskQueryHandler(&CDS_Grid::GetDiskMax, result, args);
}

void F_DsGridGetDiskMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskQueryHandler(&CDS_Grid::GetDiskMin, result, args);
}

void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskQueryHandler(&CDS_Grid::GetDiskMean, result, args);
}

// The searches share one argument layout per shape, so a script can ask whether a value exists and
// then for its x and y with the same arguments. Each call searches anew.
void F_DsGridValueExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionSearchHandler(&CDS_Grid::ValueExists, result, args);
}

void F_DsGridValueX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionSearchHandler(&CDS_Grid::ValueX, result, args);
}

void F_DsGridValueY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RegionSearchHandler(&CDS_Grid::ValueY, result, args);
}

// The disk searches have five arguments against six for a region: three disk numbers replace the
// four corners, and the value moves from 5 to 4.
void F_DsGridValueDiskExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskSearchHandler(&CDS_Grid::ValueDiskExists, result, args);
}

void F_DsGridValueDiskX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskSearchHandler(&CDS_Grid::ValueDiskX, result, args);
}

void F_DsGridValueDiskY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskSearchHandler(&CDS_Grid::ValueDiskY, result, args);
}

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        grid->Shuffle();
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t column = ZkGI32(args, 1);
    const bool ascending = ZkGB(args, 2);
    CDS_Grid* grid = DsGrid_Resolve(handle);
    // The flag becomes a direction, 1 for ascending and -1 for descending. The column is passed on
    // as given, with no range check at this point.
    if (grid != nullptr)
        grid->Sort(column, ascending ? 1 : -1);
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const CDS_Grid* grid = DsGrid_Resolve(handle);
    // Leaves before any text is made, so there is nothing to free on this path.
    if (grid == nullptr)
        return;
    char* text = nullptr;
    DsText_WriteGrid(grid, &text);
    // The block DsText_WriteGrid hands out is owned here and freed right after, so the result has
    // to be set while the text is still alive.
    RValue_SetString(&result, text);
    ZK_FREE(text);
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const char* text = ZkGS(args, kArgReadText);
    // The third argument is optional, so argc is tested before args[2] is touched. Two arguments
    // give false, a third of 1 gives true, and a third of 0 or less gives false.
    const bool legacy = argc > kArgReadLegacy && ZkGI32(args, kArgReadLegacy) > 0;
    CDS_Grid* grid = DsGrid_Resolve(handle);
    if (grid != nullptr)
        DsText_ReadGrid(grid, text, legacy);
}

// Takes the place of F_DsGridSet while checking is off, hence the identical signature. A bad
// handle or an outside cell makes the call do nothing, with neither an error nor a console line.
void DsGrid_SetUnchecked(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    // No report: only what keeps the write inside the table and the grid.
    if (handle < 0 || handle >= count || table[handle] == nullptr || !table[handle]->Contains(x, y))
        return;
    table[handle]->SetCell(x, y, &args[kArgCellValue]);
}

// The quiet counterpart of F_DsGridGet. An outside cell leaves the result as it was passed in,
// where the reporting form stores undefined.
void DsGrid_GetUnchecked(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = ZkGI32(args, kArgGrid);
    const int32_t x = ZkGI32(args, kArgX);
    const int32_t y = ZkGI32(args, kArgY);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    // The order of the tests matters: the range tests guard the indexing, and the null test guards
    // the call to Contains.
    if (handle < 0 || handle >= count || table[handle] == nullptr || !table[handle]->Contains(x, y))
        return;
    RValue_Assign(&result, table[handle]->Cell(x, y));
}

namespace
{

// Binding order: compiled code calls these by id.
const BuiltinRow kGridBuiltins[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

} // namespace

// The span only points at the static table, which lives as long as the program, so callers may
// keep it. Its order is the binding order and must not be rearranged.
std::span<const BuiltinRow> DsGrid_Builtins()
{
    return kGridBuiltins;
}

// Turns reporting on or off at run time by setting the debug checks and swapping the handlers of
// plain get and set. The other rows keep their handlers, so ds_grid_set_pre and ds_grid_set_post
// still report outside writes after a call with false.
void DsGrid_SetChecking(bool on)
{
    DsGrid_SetDebugChecks(on);
    // Handlers are replaced by script name, so both strings must match the rows in kGridBuiltins
    // exactly.
    Builtin_ReplaceHandler("ds_grid_set", on ? F_DsGridSet : DsGrid_SetUnchecked);
    Builtin_ReplaceHandler("ds_grid_get", on ? F_DsGridGet : DsGrid_GetUnchecked);
}
