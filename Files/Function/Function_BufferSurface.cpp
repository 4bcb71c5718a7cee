// buffer_get_surface and buffer_set_surface: a surface's pixels into a buffer
// at an offset, and a buffer's bytes from an offset into a surface.
#include "Files/Function/Function_Buffer.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Surface.h"

namespace
{

constexpr const char* kErrorNoSurface = "surface does not exist %d";

// The surface argument when it names a surface; raises otherwise.
bool SurfaceArg(const RValue* args, int index, int32_t* surface)
{
    *surface = ZkGI32(args, index);
    if (Surface_Exists(*surface))
        return true;
    RaiseRuntimeError(kErrorNoSurface, *surface);
    return false;
}

} // namespace

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t surface = -1;
    if (!SurfaceArg(args, 1, &surface))
        return;
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer == nullptr)
        return;
    buffer->Seek(kBufferSeekStart, ZkGI32(args, 2));
    buffer->GetSurface(surface);
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t surface = -1;
    if (!SurfaceArg(args, 1, &surface))
        return;
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->SetSurface(surface, ZkGI32(args, 2));
}
