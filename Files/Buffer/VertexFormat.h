// Custom vertex formats: an ordered list of elements, each with a type and a
// usage, and the format's id (kVertexFormatIdBit | sequence number). Scripts
// build them with the vertex_format_* built-ins; the vertex batch and the
// vertex buffers name a format only by its id and look it up on every use, so
// deleting a format leaves nothing pointing at it.
//
// The table: 128 buckets (bucket = id & 127), each a doubly linked list of
// nodes, new nodes at the tail, and a one-entry lookup cache holding the
// format last found (or null). Ids are never reused within a run.
#pragma once

#include <cstddef>
#include <cstdint>

struct VertexFormatGLDescription;

// Element types.
constexpr int kVertexElementFloat1 = 1;
constexpr int kVertexElementFloat2 = 2;
constexpr int kVertexElementFloat3 = 3;
constexpr int kVertexElementFloat4 = 4;
constexpr int kVertexElementColour = 5;
constexpr int kVertexElementUByte4 = 6;
constexpr int kVertexElementTypeFirst = kVertexElementFloat1;
constexpr int kVertexElementTypeLast = kVertexElementUByte4;

// Usages that feed shader attributes; elements may carry others (up to 14)
// that take room but feed nothing.
constexpr int kVertexUsagePosition = 1;
constexpr int kVertexUsageColour = 2;
constexpr int kVertexUsageNormal = 3;
constexpr int kVertexUsageTextureCoord = 4;
constexpr int kVertexUsageFirst = 1;
constexpr int kVertexUsageLast = 14;
// Custom elements declared with these usages are recorded as texture
// coordinates.
constexpr int kVertexUsageBlendWeight = 5;
constexpr int kVertexUsageBlendIndices = 6;

// A format holds at most this many elements: each takes one bit of the
// element mask.
constexpr int kVertexFormatMaxElements = 32;
constexpr int kVertexFormatBuckets = 128;
// Bytes of one of the words that ByteSwap reverses.
constexpr int kVertexWordBytes = 4;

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
    // The OR of every element's bit: a vertex is complete when the bits
    // written for it equal this mask.
    uint32_t elementMask;
    int32_t stride;     // bytes per vertex
    uint32_t usageMask; // bit u for every usage u present
};

// The batch's way to the table: set to VertexFormat_Find by the wiring (the
// batch sits below this module); tests may put their own formats behind it.
using VertexFormatFindFn = VertexFormat* (*)(int id);
extern VertexFormatFindFn g_VertexFormat_FindHook;

// ---- Element types -----------------------------------------------------------

// Bytes, 4-byte words and word size of a type; 0 for a type outside 1..6.
int VertexFormat_TypeSize(int type);
int VertexFormat_TypeWords(int type);
int VertexFormat_TypeWordBytes(int type);

// ---- Records -------------------------------------------------------------------

// A new empty record (no elements, stride 0, masks 0, id 0).
VertexFormat* VertexFormat_Create();
// Appends an element at the end of the vertex with the given bit.
void VertexFormat_AddElement(VertexFormat* format, int type, int usage, uint32_t bit);
// Frees a record that is in no table: its GL description, elements and itself.
void VertexFormat_Free(VertexFormat* format);

// ---- The table -----------------------------------------------------------------

// Gives the record the next id and enters it at the tail of its bucket; the
// table owns it from then on. Returns the id.
int32_t VertexFormat_Register(VertexFormat* format);
// The format with this id, or null: the cache first, then the bucket from its
// head; the answer, found or null, becomes the cache.
VertexFormat* VertexFormat_Find(int id);
bool VertexFormat_Exists(int id);
// The bucket search alone: the cache is neither read nor changed.
VertexFormat* VertexFormat_FindUncached(int id);
// The format the cache holds (null when none).
const VertexFormat* VertexFormat_Cached();
// Unlinks and frees a format of the table (its GL description is the
// caller's); clears the cache when it holds the format.
void VertexFormat_Delete(VertexFormat* format);
// Flushes the batch, then frees every format of the table; the table and the
// cache end empty. Ids go on from where they were.
void VertexFormat_DeleteAll();
// Formats in the table.
int VertexFormat_Count();

// ---- The builder ---------------------------------------------------------------

// One format under construction at a time (null when none), and the bit its
// next element takes: 1 once begun, shifted per element, 0 after 32 elements
// and when nothing is under construction.
struct VertexFormatBuilder
{
    VertexFormat* pFormat;
    uint32_t nextBit;
};
const VertexFormatBuilder& VertexFormat_Builder();
// Starts a new format; false (nothing changed) while another is under
// construction.
bool VertexFormat_Begin();
// Adds an element to the format under construction; false (nothing changed)
// with none under construction or 32 elements already.
bool VertexFormat_BuildElement(int type, int usage);
// Registers the format under construction, builds its GL description and
// returns its id; -1 (nothing changed) with none under construction.
int32_t VertexFormat_End();
// VertexFormat_DeleteAll, then frees any format still under construction:
// nothing under construction and next bit 0. The runner's release at
// shutdown.
void VertexFormat_Reset();

// ---- Byte order ----------------------------------------------------------------

// Reverses the bytes of every 4-byte word of `count` vertices of `format`
// starting at byte `start` of `data`, a buffer of `size` bytes. Without
// `wrap`, the count is cut to the vertices that fit before `size`; with it,
// positions wrap modulo `size`. Only bytes in [0, size) are touched.
void VertexFormat_ByteSwap(const VertexFormat* format, uint8_t* data, int count, int start, int size, bool wrap);

// ---- Built-ins -----------------------------------------------------------------

void VertexFormat_RegisterBuiltins();

// interface settled
