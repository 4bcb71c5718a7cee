// Code handles of the debugger's wire: the address of a code word, sent as
// a 64-bit value and taken back only when it still names the start of an
// instruction of live, sound byte code. Nothing here reads through a handle
// before it has been found inside a buffer.
#include "Files/Code/CodeRecord.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/BreakpointsInternal.h"

namespace
{

constexpr uintptr_t kWordBytes = sizeof(uint32_t);

// The byte offset of a whole word of the buffer that `at` names, or -1.
int32_t WordOffset(const VMBuffer* buffer, uintptr_t at)
{
    if (buffer == nullptr || buffer->code == nullptr || buffer->length < static_cast<int32_t>(kWordBytes))
        return -1;
    const auto first = reinterpret_cast<uintptr_t>(buffer->code);
    if (at < first || at - first > static_cast<uintptr_t>(buffer->length) - kWordBytes)
        return -1;
    return static_cast<int32_t>(at - first);
}

// Whether an instruction begins at `offset`, walking the instructions from
// the start as the verifier and the position map do, each read as the
// code's own word. (The position map is not asked: it may be shared with a
// shorter buffer over the same block.)
bool StartsInstruction(const VMBuffer* buffer, int32_t offset)
{
    if (offset % static_cast<int32_t>(kWordBytes) != 0)
        return false;
    int32_t at = 0;
    while (at < offset)
    {
        const auto* word = reinterpret_cast<const uint32_t*>(buffer->code + at);
        at += VM_InstructionLength(Breakpoints_OriginalWord(word));
    }
    return at == offset;
}

} // namespace

bool Debug_CodeWordIsLive(const uint32_t* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const VMServices& services = VM_Services();
    if (services.inImage != nullptr && services.inImage(address) &&
        services.inImage(reinterpret_cast<const uint8_t*>(address) + kWordBytes - 1))
        return true;
    for (const CCode* code = Code_ListHead(); code != nullptr; code = code->next)
    {
        if (WordOffset(code->byteCode, at) >= 0)
            return true;
    }
    return false;
}

uint32_t* Debug_CodeWordFromHandle(uint64_t handle)
{
    if (handle > UINTPTR_MAX)
        return nullptr;
    const auto at = static_cast<uintptr_t>(handle);
    for (CCode* code = Code_ListHead(); code != nullptr; code = code->next)
    {
        const int32_t offset = WordOffset(code->byteCode, at);
        if (offset < 0 || !VM_IsCodeSound(code) || !StartsInstruction(code->byteCode, offset))
            continue;
        return reinterpret_cast<uint32_t*>(code->byteCode->code + offset);
    }
    return nullptr;
}

uint64_t Debug_CodeHandle(const uint32_t* word)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(word));
}
