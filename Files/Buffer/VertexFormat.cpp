// Vertex format records, their element types and the one builder that the
// vertex_format_* built-ins drive.
#include "Files/Buffer/VertexFormat.h"

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

struct TypeInfo
{
    int bytes;
    int words;
};

// Indexed by type; row 0 stands for every type outside 1..6.
constexpr TypeInfo kTypes[] = {
    {0, 0},  // none
    {4, 1},  // float1
    {8, 2},  // float2
    {12, 3}, // float3
    {16, 4}, // float4
    {4, 1},  // colour
    {4, 1},  // ubyte4
};
// The element type is used directly as the row index, so a type added to the header needs its row
// here. Without this check InfoOf could read past the end of the table.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kVertexElementTypeLast + 1);

const TypeInfo& InfoOf(int type)
{
    const bool known = type >= kVertexElementTypeFirst && type <= kVertexElementTypeLast;
    return kTypes[known ? type : 0];
}

VertexFormatBuilder s_Builder = {nullptr, 0};

} // namespace

int VertexFormat_TypeSize(int type)
{
    return InfoOf(type).bytes;
}

int VertexFormat_TypeWords(int type)
{
    return InfoOf(type).words;
}

int VertexFormat_TypeWordBytes(int type)
{
    return InfoOf(type).words > 0 ? kVertexWordBytes : 0;
}

VertexFormat* VertexFormat_Create()
{
    return static_cast<VertexFormat*>(ZK_ALLOC_ZEROED(sizeof(VertexFormat)));
}

void VertexFormat_AddElement(VertexFormat* format, int type, int usage, uint32_t bit)
{
    // An element starts where the ones before it end, with no padding: a float3 followed by a
    // colour puts the colour at offset 12 and makes the stride 16.
    int32_t offset = 0;
    for (int i = 0; i < format->elementCount; ++i)
        offset += VertexFormat_TypeSize(format->pElements[i].type);
    const size_t count = static_cast<size_t>(format->elementCount) + 1;
    format->pElements = static_cast<VertexElement*>(ZK_REALLOC(format->pElements, count * sizeof(VertexElement)));
    format->pElements[format->elementCount] = {offset, type, usage, bit};
    format->elementCount = static_cast<int32_t>(count);
    format->elementMask |= bit;
    format->stride = offset + VertexFormat_TypeSize(type);
    // The usage is a shift count here and must stay below 32; the built-ins let through 1 to 14.
    format->usageMask |= 1u << usage;
}

void VertexFormat_Free(VertexFormat* format)
{
    if (format == nullptr)
        return;
    VertexFormat_FreeGLDescription(format);
    ZK_FREE(format->pElements);
    ZK_FREE(format);
}

const VertexFormatBuilder& VertexFormat_Builder()
{
    return s_Builder;
}

bool VertexFormat_Begin()
{
    if (s_Builder.pFormat != nullptr)
        return false;
    s_Builder = {VertexFormat_Create(), 1};
    return true;
}

// The bit reaches 0 once 32 elements have taken theirs.
bool VertexFormat_BuildElement(int type, int usage)
{
    if (s_Builder.pFormat == nullptr || s_Builder.nextBit == 0)
        return false;
    VertexFormat_AddElement(s_Builder.pFormat, type, usage, s_Builder.nextBit);
    // The shift is unsigned, so the bit of the 32nd element, 0x80000000, drops out and leaves 0,
    // which the check above takes as full.
    s_Builder.nextBit <<= 1;
    return true;
}

int32_t VertexFormat_End()
{
    VertexFormat* format = s_Builder.pFormat;
    if (format == nullptr)
        return -1;
    const int32_t id = VertexFormat_Register(format);
    VertexFormat_BuildGLDescription(format);
    // The table owns the record from registration on. Keeping the pointer here would make
    // VertexFormat_Reset free it a second time.
    s_Builder = {nullptr, 0};
    return id;
}

void VertexFormat_Reset()
{
    VertexFormat_DeleteAll();
    // A format still under construction is in no bucket, so VertexFormat_DeleteAll does not reach
    // it. With none under construction this passes null, which VertexFormat_Free accepts.
    VertexFormat_Free(s_Builder.pFormat);
    s_Builder = {nullptr, 0};
}
