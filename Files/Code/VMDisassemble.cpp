// The disassembler: one listing line per instruction, in the debugging text's
// fixed format
//   "[address] position : bytes   mnemonic suffixes   operand"
// with the mnemonic at column counter 36 and the operand at 46. The address
// field shows the low 32 bits of the instruction's address.
#include "Files/Code/VM.h"

#include "Files/Base/Console.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

uint8_t g_VMListing = 0;

namespace
{

constexpr int32_t kWordBytes = 4;
// The column counter: where it starts, where the mnemonic and the operand
// begin, and what each suffix counts whatever its length.
constexpr int kCounterStart = 11;
constexpr int kMnemonicColumn = 36;
constexpr int kOperandColumn = 46;
constexpr int kSuffixWidth = 2;
constexpr int kHexDigitsPerByte = 2;
constexpr uint32_t kOneTypeBit = 0x80u;
constexpr uint32_t kOperandBit = 0x40u;
constexpr uint32_t kBranchBit = 0x20u;

void PadTo(TextBuilder* line, int* counter, int column)
{
    if (*counter < column)
        TextBuffer_Printf(line, "%*s", column - *counter, "");
    *counter = std::max(*counter, column);
}

void AppendCallOperand(TextBuilder* line, int32_t id)
{
    BuiltinRecord* entry = nullptr;
    if (id >= 0 && id < kVMScriptIdBase && Builtin_Get(id, &entry, nullptr, nullptr) && entry != nullptr)
        TextBuffer_Printf(line, "%s", entry->name);
    else
        TextBuffer_Printf(line, "%d", id);
}

void AppendVariableOperand(TextBuilder* line, uint32_t ref)
{
    if ((ref & kVMVarScopeInWordBit) == 0)
    {
        TextBuffer_Printf(line, "$unknown$");
        return;
    }
    const char* name = Variable_GetName(nullptr, nullptr, static_cast<int32_t>(ref & kVMVarIdMask));
    TextBuffer_Printf(line, "$%s$", name != nullptr ? name : "");
}

void AppendStringOperand(TextBuilder* line, int32_t index)
{
    const char* text = VM_StringText(index);
    TextBuffer_Printf(line, "\"%s\"", text != nullptr ? text : "");
}

// The operand that follows the word, by the first type.
void AppendTypedOperand(TextBuilder* line, uint32_t word, const uint8_t* operand)
{
    // Types 8 and up carry no operand bytes: nothing is read for them.
    const auto asInt = [operand]() { return VMStack_Load<int32_t>(operand); };
    switch (VM_FirstType(word))
    {
    case kVMTypeDouble:
        TextBuffer_Printf(line, "%f", VMStack_Load<double>(operand));
        break;
    case kVMTypeFloat:
        TextBuffer_Printf(line, "%f", static_cast<double>(VMStack_Load<float>(operand)));
        break;
    case kVMTypeInt:
        if (VM_OpcodeByte(word) == kVMOpCall)
            AppendCallOperand(line, asInt());
        else
            TextBuffer_Printf(line, "%d", asInt());
        break;
    case kVMTypeLong:
        TextBuffer_Printf(line, "%lld", static_cast<long long>(VMStack_Load<int64_t>(operand)));
        break;
    case kVMTypeBool:
        TextBuffer_Printf(line, "%s", asInt() == 1 ? "true" : "false");
        break;
    case kVMTypeVariable:
        AppendVariableOperand(line, static_cast<uint32_t>(asInt()));
        break;
    case kVMTypeString:
        AppendStringOperand(line, asInt());
        break;
    case kVMTypeDynString:
        // The runtime text table is empty: every entry is none.
        TextBuffer_Printf(line, "\"\"");
        break;
    case kVMTypeImmediate:
        TextBuffer_Printf(line, "%d", VM_Field16(word));
        break;
    default:
        break;
    }
}

void AppendOperand(TextBuilder* line, uint32_t word, const uint8_t* operand, bool complete, int32_t position)
{
    const uint32_t opcode = VM_OpcodeByte(word);
    if (opcode == kVMOpPushI)
        TextBuffer_Printf(line, "%d", VM_Field16(word));
    else if (opcode & kOperandBit)
    {
        if (complete)
            AppendTypedOperand(line, word, operand);
    }
    else if (opcode & kBranchBit)
        TextBuffer_Printf(line, "0x%08x", static_cast<uint32_t>(position + VM_BranchByteOffset(word)));
}

void AppendMnemonic(TextBuilder* line, int* counter, uint32_t word)
{
    const uint32_t opcode = VM_OpcodeByte(word);
    const char* name = VM_OpcodeName(opcode, word);
    TextBuffer_Printf(line, "%s", name);
    *counter += static_cast<int>(std::strlen(name));
    if (opcode & kBranchBit)
        return;
    TextBuffer_Printf(line, "%s", VM_TypeSuffix(VM_FirstType(word)));
    *counter += kSuffixWidth;
    if (opcode & kOneTypeBit)
        return;
    TextBuffer_Printf(line, "%s", VM_TypeSuffix(VM_SecondType(word)));
    *counter += kSuffixWidth;
}

// The listing line of the instruction at `position` (a terminated text in the
// builder); returns the bytes it takes, 0 when no word starts there. An
// instruction cut by the buffer's end shows the bytes there are.
int32_t ListInstruction(const VMBuffer* buffer, int32_t position, TextBuilder* line)
{
    if (buffer == nullptr || buffer->code == nullptr || position < 0 || buffer->length - position < kWordBytes)
        return 0;
    const uint8_t* at = buffer->code + position;
    const uint32_t word = VM_ReadWord(at);
    const int32_t size = std::min(VM_InstructionLength(word), buffer->length - position);
    TextBuffer_Printf(line, "[%08x] %08x : ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)),
                      static_cast<uint32_t>(position));
    for (int32_t i = 0; i < size; ++i)
        TextBuffer_Printf(line, "%02x", at[i]);
    int counter = kCounterStart + kHexDigitsPerByte * size;
    PadTo(line, &counter, kMnemonicColumn);
    AppendMnemonic(line, &counter, word);
    PadTo(line, &counter, kOperandColumn);
    AppendOperand(line, word, at + kWordBytes, size == VM_InstructionLength(word), position);
    TextBuffer_Printf(line, "\n");
    return size;
}

} // namespace

int32_t VM_DisassembleInstruction(const VMBuffer* buffer, int32_t position, char* out, int32_t size)
{
    TextBuilder line = {};
    const int32_t taken = ListInstruction(buffer, position, &line);
    if (out != nullptr && size > 0)
    {
        const size_t length = line.text != nullptr ? static_cast<size_t>(line.length) : 0;
        const size_t copied = std::min(length, static_cast<size_t>(size) - 1);
        if (copied > 0)
            std::memcpy(out, line.text, copied);
        out[copied] = '\0';
    }
    Code_MemFree(line.text);
    return taken;
}

void VM_DisassembleBuffer(const VMBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    for (int32_t position = 0; position < buffer->length;)
    {
        TextBuilder line = {};
        const int32_t taken = ListInstruction(buffer, position, &line);
        if (line.text != nullptr)
            g_pConsole->Output("%s", line.text);
        Code_MemFree(line.text);
        if (taken == 0)
            break;
        position += taken;
    }
}
