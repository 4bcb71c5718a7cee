// The vertex buffer built-ins' handlers, shared between the files that define
// them and the registration table (VertexBufferBuiltins.cpp).
#pragma once

#include "Files/Buffer/VertexBuffer.h"
#include "Files/Code/FunctionRegistry.h"

#define ZK_VERTEX_BUFFER_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// The writers: X(Suffix, name, registered argument count, usage or 0 for any,
// element type, value form). Each has a checking handler F_VertexChecked<Suffix>
// and an unchecked one F_VertexUnchecked<Suffix>.
enum VertexValueForm
{
    kVertexValueFloats,
    kVertexValueColour,
    kVertexValueARGB,
    kVertexValueUByte4,
};
#define ZK_VERTEX_WRITERS(X)                                                                                           \
    X(Position, "vertex_position", 3, kVertexUsagePosition, kVertexElementFloat2, kVertexValueFloats)                 \
    X(Position3D, "vertex_position_3d", 4, kVertexUsagePosition, kVertexElementFloat3, kVertexValueFloats)            \
    X(Colour, "vertex_colour", 3, kVertexUsageColour, kVertexElementColour, kVertexValueColour)                       \
    X(ARGB, "vertex_argb", 2, kVertexUsageColour, kVertexElementColour, kVertexValueARGB)                             \
    X(TexCoord, "vertex_texcoord", 3, kVertexUsageTextureCoord, kVertexElementFloat2, kVertexValueFloats)             \
    X(Normal, "vertex_normal", 4, kVertexUsageNormal, kVertexElementFloat3, kVertexValueFloats)                       \
    X(Float1, "vertex_float1", 2, 0, kVertexElementFloat1, kVertexValueFloats)                                        \
    X(Float2, "vertex_float2", 3, 0, kVertexElementFloat2, kVertexValueFloats)                                        \
    X(Float3, "vertex_float3", 4, 0, kVertexElementFloat3, kVertexValueFloats)                                        \
    X(Float4, "vertex_float4", 5, 0, kVertexElementFloat4, kVertexValueFloats)                                        \
    X(UByte4, "vertex_ubyte4", 5, 0, kVertexElementUByte4, kVertexValueUByte4)

#define ZK_DECLARE_VERTEX_WRITER(suffix, name, argc, usage, type, form)                                                \
    ZK_VERTEX_BUFFER_HANDLER(F_VertexChecked##suffix);                                                                 \
    ZK_VERTEX_BUFFER_HANDLER(F_VertexUnchecked##suffix);
ZK_VERTEX_WRITERS(ZK_DECLARE_VERTEX_WRITER)
#undef ZK_DECLARE_VERTEX_WRITER

// VertexBufferSubmit.cpp
ZK_VERTEX_BUFFER_HANDLER(F_VertexSubmit);
ZK_VERTEX_BUFFER_HANDLER(F_VertexSubmitUnchecked);
ZK_VERTEX_BUFFER_HANDLER(F_VertexFreeze);
ZK_VERTEX_BUFFER_HANDLER(F_VertexFreezeUnchecked);

// VertexBufferFromBuffer.cpp
ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBufferFromBuffer);
ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBufferFromBufferExt);

// The result becomes the real x.
void VertexBuffer_SetReal(RValue& result, double x);
// Destroys, frees and forgets the buffer's GPU buffer, if any.
void VertexBuffer_DestroyGPU(VertexBuffer* buffer);
