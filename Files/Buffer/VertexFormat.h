// Custom vertex formats as the vertex batch reads them: an ordered list of
// elements, each with a type and a usage, and the format's id
// (kVertexFormatIdBit | sequence number).
//
// The format table, its builder and its built-ins are not here yet. Until
// they are, g_VertexFormat_FindHook is null and no id names a format: the
// batch logs "Invalid vertex format: 0x%x\n" for every custom id and takes
// stride 1, and draws nothing for it.
#pragma once

#include <cstdint>

struct VertexFormatGLDescription;

// Element types.
constexpr int kVertexElementFloat1 = 1;
constexpr int kVertexElementFloat2 = 2;
constexpr int kVertexElementFloat3 = 3;
constexpr int kVertexElementFloat4 = 4;
constexpr int kVertexElementColour = 5;
constexpr int kVertexElementUByte4 = 6;

// Usages that feed shader attributes; elements may carry others (up to 14)
// that take room but feed nothing.
constexpr int kVertexUsagePosition = 1;
constexpr int kVertexUsageColour = 2;
constexpr int kVertexUsageNormal = 3;
constexpr int kVertexUsageTextureCoord = 4;

struct VertexElement
{
    int32_t offset; // bytes from the start of the vertex
    int32_t type;   // kVertexElement*
    int32_t usage;  // kVertexUsage* or another usage up to 14
    uint32_t bit;   // 1 << declaration index
};
static_assert(sizeof(VertexElement) == 16);

struct VertexFormat
{
    int32_t id;
    int32_t elementCount;
    VertexElement* pElements;
    // One entry per element, owned by the batch's GL side; null before the
    // format is finished.
    VertexFormatGLDescription* pGLDescription;
    uint32_t elementMask;
    int32_t stride;
    uint32_t usageMask;
};

// The format with this id, or null. Null until the format table exists.
using VertexFormatFindFn = VertexFormat* (*)(int id);
extern VertexFormatFindFn g_VertexFormat_FindHook;

// interface settled
