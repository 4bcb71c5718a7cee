// The motion-planning grid built-ins, over Files/Motion/MotionGrid.h. Every
// argument is read as an integer, the flags as truth values. mp_grid_path is
// in Function_GamePath.cpp with the other rows that write into a path.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Motion/MotionGrid.h"

namespace
{

constexpr int kArgGrid = 0;
// The longest integer argument list in this family, which is why it also sets the size of the
// shared buffer through kMaxIntArgs.
constexpr int kCreateArgs = 6;
constexpr int kGridArgs = 1;
constexpr int kCellArgs = 3;
constexpr int kRectangleArgs = 5;
constexpr int kArgTarget = 1;
constexpr int kArgPrecise = 2;
constexpr int kInstancesArgs = 3;
constexpr int kArgDsGrid = 1;
constexpr int kToDsGridArgs = 2;
// mp_grid_create's result when it was given too few arguments.
constexpr double kNoGrid = -1.0;

// The first `count` arguments as integers (count at most kMaxIntArgs).
constexpr int kMaxIntArgs = kCreateArgs;

// `out` is a reference to an array of exactly kMaxIntArgs elements, so passing a shorter buffer
// does not compile. Elements from `count` on are not written, and on failure none are.
bool ReadInts(int argc, const RValue* args, int count, int32_t (&out)[kMaxIntArgs])
{
    if (!GameBuiltin_Have(argc, count))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = ZkGI32(args, i);
    return true;
}

using CellOp = void (*)(int32_t grid, int32_t column, int32_t row);
using RectangleOp = void (*)(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Shared body of the clear-cell and add-cell built-ins, which differ only in the operation passed.
// With fewer than three arguments the operation is not called and the script gets no sign of it
// here.
void OnCell(CellOp op, int argc, const RValue* args)
{
    // Left uninitialised on purpose of use: it is read only after ReadInts has succeeded, and then
    // only its first three elements.
    int32_t a[kMaxIntArgs];
    if (ReadInts(argc, args, kCellArgs, a))
        op(a[0], a[1], a[2]);
}

// The rectangle counterpart of OnCell: the grid followed by x1, y1, x2, y2, passed on in that
// order without sorting the corners.
void OnRectangle(RectangleOp op, int argc, const RValue* args)
{
    int32_t a[kMaxIntArgs];
    if (ReadInts(argc, args, kRectangleArgs, a))
        op(a[0], a[1], a[2], a[3], a[4]);
}

} // namespace

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call with too few arguments answers -1; otherwise this is overwritten with what
    // MotionGrid_Create returns.
    GameBuiltin_SetReal(result, kNoGrid);
    int32_t a[kMaxIntArgs];
    if (!ReadInts(argc, args, kCreateArgs, a))
        return;
    GameBuiltin_SetReal(result, MotionGrid_Create(a[0], a[1], a[2], a[3], a[4], a[5]));
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (GameBuiltin_Have(argc, kGridArgs))
        MotionGrid_Destroy(ZkGI32(args, kArgGrid));
}

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (GameBuiltin_Have(argc, kGridArgs))
        MotionGrid_ClearAll(ZkGI32(args, kArgGrid));
}

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    OnCell(MotionGrid_ClearCell, argc, args);
}

void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    OnRectangle(MotionGrid_ClearRectangle, argc, args);
}

void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    OnCell(MotionGrid_AddCell, argc, args);
}

// Cannot go through OnCell, whose operation type returns nothing, so it reads the three integers
// itself and stores the returned cell value.
void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call with too few arguments reports the cell as blocked.
    GameBuiltin_SetReal(result, kGridCellBlocked);
    int32_t a[kMaxIntArgs];
    if (!ReadInts(argc, args, kCellArgs, a))
        return;
    GameBuiltin_SetReal(result, MotionGrid_GetCell(a[0], a[1], a[2]));
}

void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    OnRectangle(MotionGrid_AddRectangle, argc, args);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kInstancesArgs))
        return;
    // Grid and target are read before the call and the flag inside it, so the arguments are
    // converted in script order. self and other sit between them in the command's parameters.
    const int32_t grid = ZkGI32(args, kArgGrid);
    const int32_t target = ZkGI32(args, kArgTarget);
    MotionGrid_AddInstances(grid, self, other, target, ZkGB(args, kArgPrecise));
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (GameBuiltin_Have(argc, kGridArgs))
        MotionGrid_Draw(ZkGI32(args, kArgGrid));
}

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kToDsGridArgs))
        return;
    // Read ahead of the call so that the motion grid is converted before the ds_grid; inside one
    // call that order would be unspecified.
    const int32_t grid = ZkGI32(args, kArgGrid);
    MotionGrid_ToDsGrid(grid, ZkGI32(args, kArgDsGrid));
}
