// Buffer built-ins that move bytes between a buffer and files, text, digests
// and zlib streams, and the asynchronous save and load group.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Buffer.h"
#include "Platform/MemoryManager.h"

namespace
{

// An empty grow buffer filled by `fill`; stored in a new slot only when
// `fill` answers 1. The index, or -1.
template <typename Fill> int32_t CreateFilled(Fill fill)
{
    Buffer_Standard loaded;
    // On failure the local buffer is simply destroyed at return, and no table slot has been taken.
    if (fill(loaded) == 0)
        return kBufferNoIndex;
    // The new slot's buffer takes over the block: an alignment of 1 keeps
    // byte 0 at the block's start.
    void* block = loaded.m_pBlock;
    // Size and ownership are copied out before the fields below are cleared; ownership is needed
    // again if the slot cannot be made.
    const int size = loaded.m_Size;
    const bool owned = loaded.m_OwnsBlock;
    // The local buffer is destroyed when this function returns. Clearing both pointers and the
    // ownership flag detaches it, so it does not release a block that the new slot now holds.
    loaded.m_pBlock = nullptr;
    loaded.m_pData = nullptr;
    loaded.m_OwnsBlock = false;
    const int32_t index = Buffer_CreateFromMemory(block, size, owned, kBufferGrow, 1);
    // After the detach nobody else would release the block if no slot was made, so it is freed
    // here, but only when the local buffer had owned it.
    if (index == kBufferNoIndex && owned)
        ZK_FREE(block);
    return index;
}

// A new buffer over a block from Compress or Decompress, with the source's
// type and alignment; -1 for no block.
int32_t CreateFromBlock(const IBuffer* source, uint8_t* block, int length)
{
    // A block with a length of zero or less also counts as no result and is freed rather than
    // stored.
    if (block == nullptr || length <= 0)
    {
        ZK_FREE(block);
        return kBufferNoIndex;
    }
    // Passing true hands the block to the new buffer. A source with alignment 4 therefore produces
    // a result with alignment 4 and the same type.
    const int32_t index = Buffer_CreateFromMemory(block, length, true, source->m_Type, source->m_Alignment);
    // A table that cannot grow leaves the block with us.
    if (index == kBufferNoIndex)
        ZK_FREE(block);
    return index;
}

} // namespace

void F_BufferSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The answer stays 0 on every path; what Save returns is not passed on to the script.
    BufferBuiltin_SetReal(result, 0.0);
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    // The constants 0 and -1 take the places that buffer_save_ext fills from its arguments 2 and
    // 3.
    if (buffer != nullptr)
        buffer->Save(ZkGS(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->Save(ZkGS(args, 1), ZkGI32(args, 2), ZkGI32(args, 3));
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    const char* name = ZkGS(args, 0);
    // The lambda runs inside CreateFilled before it returns, so holding the bare name pointer is
    // enough.
    const int32_t index = CreateFilled([name](IBuffer& buffer) { return buffer.Load(name, 0, -1, 0); });
    // Failure is written to the console instead of being raised, so the script carries on and can
    // test for -1.
    if (index == kBufferNoIndex)
    {
        // A null name is replaced by an empty string because printing null through %s is
        // undefined.
        g_pConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
        return;
    }
    BufferBuiltin_SetReal(result, index);
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Loads into an existing buffer; argument 2 goes in the last place, where buffer_load passes
    // 0.
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->Load(ZkGS(args, 1), 0, -1, ZkGI32(args, 2));
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The general form: with arguments 2, 3 and 4 set to 0, -1 and 16 it makes the same Load call
    // as buffer_load_ext with 16.
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->Load(ZkGS(args, 1), ZkGI32(args, 2), ZkGI32(args, 3), ZkGI32(args, 4));
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Stands as the answer if reading an argument or starting the save ends in an error.
    BufferBuiltin_SetReal(result, -1.0);
    const int32_t index = ZkGI32(args, 0);
    const char* name = ZkGS(args, 1);
    const int32_t offset = ZkGI32(args, 2);
    const int32_t size = ZkGI32(args, 3);
    // The index is passed on instead of a buffer pointer, so finding the buffer is left to
    // BufferAsync_Save.
    BufferBuiltin_SetReal(result, BufferAsync_Save(index, name, offset, size));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, -1.0);
    const int32_t index = ZkGI32(args, 0);
    const char* name = ZkGS(args, 1);
    const int32_t offset = ZkGI32(args, 2);
    const int32_t size = ZkGI32(args, 3);
    // As with saving, the answer is whatever the asynchronous layer returns, not the loaded data.
    BufferBuiltin_SetReal(result, BufferAsync_Load(index, name, offset, size));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BufferAsync_GroupBegin(ZkGS(args, 0));
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    BufferBuiltin_SetReal(result, -1.0);
    BufferBuiltin_SetReal(result, BufferAsync_GroupEnd());
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, 0.0);
    // The option's value goes on as an RValue, not converted here, while the option's name is read
    // as text.
    BufferBuiltin_SetReal(result, BufferAsync_GroupOption(ZkGS(args, 0), &args[1]));
}

void F_BufferMD5(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // MD5 writes its digest directly into result. With no buffer, result is left untouched; the
    // SHA1, CRC32 and Base64 encode handlers work the same way.
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->MD5(&result, ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_BufferSHA1(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->SHA1(&result, ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_BufferCRC32(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->CRC32(&result, ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_BufferBase64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->Base64Encode(&result, ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    const char* text = ZkGS(args, 0);
    // Follows the same route as buffer_load, but a failed decode just answers -1 and prints
    // nothing.
    BufferBuiltin_SetReal(result, CreateFilled([text](IBuffer& buffer) { return buffer.Base64Decode(text, 0, -1); }));
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Decodes into an existing buffer, with argument 2 in the place where the one-argument form
    // passes 0.
    IBuffer* buffer = BufferBuiltin_Arg(args, 0);
    if (buffer != nullptr)
        buffer->Base64Decode(ZkGS(args, 1), ZkGI32(args, 2), -1);
}

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    // Looked up directly rather than through BufferBuiltin_Arg, so the error can name this
    // built-in.
    IBuffer* buffer = Buffer_Get(ZkGI32(args, 0));
    if (buffer == nullptr)
    {
        RaiseRuntimeError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int length = 0;
    // The returned block belongs to this call until CreateFromBlock either hands it to a new
    // buffer or frees it.
    uint8_t* block = buffer->Compress(ZkGI32(args, 1), ZkGI32(args, 2), &length);
    BufferBuiltin_SetReal(result, CreateFromBlock(buffer, block, length));
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    IBuffer* buffer = Buffer_Get(ZkGI32(args, 0));
    if (buffer == nullptr)
    {
        RaiseRuntimeError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int length = 0;
    // Takes no range, unlike Compress, and reports the output size through length.
    uint8_t* block = buffer->Decompress(&length);
    // The new buffer copies its type and alignment from the compressed buffer; that source buffer
    // stays in the table.
    BufferBuiltin_SetReal(result, CreateFromBlock(buffer, block, length));
}
