// The buffer built-ins. Their one registration table lives in
// Function_Buffer.cpp; the file, encoding, digest, compression and
// asynchronous ones are in Function_BufferStorage.cpp, those that take a
// vertex buffer's bytes in Function_BufferVertex.cpp.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/FunctionRegistry.h"

// The result becomes the real x.
void BufferBuiltin_SetReal(RValue& result, double x);
// The buffer named by argument `index`; raises "Illegal Buffer Index %d" and
// answers null when there is none.
IBuffer* BufferBuiltin_Arg(const RValue* args, int index);

#define ZK_BUFFER_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_BUFFER_HANDLER(F_BufferSave);
ZK_BUFFER_HANDLER(F_BufferSaveExt);
ZK_BUFFER_HANDLER(F_BufferLoad);
ZK_BUFFER_HANDLER(F_BufferLoadExt);
ZK_BUFFER_HANDLER(F_BufferLoadPartial);
ZK_BUFFER_HANDLER(F_BufferSaveAsync);
ZK_BUFFER_HANDLER(F_BufferLoadAsync);
ZK_BUFFER_HANDLER(F_BufferAsyncGroupBegin);
ZK_BUFFER_HANDLER(F_BufferAsyncGroupEnd);
ZK_BUFFER_HANDLER(F_BufferAsyncGroupOption);
ZK_BUFFER_HANDLER(F_BufferMD5);
ZK_BUFFER_HANDLER(F_BufferSHA1);
ZK_BUFFER_HANDLER(F_BufferCRC32);
ZK_BUFFER_HANDLER(F_BufferBase64Encode);
ZK_BUFFER_HANDLER(F_BufferBase64Decode);
ZK_BUFFER_HANDLER(F_BufferBase64DecodeExt);
ZK_BUFFER_HANDLER(F_BufferCompress);
ZK_BUFFER_HANDLER(F_BufferDecompress);
// Function_BufferVertex.cpp
ZK_BUFFER_HANDLER(F_BufferCreateFromVertexBuffer);
ZK_BUFFER_HANDLER(F_BufferCreateFromVertexBufferExt);
ZK_BUFFER_HANDLER(F_BufferCopyFromVertexBuffer);
// Function_BufferSurface.cpp
ZK_BUFFER_HANDLER(F_BufferGetSurface);
ZK_BUFFER_HANDLER(F_BufferSetSurface);

#undef ZK_BUFFER_HANDLER
