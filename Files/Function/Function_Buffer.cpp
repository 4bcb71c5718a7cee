// The buffer built-ins: scripts name buffers by their table index.
#include "Files/Function/Function_Buffer.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Run/Runner.h"
#include "Platform/Thread.h"

// Carries out the buffer calls that scripts make and registers the whole set, including handlers
// defined elsewhere. A typical handler reads its arguments, turns the index into an IBuffer
// through the shared table, forwards the work to that object and stores the answer in the result.
// There are two lookups: one raises an error for a bad index, the other quietly answers null for
// the query calls. Several handlers store a failure answer first, so an early return still leaves
// a defined result. Registration creates the mutexes before it adds the rows.
void BufferBuiltin_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

IBuffer* BufferBuiltin_Arg(const RValue* args, int index)
{
    // The id is kept in a local so the error reports the same number that was looked up.
    const int32_t id = ZkGI32(args, index);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        RaiseRuntimeError("Illegal Buffer Index %d", id);
    return buffer;
}

namespace
{

constexpr const char* kFrameMutexName = "g_pBufferMutex";

void SetReal(RValue& result, double x)
{
    BufferBuiltin_SetReal(result, x);
}

IBuffer* BufferArg(const RValue* args, int index)
{
    return BufferBuiltin_Arg(args, index);
}

// The quiet lookup of the query built-ins: only number, text and boolean
// kinds name a buffer; nothing is reported.
IBuffer* QuietBufferArg(const RValue* args)
{
    // The kind is tested before ZkGI32 runs, so a value of another kind gives null without being
    // converted.
    switch (RValue_Kind(&args[0]))
    {
    case kRValueReal:
    case kRValueString:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        return Buffer_Get(ZkGI32(args, 0));
    default:
        return nullptr;
    }
}

void buffer_create(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Both rejections below return early and leave this answer in place.
    SetReal(result, kBufferNoIndex);
    const int32_t size = ZkGI32(args, 0);
    const int32_t type = ZkGI32(args, 1);
    const int32_t alignment = ZkGI32(args, 2);
    // Only negative sizes are refused: 0 passes, -1 raises.
    if (size < 0)
    {
        RaiseRuntimeError("buffer_create: Illegal size %d", size);
        return;
    }
    // Both limits are inclusive, so an alignment equal to either constant is accepted.
    if (alignment < kBufferCreateMinAlignment || alignment > kBufferCreateMaxAlignment)
    {
        RaiseRuntimeError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetReal(result, Buffer_Create(size, type, alignment));
}

void buffer_delete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = ZkGI32(args, 0);
    // Uses Buffer_Get rather than BufferArg, so deleting an index with no buffer does nothing and
    // raises nothing.
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return;
    // The count must be back to zero first. With two users the error reports 2 and the buffer
    // stays in the table.
    if (buffer->m_InUse > 0)
    {
        RaiseRuntimeError("Cannot delete buffer, it's in use by %d others", buffer->m_InUse);
        return;
    }
    Buffer_Delete(index);
}

void buffer_write(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The -1 survives only when the lookup fails; otherwise Write's own answer replaces it.
    SetReal(result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        SetReal(result, buffer->Write(ZkGI32(args, 1), &args[2]));
}

void buffer_read(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // Read stores the value straight into result and reports success or failure separately through
    // its return code.
    const int code = buffer->Read(ZkGI32(args, 1), &result);
    // Only a failure that also left the real kBufferReadOutside in result is turned into an error;
    // after other failures result keeps what Read stored. The kind is checked before val because
    // val holds a number only for a real.
    if (code != kBufferOk && RValue_Kind(&result) == kRValueReal && result.val == kBufferReadOutside)
    {
        // The marker is replaced before raising, so result is already 0 if the error does not
        // return here.
        SetReal(result, 0.0);
        RaiseRuntimeError("Attempting to read from outside the buffer, returning 0");
    }
}

void buffer_poke(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    // The value is passed by address as an RValue, unlike the two integers before it, which are
    // converted here.
    if (buffer != nullptr)
        buffer->Poke(ZkGI32(args, 1), ZkGI32(args, 2), &args[3]);
}

void buffer_peek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A bad index leaves undefined here, whereas buffer_read leaves 0.
    const RValue undefined = RValue_MakeUndefined();
    RValue_Assign(&result, &undefined);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        buffer->Peek(ZkGI32(args, 1), ZkGI32(args, 2), &result);
}

void buffer_seek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        SetReal(result, buffer->Seek(ZkGI32(args, 1), ZkGI32(args, 2)));
}

void buffer_copy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // No later line changes result, so a completed copy answers 0 as well.
    SetReal(result, 0.0);
    const int32_t sourceIndex = ZkGI32(args, 0);
    const int32_t destinationIndex = ZkGI32(args, 3);
    // Both lookups avoid BufferArg so that each side can have its own error text.
    IBuffer* source = Buffer_Get(sourceIndex);
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (source == nullptr)
    {
        RaiseRuntimeError("Illegal Source Buffer Index %d", sourceIndex);
        return;
    }
    if (destination == nullptr)
    {
        RaiseRuntimeError("Illegal Destination Buffer Index %d", destinationIndex);
        return;
    }
    // This comes after both existence checks: passing 7 twice when there is no buffer 7 reports an
    // illegal source index, not identical buffers.
    if (sourceIndex == destinationIndex)
    {
        RaiseRuntimeError("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(ZkGI32(args, 1), ZkGI32(args, 2), destination, ZkGI32(args, 4));
}

void buffer_exists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const RValue answer = RValue_MakeBool(QuietBufferArg(args) != nullptr);
    RValue_Assign(&result, &answer);
}

void buffer_get_type(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A missing buffer gives -1 without an error, unlike buffer_get_size, which raises.
    IBuffer* buffer = QuietBufferArg(args);
    SetReal(result, buffer != nullptr ? buffer->m_Type : -1);
}

void buffer_get_alignment(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = QuietBufferArg(args);
    SetReal(result, buffer != nullptr ? buffer->m_Alignment : -1);
}

void buffer_fill(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The script's order differs from Fill's: argument 4 moves up to second place, argument 2
    // becomes third, and the value in argument 3 goes last.
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        buffer->Fill(ZkGI32(args, 1), ZkGI32(args, 4), ZkGI32(args, 2), &args[3]);
}

void buffer_get_size(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        SetReal(result, buffer->m_Size);
}

void buffer_tell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr)
        SetReal(result, buffer->m_Position);
}

// A buffer in use (a sound playing its bytes, a pending load or download)
// keeps its block: moving it would leave the user pointing at freed memory.
void buffer_resize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // The test must precede Resize, which may move the block that a user is still reading.
    if (buffer->m_InUse > 0)
    {
        RaiseRuntimeError("Cannot resize buffer, it's in use by %d others", buffer->m_InUse);
        return;
    }
    buffer->Resize(ZkGI32(args, 1));
}

void buffer_sizeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The argument is a data type, not a buffer index, so no table lookup takes place.
    SetReal(result, Buffer_DataTypeSize(ZkGI32(args, 0)));
}

void buffer_get_address(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // This is the block's address at the time of the call. A later buffer_resize can move the
    // block, so a script must ask again after resizing.
    const RValue address = RValue_MakePtr(buffer->m_pData);
    RValue_Assign(&result, &address);
}

void buffer_set_used_size(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // Zero is accepted but cannot lower the used size, because the larger of the two values is
    // taken below.
    const int32_t size = ZkGI32(args, 1);
    if (size < 0)
    {
        RaiseRuntimeError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size never falls here, and never passes the size.
    const int32_t raised = size > buffer->m_UsedSize ? size : buffer->m_UsedSize;
    // With a size of 100 and 40 bytes used, a request for 60 gives 60, a request for 20 keeps 40,
    // and a request for 500 gives 100.
    buffer->m_UsedSize = raised < buffer->m_Size ? raised : buffer->m_Size;
}

// Registration order is the table order.
constexpr BuiltinRow kBufferBuiltins[] = {
    {"buffer_create", buffer_create, 3},
    {"buffer_delete", buffer_delete, 1},
    {"buffer_write", buffer_write, 3},
    {"buffer_read", buffer_read, 2},
    {"buffer_poke", buffer_poke, 4},
    {"buffer_peek", buffer_peek, 3},
    {"buffer_seek", buffer_seek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", buffer_copy, 5},
    {"buffer_exists", buffer_exists, 1},
    {"buffer_get_type", buffer_get_type, 1},
    {"buffer_get_alignment", buffer_get_alignment, 1},
    {"buffer_fill", buffer_fill, 5},
    {"buffer_get_size", buffer_get_size, 1},
    {"buffer_tell", buffer_tell, 1},
    {"buffer_resize", buffer_resize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_crc32", F_BufferCRC32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", buffer_sizeof, 1},
    {"buffer_get_address", buffer_get_address, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_set_used_size", buffer_set_used_size, 2},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

} // namespace

void Buffer_RegisterBuiltins()
{
    // The mutexes are set up before the rows are registered, so they exist by the time a script
    // can reach a handler through the table.
    Mutex_GetOrCreate(&g_pBufferMutex, kFrameMutexName);
    Buffer_CreateMutexes();
    Builtin_RegisterRows(kBufferBuiltins);
}
