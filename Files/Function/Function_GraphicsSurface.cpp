// Surface built-ins: creation, queries, render targets and drawing, and the
// registration of the whole surface group.
#include "Files/Function/Function_GraphicsSurface.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GraphicsSurfaceInternal.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Room/Room.h"

#include <cstdint>

namespace
{

// Connects script names to the surface functions: handlers unpack their arguments, test them, and
// call the matching Surface_ function. Invalid sizes and missing surfaces raise an error and end
// the call. Most draws test the id through RequireSurface, the part draws leave that to
// Surface_DrawPart, and the tiled draws first need a current room. Two pieces of shared state are
// written here: the pending resize of the application surface and the depth flag, which is stored
// as the opposite of what scripts pass. The table at the end takes effect once
// GraphicsSurface_RegisterBuiltins has run.
constexpr const char* kErrorCreateSize =
    "Can't create a surface with either a width or height with a value less than or equal to zero";
constexpr const char* kErrorCreateExt = "surface_create_ext() not supported";
constexpr const char* kErrorResizeSize = "Invalid surface dimensions";
constexpr const char* kErrorResizeMissing = "Surface does not exist";
constexpr const char* kErrorFreeInUse = "Surface in use via surface_set_target(). It can not be freed until it has "
                                        "been removed from the surface stack.";

// The largest side that surface_resize accepts, inclusive: 8192 passes and 8193 raises an error.
constexpr int32_t kSurfaceMaxDimension = 8192;
constexpr int32_t kNewSurfaceId = -1;
// The top byte is zero; opacity is passed separately as alpha in the draws that use this colour.
constexpr uint32_t kWhite = 0xFFFFFF;

void SetReal(RValue& result, double value)
{
    result = RValue_MakeReal(value);
}

// The draw built-ins other than the part drawers check the id first.
bool RequireSurface(int32_t id)
{
    // False means the error has already been raised, so a caller only has to return.
    if (Surface_Exists(id))
        return true;
    RaiseRuntimeError("%s", kSurfaceErrorMissing);
    return false;
}

// ---- Creation, queries and targets -------------------------------------------------------

ZK_SURFACE_HANDLER(F_SurfaceCreate)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t width = ZkGI32(a, 0);
    const int32_t height = ZkGI32(a, 1);
    // The smallest surface is 1 by 1. On an error the result is not written here.
    if (width < 1 || height < 1)
    {
        RaiseRuntimeError("%s", kErrorCreateSize);
        return;
    }
    SetReal(result, Surface_Create(width, height, kNewSurfaceId));
}

ZK_SURFACE_HANDLER(F_SurfaceCreateExt)
{
    // The answer is set before the error is raised, and the arguments are not read.
    SetReal(result, -1.0);
    RaiseRuntimeError("%s", kErrorCreateExt);
}

ZK_SURFACE_HANDLER(F_SurfaceResize)
{
    const BuiltinArgs<3> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    const int32_t width = ZkGI32(a, 1);
    const int32_t height = ZkGI32(a, 2);
    // Size is tested before the id, so a bad size on a missing surface is reported as a size
    // error.
    if (width < 1 || width > kSurfaceMaxDimension || height < 1 || height > kSurfaceMaxDimension)
    {
        RaiseRuntimeError("%s", kErrorResizeSize);
        return;
    }
    // This comes before the existence test, so a resize of the application surface is accepted
    // even while that surface does not exist. The 1 means the request was recorded, and a later
    // request overwrites one that is still waiting.
    if (id == g_ApplicationSurface.id)
    {
        // The room drawing applies it when it next draws the application surface.
        g_ApplicationSurfacePendingResize = {true, width, height};
        SetReal(result, 1.0);
        return;
    }
    if (!Surface_Exists(id))
    {
        RaiseRuntimeError("%s", kErrorResizeMissing);
        return;
    }
    // The result is written only on success; a failed resize raises nothing here.
    if (Surface_Resize(id, width, height))
        SetReal(result, 1.0);
}

ZK_SURFACE_HANDLER(F_SurfaceFree)
{
    const BuiltinArgs<1> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    // Negative ids such as -1 are ignored without an error, so freeing a variable that was never
    // given a surface does no harm.
    if (id < 0)
        return;
    // A surface that is still a render target is kept and an error is raised; the script has to
    // reset the target before it can free it.
    if (Surface_IsInUse(id))
    {
        RaiseRuntimeError("%s", kErrorFreeInUse);
        return;
    }
    Surface_Free(id, false);
}

ZK_SURFACE_HANDLER(F_SurfaceExists)
{
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Surface_Exists(ZkGI32(a, 0)) ? 1.0 : 0.0);
}

ZK_SURFACE_HANDLER(F_SurfaceGetWidth)
{
    const BuiltinArgs<1> a(argc, args);
    // There is no existence check or error here: the script gets whatever Surface_GetWidth reports
    // for the id. The height handler works the same way.
    SetReal(result, Surface_GetWidth(ZkGI32(a, 0)));
}

ZK_SURFACE_HANDLER(F_SurfaceGetHeight)
{
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Surface_GetHeight(ZkGI32(a, 0)));
}

// A pointer value holding the texture id (a texture value, not an address).
ZK_SURFACE_HANDLER(F_SurfaceGetTexture)
{
    const BuiltinArgs<1> a(argc, args);
    // The id is widened to pointer size before the cast, which keeps its sign, so -1 stays -1.
    // Code that receives the pointer has to cast it back to an integer and must not dereference
    // it.
    const int32_t texture = Surface_GetTexture(ZkGI32(a, 0));
    result = RValue_MakePtr(reinterpret_cast<void*>(static_cast<intptr_t>(texture)));
}

ZK_SURFACE_HANDLER(F_SurfaceSetTarget)
{
    const BuiltinArgs<1> a(argc, args);
    // The plain form always uses slot 0; the extended form below takes the slot as its first
    // argument and the surface as its second.
    SetReal(result, Surface_SetTarget(0, ZkGI32(a, 0)) ? 1.0 : 0.0);
}

ZK_SURFACE_HANDLER(F_SurfaceSetTargetExt)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t slot = ZkGI32(a, 0);
    const int32_t id = ZkGI32(a, 1);
    SetReal(result, Surface_SetTarget(slot, id) ? 1.0 : 0.0);
}

ZK_SURFACE_HANDLER(F_SurfaceGetTarget)
{
    SetReal(result, Surface_GetTarget());
}

ZK_SURFACE_HANDLER(F_SurfaceGetTargetExt)
{
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Surface_GetTargetExt(ZkGI32(a, 0)));
}

ZK_SURFACE_HANDLER(F_SurfaceResetTarget)
{
    // No surface is named: the call acts on the current target and answers 0 when the reset fails.
    SetReal(result, Surface_ResetTarget() ? 1.0 : 0.0);
}

ZK_SURFACE_HANDLER(F_SurfaceDepthDisable)
{
    const BuiltinArgs<1> a(argc, args);
    // Scripts speak of disabling depth while the flag says that surfaces have it, so the value is
    // inverted here and again in the getter. Passing true stores false, and the getter then
    // answers 1.
    g_SurfacesHaveDepth = !ZkGB(a, 0);
}

ZK_SURFACE_HANDLER(F_SurfaceGetDepthDisable)
{
    SetReal(result, g_SurfacesHaveDepth ? 0.0 : 1.0);
}

// ---- Drawing ---------------------------------------------------------------------------

ZK_SURFACE_HANDLER(F_DrawSurface)
{
    const BuiltinArgs<3> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    // With a missing surface only argument 0 has been read; the remaining arguments are left
    // alone.
    if (!RequireSurface(id))
        return;
    // Separate statements fix the order in which the arguments are read, which C++ would not do
    // inside the call below.
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    Surface_Draw(id, arg1, arg2);
}

ZK_SURFACE_HANDLER(F_DrawSurfaceExt)
{
    const BuiltinArgs<8> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    if (!RequireSurface(id))
        return;
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    const auto arg6 = ZkGU32(a, 6);
    const auto arg7 = ZkGF(a, 7);
    // The script passes colour as argument 6, after the angle, but Surface_DrawExt takes it
    // second, right behind the id.
    Surface_DrawExt(id, arg6, arg1, arg2, arg3, arg4, arg5, arg7);
}

ZK_SURFACE_HANDLER(F_DrawSurfaceStretched)
{
    const BuiltinArgs<5> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    if (!RequireSurface(id))
        return;
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    // Without colour and alpha arguments the surface is drawn white at the current drawing alpha.
    // The extended form below replaces both with arguments 5 and 6.
    Surface_DrawStretched(id, kWhite, arg1, arg2, arg3, arg4, Draw_GetAlpha());
}

ZK_SURFACE_HANDLER(F_DrawSurfaceStretchedExt)
{
    const BuiltinArgs<7> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    if (!RequireSurface(id))
        return;
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGU32(a, 5);
    const auto arg6 = ZkGF(a, 6);
    Surface_DrawStretched(id, arg5, arg1, arg2, arg3, arg4, arg6);
}

// Surface_DrawPart raises the missing-surface error itself.
ZK_SURFACE_HANDLER(F_DrawSurfacePart)
{
    const BuiltinArgs<7> a(argc, args);
    // Since the id is not tested here, the other six arguments are read even when the surface is
    // missing.
    const auto arg0 = ZkGI32(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    const auto arg6 = ZkGF(a, 6);
    // The two 1.0f values are the scales, which the extended form takes from arguments 7 and 8.
    Surface_DrawPart(arg0, kWhite, arg1, arg2, arg3, arg4, arg5, arg6, 1.0f, 1.0f, Draw_GetAlpha());
}

ZK_SURFACE_HANDLER(F_DrawSurfacePartExt)
{
    const BuiltinArgs<11> a(argc, args);
    const auto arg0 = ZkGI32(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    const auto arg6 = ZkGF(a, 6);
    const auto arg7 = ZkGF(a, 7);
    const auto arg8 = ZkGF(a, 8);
    const auto arg9 = ZkGU32(a, 9);
    const auto arg10 = ZkGF(a, 10);
    // Colour is argument 9 in the script but second in this call, while alpha stays last.
    Surface_DrawPart(arg0, arg9, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg10);
}

ZK_SURFACE_HANDLER(F_DrawSurfaceGeneral)
{
    const BuiltinArgs<15> a(argc, args);
    const int32_t id = ZkGI32(a, 0);
    if (!RequireSurface(id))
        return;
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGF(a, 5);
    const auto arg6 = ZkGF(a, 6);
    const auto arg7 = ZkGF(a, 7);
    const auto arg8 = ZkGF(a, 8);
    const auto arg9 = ZkGF(a, 9);
    // Arguments 1 to 9 are floats, 10 to 13 are the four colours and 14 is alpha, fifteen in all.
    const auto arg10 = ZkGU32(a, 10);
    const auto arg11 = ZkGU32(a, 11);
    const auto arg12 = ZkGU32(a, 12);
    const auto arg13 = ZkGU32(a, 13);
    const auto arg14 = ZkGF(a, 14);
    // The first three colours follow the id, but the fourth goes last, behind alpha. Floats and
    // unsigned integers convert to each other silently, so a mixed-up order would still compile.
    Surface_DrawGeneral(id, arg10, arg11, arg12, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg14, arg13);
}

// Shared end of both tiled draws. `room` is used without a null test, so a caller must have
// checked it before.
void DrawTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha,
               const CRoomRecord* room)
{
    // By now the caller has read all its arguments, unlike the other checked draws, which test the
    // id before reading the rest.
    if (!RequireSurface(id))
        return;
    Surface_DrawTiled(id, true, true, colour, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, 0.0f,
                      static_cast<float>(room->width), static_cast<float>(room->height), alpha);
}

// Outside a room nothing is read and nothing is raised.
ZK_SURFACE_HANDLER(F_DrawSurfaceTiled)
{
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const BuiltinArgs<3> a(argc, args);
    const auto arg0 = ZkGI32(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    // The plain form fills in scale 1, white and the current drawing alpha; position and id come
    // from the script.
    DrawTiled(arg0, arg1, arg2, 1.0f, 1.0f, kWhite, Draw_GetAlpha(), room);
}

ZK_SURFACE_HANDLER(F_DrawSurfaceTiledExt)
{
    // The room is fetched once and handed down, so the null test here covers the use in DrawTiled.
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const BuiltinArgs<7> a(argc, args);
    const auto arg0 = ZkGI32(a, 0);
    const auto arg1 = ZkGF(a, 1);
    const auto arg2 = ZkGF(a, 2);
    const auto arg3 = ZkGF(a, 3);
    const auto arg4 = ZkGF(a, 4);
    const auto arg5 = ZkGU32(a, 5);
    const auto arg6 = ZkGF(a, 6);
    DrawTiled(arg0, arg1, arg2, arg3, arg4, arg5, arg6, room);
}

// The group's rows in registration order.
constexpr BuiltinRow kSurfaceBuiltins[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

} // namespace

// The registry gets the table as a whole, with no count passed here, so a new built-in needs only
// a handler and a row. The number in a row should match the argument count its handler reads, such
// as 15 for draw_surface_general, so change the two together.
void GraphicsSurface_RegisterBuiltins()
{
    Builtin_RegisterRows(kSurfaceBuiltins);
}
