// The vertex writers. Checking writers (the default) write the element of the
// vertex in progress that the format declares for their usage and type, and
// complete the vertex when every element is written. Unchecked writers (release
// mode, and the direct writers of compiled code) append their value in call
// order; they only refuse, silently, an index naming no buffer and a buffer
// whose builder format does not exist.
#include "Files/Buffer/VertexBufferBuiltins.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace
{

// Room for four floats, the largest value any writer produces.
constexpr int kMaxValueBytes = 16;
constexpr float kAlphaScale = 255.0f;
constexpr int kAlphaMax = 255;
constexpr int kColourShift = 24;
constexpr uint32_t kColourRGBMask = 0xFFFFFF;
// Alpha and green stay in place when red and blue change sides.
constexpr uint32_t kARGBKeptMask = 0xFF00FF00;
constexpr uint32_t kByteMask = 0xFF;
constexpr int kRedBlueShift = 16;
constexpr int kUByte4Count = 4;

// What sets one writer apart from another, filled from its row in ZK_VERTEX_WRITERS; the shared
// code below is driven by it.
struct WriterKind
{
    const char* name;
    int argc;
    int usage; // 0: any usage
    int type;
    VertexValueForm form;
};

// The raw bytes of one element, ready to copy into a vertex; only the first `size` bytes count.
struct VertexValue
{
    uint8_t bytes[kMaxValueBytes];
    int size;
};

// The caller must keep count to 4 or less, or the copy would run past the bytes.
VertexValue FloatsValue(const float* values, int count)
{
    VertexValue value = {};
    value.size = count * int(sizeof(float));
    std::memcpy(value.bytes, values, size_t(value.size));
    return value;
}

// The word is stored in the machine's own byte order, so on a little-endian machine its lowest
// byte comes first.
VertexValue WordValue(uint32_t word)
{
    VertexValue value = {};
    value.size = int(sizeof(word));
    std::memcpy(value.bytes, &word, sizeof(word));
    return value;
}

VertexValue UByte4Value(const uint32_t bytes[kUByte4Count])
{
    VertexValue value = {};
    value.size = kUByte4Count;
    // Just the low 8 bits of each number are kept, with no clamping: 300 is stored as 44.
    for (int i = 0; i < kUByte4Count; i++)
        value.bytes[i] = uint8_t(bytes[i] & kByteMask);
    return value;
}

// The value of a writer's arguments (the buffer index is argument 0).
VertexValue ValueOfArgs(const WriterKind& kind, const RValue* args)
{
    switch (kind.form)
    {
    case kVertexValueColour:
        return WordValue(VertexColour_FromColourAlpha(ZkGU32(args, 1), ZkGF(args, 2)));
    case kVertexValueARGB:
        return WordValue(VertexColour_FromARGB(ZkGU32(args, 1)));
    case kVertexValueUByte4:
    {
        const uint32_t bytes[kUByte4Count] = {ZkGU32(args, 1), ZkGU32(args, 2), ZkGU32(args, 3), ZkGU32(args, 4)};
        return UByte4Value(bytes);
    }
    // Leaves the switch for the code below, which handles the float writers together.
    case kVertexValueFloats:
        break;
    }
    float floats[kMaxValueBytes / sizeof(float)] = {};
    // The element type decides how many arguments are read, starting at argument 1: a two-float
    // type reads arguments 1 and 2.
    const int count = VertexFormat_TypeWords(kind.type);
    for (int i = 0; i < count; i++)
        floats[i] = ZkGF(args, 1 + i);
    return FloatsValue(floats, count);
}

// ---- Checking writers ---------------------------------------------------------------

bool Matches(const WriterKind& kind, const VertexElement& element)
{
    // Usage 0 matches on type alone, so vertex_float2 can fill a position or a texture coordinate,
    // provided it is declared as two floats.
    return element.type == kind.type && (kind.usage == 0 || element.usage == kind.usage);
}

// Looks at each bit below the one just written and warns for every one still clear. With mask 5
// and bit 4, bit 1 is set and bit 2 is missing, giving one warning. The write goes ahead
// regardless.
void WarnOutOfOrder(const char* name, uint32_t mask, uint32_t bit)
{
    for (uint32_t earlier = 1; earlier != 0 && earlier < bit; earlier <<= 1)
    {
        if ((mask & earlier) == 0)
            g_pConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled in same "
                               "order as format declaration\n",
                               name);
    }
}

// The address of the element the writer fills in the vertex in progress, or
// null (after a runtime error). Completes the vertex when it is the last.
uint8_t* FindElement(VertexBuffer* buffer, const WriterKind& kind)
{
    const VertexFormat* format = VertexFormat_Find(buffer->builderFormatId);
    if (format == nullptr)
    {
        RaiseRuntimeError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    // Remembers that a matching element was found but already filled, which picks the error
    // message after the loop.
    bool written = false;
    for (int i = 0; i < format->elementCount; i++)
    {
        const VertexElement& element = format->pElements[i];
        if (!Matches(kind, element))
            continue;
        // Skipping filled elements lets a format declare the same kind twice: the first
        // vertex_texcoord call fills the first such element, the second call the next.
        if ((buffer->writtenMask & element.bit) != 0)
        {
            written = true;
            continue;
        }
        buffer->writtenMask |= element.bit;
        // Writers without a usage match any element of their type, so the order warning is left
        // out for them.
        if (kind.usage != 0)
            WarnOutOfOrder(kind.name, buffer->writtenMask, element.bit);
        // writeOffset stays at the start of the vertex until it is complete, so the address must
        // be taken before the step below. With stride 24, writeOffset 48 and element offset 12,
        // the value goes to byte 60 and the next vertex starts at 72.
        uint8_t* at = buffer->pData + buffer->writeOffset + element.offset;
        // All elements are present, so the vertex is counted and the mask cleared for the next
        // one. The last value itself is copied by CheckedWrite after this returns.
        if (buffer->writtenMask == format->elementMask)
        {
            buffer->writtenMask = 0;
            buffer->writeOffset += format->stride;
            buffer->vertexCount++;
        }
        return at;
    }
    if (written)
        RaiseRuntimeError("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    else
        RaiseRuntimeError("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// The open, unfrozen buffer of argument 0, with room for a whole vertex
// reserved at a vertex's first element; null after a runtime error.
VertexBuffer* CheckedTarget(const RValue* args)
{
    VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(args, 0));
    if (buffer == nullptr || buffer->frozen != 0)
    {
        RaiseRuntimeError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (buffer->builderFormatId == kVertexBufferNoFormat)
    {
        RaiseRuntimeError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // A vertex in progress already had its full stride reserved when its first element was
    // written.
    if (buffer->writtenMask != 0)
        return buffer;
    const VertexFormat* format = VertexFormat_Find(buffer->builderFormatId);
    // A missing format passes through here, and FindElement raises the error for it. A failed
    // reservation has already raised its own.
    if (format != nullptr &&
        !VertexBuffer_Reserve(buffer, uint64_t(buffer->writeOffset) + uint64_t(format->stride), format->stride))
        return nullptr;
    return buffer;
}

void CheckedWrite(const WriterKind& kind, int argc, const RValue* given)
{
    if (argc != kind.argc)
    {
        RaiseRuntimeError("VERTEX BUILDER: Illegal argument count");
        return;
    }
    // Sized for the longest writers: the buffer index and four values.
    BuiltinArgs<kUByte4Count + 1> args(argc, given);
    const VertexValue value = ValueOfArgs(kind, args);
    VertexBuffer* buffer = CheckedTarget(args);
    if (buffer == nullptr)
        return;
    // The address points into the buffer's block, so nothing that could grow the buffer may come
    // between this call and the copy. The sizes agree because the element was matched on the
    // writer's type.
    uint8_t* at = FindElement(buffer, kind);
    if (at != nullptr)
        std::memcpy(at, value.bytes, size_t(value.size));
}

// ---- Unchecked writers --------------------------------------------------------------

// The buffer at `index` when it has a builder whose format exists; else null.
VertexBuffer* UncheckedTarget(int64_t index, const VertexFormat** format)
{
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
        return nullptr;
    *format = VertexFormat_Find(buffer->builderFormatId);
    return *format != nullptr ? buffer : nullptr;
}

// Writes at the running offset without looking at the format's element types or order, so the
// caller must supply values in declaration order.
void Append(VertexBuffer* buffer, const VertexFormat* format, const VertexValue& value)
{
    // Asks for a whole stride, or the value's size if that is larger, so the copy fits even when
    // the value is bigger than the format's vertex.
    const uint64_t room = uint64_t(std::max(format->stride, value.size));
    if (!VertexBuffer_Reserve(buffer, uint64_t(buffer->writeOffset) + room, format->stride))
        return;
    std::memcpy(buffer->pData + buffer->writeOffset, value.bytes, size_t(value.size));
    // Moves on by the value's size, where the checking writers move by a whole stride once per
    // vertex. Three values of 8, 4 and 8 bytes advance it by 20.
    buffer->writeOffset += value.size;
    // Vertices are counted by number of values written: with 3 elements per vertex, every third
    // call completes one.
    if (++buffer->elementIndex >= buffer->elementsPerVertex)
    {
        buffer->elementIndex = 0;
        buffer->vertexCount++;
    }
}

// The path shared by the direct writers at the end, which have no script arguments to read. A bad
// index or missing builder format drops the value silently.
void AppendAt(int64_t index, const VertexValue& value)
{
    const VertexFormat* format = nullptr;
    VertexBuffer* buffer = UncheckedTarget(index, &format);
    if (buffer != nullptr)
        Append(buffer, format, value);
}

// The target is looked up before the values are read, so a call on a bad buffer ends early. The
// argument count is not tested.
void UncheckedWrite(const WriterKind& kind, int argc, const RValue* given)
{
    BuiltinArgs<kUByte4Count + 1> args(argc, given);
    const VertexFormat* format = nullptr;
    VertexBuffer* buffer = UncheckedTarget(ZkGI32(args, 0), &format);
    if (buffer == nullptr)
        return;
    const VertexValue value = ValueOfArgs(kind, args);
    Append(buffer, format, value);
}

// N is deduced from the braced list at the call, so {x, y} appends two floats and the size cannot
// disagree with the values.
template <int N> void AppendFloats(int64_t index, const float (&values)[N])
{
    AppendAt(index, FloatsValue(values, N));
}

} // namespace

// Alpha is cut to 0..255 and replaces the top byte of the colour. Alpha 0.5 scales to 127.5 and
// becomes 127, so colour 0x0000FF gives 0x7F0000FF.
uint32_t VertexColour_FromColourAlpha(uint32_t colour, float alpha)
{
    const float scaled = alpha * kAlphaScale;
    int a = 0;
    // Testing as a float before converting keeps huge values out of the int cast. Negative alpha
    // and NaN fail both tests and leave 0.
    if (scaled >= float(kAlphaMax))
        a = kAlphaMax;
    else if (scaled > 0.0f)
        a = int(scaled);
    return (colour & kColourRGBMask) | (uint32_t(a) << kColourShift);
}

uint32_t VertexColour_FromARGB(uint32_t argb)
{
    // Swaps the lowest and third bytes: 0x80112233 keeps 0x80002200, gains 0x11 at the bottom and
    // 0x33 above green, and becomes 0x80332211.
    return (argb & kARGBKeptMask) | ((argb >> kRedBlueShift) & kByteMask) | ((argb & kByteMask) << kRedBlueShift);
}

// Makes both handlers of one row, each with its own constant WriterKind. Neither sets result, so
// the writers leave it as the caller prepared it.
#define ZK_DEFINE_VERTEX_WRITER(suffix, builtinName, count, usage, type, form)                                         \
    ZK_VERTEX_BUFFER_HANDLER(F_VertexChecked##suffix)                                                                  \
    {                                                                                                                  \
        static constexpr WriterKind kKind = {builtinName, count, usage, type, form};                                  \
        CheckedWrite(kKind, argc, args);                                                                               \
        (void)result, (void)self, (void)other;                                                                         \
    }                                                                                                                  \
    ZK_VERTEX_BUFFER_HANDLER(F_VertexUnchecked##suffix)                                                                \
    {                                                                                                                  \
        static constexpr WriterKind kKind = {builtinName, count, usage, type, form};                                  \
        UncheckedWrite(kKind, argc, args);                                                                             \
        (void)result, (void)self, (void)other;                                                                         \
    }
ZK_VERTEX_WRITERS(ZK_DEFINE_VERTEX_WRITER)
#undef ZK_DEFINE_VERTEX_WRITER

void VertexBuffer_Position(int64_t index, float x, float y)
{
    // The direct writers carry no usage: this appends the same bytes as VertexBuffer_TexCoord
    // would, and the place in the call order decides which element they fill.
    AppendFloats(index, {x, y});
}

void VertexBuffer_Position3D(int64_t index, float x, float y, float z)
{
    AppendFloats(index, {x, y, z});
}

void VertexBuffer_Colour(int64_t index, uint32_t colour, float alpha)
{
    // Packs the colour just as vertex_colour does, so script and direct calls store the same word.
    AppendAt(index, WordValue(VertexColour_FromColourAlpha(colour, alpha)));
}

void VertexBuffer_ARGB(int64_t index, uint32_t argb)
{
    AppendAt(index, WordValue(VertexColour_FromARGB(argb)));
}

void VertexBuffer_TexCoord(int64_t index, float u, float v)
{
    AppendFloats(index, {u, v});
}

void VertexBuffer_Normal(int64_t index, float x, float y, float z)
{
    AppendFloats(index, {x, y, z});
}

void VertexBuffer_Float1(int64_t index, float a)
{
    AppendFloats(index, {a});
}

void VertexBuffer_Float2(int64_t index, float a, float b)
{
    AppendFloats(index, {a, b});
}

void VertexBuffer_Float3(int64_t index, float a, float b, float c)
{
    AppendFloats(index, {a, b, c});
}

void VertexBuffer_Float4(int64_t index, float a, float b, float c, float d)
{
    AppendFloats(index, {a, b, c, d});
}

void VertexBuffer_UByte4(int64_t index, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t bytes[kUByte4Count] = {a, b, c, d};
    // Each number is cut to its low byte, and the four together count as one element.
    AppendAt(index, UByte4Value(bytes));
}
