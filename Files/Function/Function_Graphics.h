// The graphics built-in family: colour and primitive drawing, sprite and text
// drawing, surfaces and screen capture, textures and UVs, sprite and font
// information, display, window and drawing switches, and skeletal animation.
//
// One registrar adds the whole family in its fixed order (the order fixes
// the ids); each group of the family registers its own rows through the
// group registrars below, which Graphics_RegisterBuiltins calls in turn.
//
// Main thread only.
#pragma once

#include "Files/Code/ArgReaders.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

void Graphics_RegisterBuiltins();

// The colour and primitive drawing rows (the first group of the family).
void GraphicsPrimitives_RegisterBuiltins();

// A handler of the common built-in form; a handler need not use every
// parameter.
#define ZK_GRAPHICS_HANDLER(name)                                                                                   \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The result becomes the real x.
inline void GraphicsBuiltin_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

// interface settled
