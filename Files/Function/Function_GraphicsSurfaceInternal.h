// Shared by the surface built-in files: the handlers of the copy, pixel and
// save built-ins and the texts both files raise.
#pragma once

#include "Files/Function/Function_Graphics.h"

// The common built-in form; most handlers use only some of its parameters.
#define ZK_SURFACE_HANDLER(name)                                                                                \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

constexpr const char* kSurfaceErrorMissing = "Trying to use non-existing surface.";

ZK_SURFACE_HANDLER(F_SurfaceCopy);
ZK_SURFACE_HANDLER(F_SurfaceCopyPart);
ZK_SURFACE_HANDLER(F_SurfaceGetPixel);
ZK_SURFACE_HANDLER(F_SurfaceGetPixelExt);
ZK_SURFACE_HANDLER(F_SurfaceSave);
ZK_SURFACE_HANDLER(F_SurfaceSavePart);
ZK_SURFACE_HANDLER(F_ScreenSave);
ZK_SURFACE_HANDLER(F_ScreenSavePart);
