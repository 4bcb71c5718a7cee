// Byte-code buffers: the buffer over a code unit's byte code, the growable
// writer, and the search of a debug position table.
#include "Files/Code/VM.h"

#include <cstdarg>

// Sizes are in bytes. The two tables differ only at index 5, 4 bytes as an operand but 16 on the
// stack, and at index 7, 4 against 0.
const int32_t VM_OperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
const int32_t VM_StackSlotSizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace
{

VMServices s_Services = {};

bool OwnsCode(const uint8_t* code)
{
    // Until an inImage callback is installed, every non-null pointer counts as owned, so the
    // destructor deletes it.
    return code != nullptr && (s_Services.inImage == nullptr || !s_Services.inImage(code));
}

} // namespace

VMServices& VM_Services()
{
    return s_Services;
}

VMBuffer::VMBuffer() : length(0), locals(0), args(0), code(nullptr), handlers(nullptr), positions(nullptr) {}

VMBuffer::VMBuffer(int32_t length_, int32_t locals_, int32_t args_, uint8_t* code_)
    : length(length_), locals(locals_), args(args_), code(code_), handlers(nullptr), positions(nullptr)
{
}

VMBuffer::~VMBuffer()
{
    FreePrepared();
    if (OwnsCode(code))
        delete[] code;
    code = nullptr;
}

VMWriteBuffer::VMWriteBuffer(int32_t capacity) : VMBuffer(), cursor(nullptr)
{
    code = new uint8_t[static_cast<size_t>(capacity > 0 ? capacity : 0)];
    cursor = code;
    // A zero or negative capacity is kept as it is here; Reserve raises it to 1 before the first
    // write.
    length = capacity;
}

void VMWriteBuffer::Reserve(int32_t bytes)
{
    // Doubling zero would never make room, and the loop below would not end.
    if (length <= 0)
        length = 1;
    while (length - Size() < bytes)
    {
        // Taken before the block is replaced, because the cursor points into the old one. With
        // length 4, 4 bytes used and 8 wanted, length goes to 8, then 16.
        const int32_t used = Size();
        uint8_t* grown = new uint8_t[static_cast<size_t>(length) * 2];
        std::memcpy(grown, code, static_cast<size_t>(used));
        delete[] code;
        code = grown;
        cursor = code + used;
        length *= 2;
    }
}

void VMWriteBuffer::Write4(uint32_t word)
{
    Reserve(4);
    std::memcpy(cursor, &word, 4);
    cursor += 4;
}

void VMWriteBuffer::Write8(uint64_t value)
{
    // Reserving all 8 bytes here leaves the two Write4 calls nothing to grow. The low word goes
    // first.
    Reserve(8);
    Write4(static_cast<uint32_t>(value));
    Write4(static_cast<uint32_t>(value >> 32));
}

void VMWriteBuffer::WriteWords(int32_t count, ...)
{
    va_list words;
    va_start(words, count);
    Reserve(count * 4);
    // Each variadic argument must be 32 bits wide, since it is read as uint32_t.
    for (int32_t i = 0; i < count; ++i)
        Write4(va_arg(words, uint32_t));
    va_end(words);
}

void VMWriteBuffer::WriteDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Write8(bits);
}

void VMWriteBuffer::WriteInt64(int64_t value)
{
    Write8(static_cast<uint64_t>(value));
}

void VMWriteBuffer::WriteInt(int32_t value)
{
    Write4(static_cast<uint32_t>(value));
}

void VMWriteBuffer::WriteInt(uint32_t value)
{
    Write4(value);
}

void VMWriteBuffer::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Write4(bits);
}

// Entries must ascend by codePosition, as the scan stops at the first one past the position. With
// entries at 0, 8 and 20, position 12 yields the one at 8; a position before the first yields
// null. The result points into the table's own bytes.
const VMSourcePair* VM_FindSourcePosition(const VMBuffer* table, int32_t position)
{
    if (table == nullptr || table->code == nullptr || table->length < static_cast<int32_t>(sizeof(VMSourcePair)))
        return nullptr;
    const auto* pairs = reinterpret_cast<const VMSourcePair*>(table->code);
    const int32_t count = table->length / static_cast<int32_t>(sizeof(VMSourcePair));
    const VMSourcePair* found = nullptr;
    for (int32_t i = 0; i < count && pairs[i].codePosition <= position; ++i)
        found = &pairs[i];
    return found;
}
