// Handlers of the grid built-ins (ds_grid_*). Registration is done by the
// data-structure family's routine, which lists every name in its fixed
// order; this header names each handler it registers.
#pragma once

#include "Files/Code/FunctionRegistry.h"

class CDS_Grid;

// The grid named by `handle`, or null after reporting the bad-handle error
// of the data-structure family.
CDS_Grid* DsGrid_Resolve(int32_t handle);

#define ZK_GRID_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_GRID_HANDLER(F_DsGridCreate);
ZK_GRID_HANDLER(F_DsGridDestroy);
ZK_GRID_HANDLER(F_DsGridCopy);
ZK_GRID_HANDLER(F_DsGridResize);
ZK_GRID_HANDLER(F_DsGridWidth);
ZK_GRID_HANDLER(F_DsGridHeight);
ZK_GRID_HANDLER(F_DsGridClear);
ZK_GRID_HANDLER(F_DsGridSet);
ZK_GRID_HANDLER(F_DsGridSetPre);
ZK_GRID_HANDLER(F_DsGridSetPost);
ZK_GRID_HANDLER(F_DsGridAdd);
ZK_GRID_HANDLER(F_DsGridMultiply);
ZK_GRID_HANDLER(F_DsGridSetRegion);
ZK_GRID_HANDLER(F_DsGridAddRegion);
ZK_GRID_HANDLER(F_DsGridMultiplyRegion);
ZK_GRID_HANDLER(F_DsGridSetDisk);
ZK_GRID_HANDLER(F_DsGridAddDisk);
ZK_GRID_HANDLER(F_DsGridMultiplyDisk);
ZK_GRID_HANDLER(F_DsGridSetGridRegion);
ZK_GRID_HANDLER(F_DsGridAddGridRegion);
ZK_GRID_HANDLER(F_DsGridMultiplyGridRegion);
ZK_GRID_HANDLER(F_DsGridGet);
ZK_GRID_HANDLER(F_DsGridGetSum);
ZK_GRID_HANDLER(F_DsGridGetMax);
ZK_GRID_HANDLER(F_DsGridGetMin);
ZK_GRID_HANDLER(F_DsGridGetMean);
ZK_GRID_HANDLER(F_DsGridGetDiskSum);
ZK_GRID_HANDLER(F_DsGridGetDiskMax);
ZK_GRID_HANDLER(F_DsGridGetDiskMin);
ZK_GRID_HANDLER(F_DsGridGetDiskMean);
ZK_GRID_HANDLER(F_DsGridValueExists);
ZK_GRID_HANDLER(F_DsGridValueX);
ZK_GRID_HANDLER(F_DsGridValueY);
ZK_GRID_HANDLER(F_DsGridValueDiskExists);
ZK_GRID_HANDLER(F_DsGridValueDiskX);
ZK_GRID_HANDLER(F_DsGridValueDiskY);
ZK_GRID_HANDLER(F_DsGridShuffle);
ZK_GRID_HANDLER(F_DsGridWrite);
ZK_GRID_HANDLER(F_DsGridRead);
ZK_GRID_HANDLER(F_DsGridSort);
// The forms put under "ds_grid_set" and "ds_grid_get" while the debug checks
// are off: no handle or bounds test beyond what keeps them inside the table
// and the grid.
ZK_GRID_HANDLER(DsGrid_SetUnchecked);
ZK_GRID_HANDLER(DsGrid_GetUnchecked);

#undef ZK_GRID_HANDLER

// The grid family's rows in their registration order.
std::span<const BuiltinRow> DsGrid_Builtins();

// Puts the checking (on) or non-checking handlers under "ds_grid_set" and
// "ds_grid_get" and switches the extremes' mixed-kind warnings alike.
void DsGrid_SetChecking(bool on);

// interface settled
