// The data-structure text format: values and the list, map and grid
// streams, plus the pieces the other structures' readers and writers share.
#include "Files/Support/DsText.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Turns lists, maps and grids into hexadecimal text and back through a temporary CStream. A writer
// puts down the header, the count or dimensions, then one DsValue_Write per value, and takes the
// text from DsText_EndWrite. A reader checks the header with DsText_BeginRead, turns its version
// into a read mode, and calls DsValue_Read in exactly the writer's order. Values follow one
// another without separators, so a payload read with the wrong width shifts everything behind it.
// Arrays recurse through DsValue_Read with the same mode. Maps also accept a colon-separated text,
// which is parsed directly without a stream.
constexpr int64_t kStreamInitialCapacity = 64;
// Fewest bytes one value of the stream takes (its kind word).
constexpr int64_t kMinValueBytes = 4;
// Counts beyond what the remaining bytes can hold read as zeros; this many
// such zero values are still accepted so that a text cut after its count
// reads back as that many zeros, while a forged count cannot size storage
// without bound.
constexpr int64_t kMissingValueAllowance = 1 << 16;
constexpr int kColonHeaderPosition = 1;
constexpr int kDoubleBytes = 8;

int64_t Remaining(const CStream* stream)
{
    const int64_t left = stream->m_capacity - stream->m_position;
    // A position past the end counts as nothing left, so limits built on this never fall below the
    // allowance.
    return left > 0 ? left : 0;
}

void ReleaseToUndefined(RValue* value)
{
    // Must come before the fields are reset: the old kind decides whether a reference has to be
    // dropped.
    DsValue_Release(value);
    value->flags = 0;
    value->kind = kRValueUndefined;
    value->v64 = 0;
}

void ReadString(CStream* stream, RValue* value, bool missingGivesEmpty)
{
    char* text = nullptr;
    stream->ReadString(&text);
    value->kind = kRValueString;
    value->pString = nullptr;
    // A null text becomes an empty string only on request; version 1 values pass the null on to
    // RValue_InitString.
    RValue_InitString(value, (text != nullptr || !missingGivesEmpty) ? text : "");
    if (text != nullptr)
        ZK_FREE(text);
}

// A new array value (kind 2) with `count` elements read by `readElement`.
template <typename ReadElement> void ReadArray(RValue* value, int32_t count, ReadElement readElement)
{
    RefDynamicArrayOfRValue* array = Array_New();
    Array_StampOwner(array);
    value->kind = kRValueArray;
    value->ptr = array;
    // Keeps the new array rooted while its elements are read, because an element may itself be an
    // array and allocate.
    GCRootScope root(array);
    for (int32_t i = 0; i < count; ++i)
    {
        // Has to start as undefined, since DsValue_Read first releases whatever its target holds.
        RValue element = RValue_MakeUndefined();
        readElement(&element);
        Array_SetValue(value, &element, nullptr, i);
        DsValue_Release(&element);
    }
}

void ReadValueMode(RValue* value, CStream* stream, int32_t mode);

// Reads a row count, then for each row its own length and elements, so rows may differ in length.
// The stream 2, 3, a, b, c, 1, d gives [[a, b, c], [d]].
void ReadArrayOfRows(RValue* value, CStream* stream, int32_t rows, int32_t mode)
{
    ReadArray(value, rows, [&](RValue* row) {
        const int32_t n = DsText_ReadCount(stream);
        ReadArray(row, n, [&](RValue* element) { ReadValueMode(element, stream, mode); });
    });
}

// Fills in the payload only: DsValue_Read has already consumed the kind word, stored it in the
// value and zeroed the payload. The width read in each case must match what DsValue_Write puts
// down for that kind.
void ReadValueCurrent(RValue* value, CStream* stream, uint32_t kind)
{
    switch (kind)
    {
    case kRValueReal:
    case kRValueBool:
        // Bools travel as 8-byte doubles, just like reals.
        value->val = stream->ReadDouble();
        return;
    case kRValueString:
        ReadString(stream, value, true);
        return;
    case kRValueArray:
    {
        const int32_t n = DsText_ReadCount(stream);
        ReadArray(value, n, [&](RValue* element) { DsValue_Read(element, stream, kDsReadCurrent); });
        return;
    }
    case kRValuePtr:
        // The whole 64-bit address: a pointer written on this platform reads
        // back unchanged.
        value->v64 = stream->ReadInt64();
        return;
    case kRValueUndefined:
        return;
    case kRValueInt32:
        value->v64 = 0;
        value->v32 = stream->ReadInt32();
        return;
    case kRValueInt64:
        value->v64 = stream->ReadInt64();
        return;
    default:
        g_pConsole->Output(kDsTextReadUnsupported, static_cast<int>(kind));
        // Only the kind word has been consumed here. The value becomes undefined so that no
        // unknown kind reaches a structure.
        value->kind = kRValueUndefined;
        return;
    }
}

void ReadValueVersion2(RValue* value, CStream* stream, uint32_t kind)
{
    if (kind != kRValueArray)
    {
        ReadValueCurrent(value, stream, kind);
        return;
    }
    const int32_t rows = DsText_ReadCount(stream);
    // Version 2 stores even a flat array as rows, so a single row is unwrapped: rows 1, length 3
    // gives a flat array of three elements. Two rows give an array of two arrays, and zero rows an
    // empty array.
    if (rows == 1)
    {
        const int32_t n = DsText_ReadCount(stream);
        ReadArray(value, n, [&](RValue* element) { DsValue_Read(element, stream, kDsReadVersion2); });
        return;
    }
    ReadArrayOfRows(value, stream, rows, kDsReadVersion2);
}

void ReadValueVersion1(RValue* value, CStream* stream, uint32_t kind)
{
    switch (kind)
    {
    case kRValueReal:
        value->val = stream->ReadDouble();
        return;
    case kRValueString:
        ReadString(stream, value, false);
        return;
    case kRValueArray:
        // Unlike version 2, a single row is not unwrapped: rows 1, length 3 gives an array holding
        // one array of three.
        ReadArrayOfRows(value, stream, DsText_ReadCount(stream), kDsReadVersion1);
        return;
    default:
        value->v64 = 0; // the kind stays, with a zero payload
        return;
    }
}

void ReadValueMode(RValue* value, CStream* stream, int32_t mode)
{
    DsValue_Read(value, stream, mode);
}

void WriteArray(CStream* stream, const RValue* value)
{
    const RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // A missing array is written as length 0 and so reads back as an empty array.
    const int32_t n = array != nullptr ? array->length : 0;
    stream->WriteInt32(n);
    for (int32_t i = 0; i < n; ++i)
        DsValue_Write(stream, &array->elements[i]);
}

} // namespace

void DsValue_Write(CStream* stream, const RValue* value)
{
    // The map and list marks are left out of the text, so a stored handle reads back as a plain
    // value that no longer owns the structure it names.
    const uint32_t kind = RValue_Kind(value);
    stream->WriteInt32(static_cast<int32_t>(kind));
    switch (kind)
    {
    case kRValueReal:
    case kRValueBool:
        stream->WriteDouble(value->val);
        return;
    case kRValueString:
        stream->WriteString(value->pString != nullptr ? RValue_StringText(value) : nullptr);
        return;
    case kRValueArray:
        WriteArray(stream, value);
        return;
    case kRValuePtr:
        stream->WriteInt64(value->v64);
        return;
    case kRValueUndefined:
        return;
    case kRValueInt32:
        stream->WriteInt32(value->v32);
        return;
    case kRValueInt64:
        stream->WriteInt64(value->v64);
        return;
    default:
        // The kind word is already in the stream and no payload follows. The reader likewise takes
        // no payload for such a kind, so the values after it stay aligned.
        g_pConsole->Output(kDsTextWriteUnsupported, static_cast<int>(value->kind));
        return;
    }
}

void DsValue_Read(RValue* value, CStream* stream, int32_t mode)
{
    // The target must be an initialized value, since its old content is released here. This lets
    // callers reuse one variable across a whole loop.
    ReleaseToUndefined(value);
    if (mode == kDsReadLegacy)
    {
        // Kind, real and text: the value becomes the text.
        (void)stream->ReadInt32();
        (void)stream->ReadDouble();
        ReadString(stream, value, true);
        return;
    }
    const uint32_t kind = static_cast<uint32_t>(stream->ReadInt32());
    // Set before the helpers run, because several of their cases fill in the payload and leave the
    // kind as it is.
    value->kind = kind;
    value->v64 = 0;
    if (mode == kDsReadVersion2)
        ReadValueVersion2(value, stream, kind);
    else if (mode == kDsReadVersion1)
        ReadValueVersion1(value, stream, kind);
    else
        ReadValueCurrent(value, stream, kind);
}

// The legacy flag wins over any version. Mode numbers are not version numbers: version 1 gives
// mode 2, version 2 gives mode 3 and version 3 gives mode 0.
int32_t DsText_ModeFor(int32_t version, bool legacy)
{
    if (legacy)
        return kDsReadLegacy;
    if (version == 1)
        return kDsReadVersion1;
    if (version == 2)
        return kDsReadVersion2;
    return kDsReadCurrent;
}

void DsText_BeginWrite(CStream* stream, int32_t code)
{
    // A list gives 3 * 100 + 3 = 303, which is 0x12F, so its text starts with 2F010000. A map
    // starts with 403 and a grid with 603.
    stream->WriteInt32(code * kDsTextHeaderScale + kDsTextVersionCurrent);
}

void DsText_EndWrite(CStream* stream, char** out)
{
    char* text = nullptr;
    stream->ToHex(&text);
    // Keeps the promise that *out is never null: the replacement is an empty text from the same
    // allocator, so callers free it the same way.
    if (text == nullptr)
    {
        text = static_cast<char*>(ZK_ALLOC(1));
        text[0] = '\0';
    }
    *out = text;
}

int32_t DsText_BeginRead(CStream* stream, const char* text, int32_t code)
{
    if (text == nullptr)
        return 0;
    stream->FromHex(text);
    const int32_t header = stream->ReadInt32();
    // For a list, header 302 gives version 2. A map header of 403 read as a list gives 103, which
    // is out of range and returns 0.
    const int32_t version = header - code * kDsTextHeaderScale;
    return (version >= 1 && version <= kDsTextVersionCurrent) ? version : 0;
}

int32_t DsText_ReadCount(CStream* stream)
{
    const int64_t count = stream->ReadInt32();
    if (count <= 0)
        return 0;
    // With 40 bytes left the limit is 40 / 4 + 65536 = 65546, so a count of 1000000 is cut to
    // 65546. Nested array counts pass through here too, each measured against the bytes left at
    // that point.
    const int64_t fits = Remaining(stream) / kMinValueBytes + kMissingValueAllowance;
    // The result never exceeds the int32 that was read, so the narrowing loses nothing.
    return static_cast<int32_t>(count < fits ? count : fits);
}

// ---- Lists --------------------------------------------------------------------

void DsText_WriteList(const CDS_List* list, char** out)
{
    CStream stream(kStreamInitialCapacity);
    DsText_BeginWrite(&stream, kDsTextCodeList);
    // The const is dropped only to call GetValue; the items are just read.
    CDS_List* mutableList = const_cast<CDS_List*>(list);
    const int32_t count = list->Size();
    stream.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
        DsValue_Write(&stream, mutableList->GetValue(i));
    DsText_EndWrite(&stream, out);
}

int32_t DsText_ReadList(CDS_List* list, const char* text, bool legacy)
{
    CStream stream(kStreamInitialCapacity);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodeList);
    if (version == 0)
        return 0;
    const int32_t mode = DsText_ModeFor(version, legacy);
    // Comes after the header check, so a text with a wrong header leaves the list as it was.
    list->Clear();
    const int32_t count = DsText_ReadCount(&stream);
    RValue value = RValue_MakeUndefined();
    for (int32_t i = 0; i < count; ++i)
    {
        DsValue_Read(&value, &stream, mode);
        list->Add(&value);
    }
    // Each DsValue_Read releases the item before it, which leaves only the last one to release
    // here.
    DsValue_Release(&value);
    return 1;
}

// ---- Grids --------------------------------------------------------------------

void DsText_WriteGrid(const CDS_Grid* grid, char** out)
{
    CStream stream(kStreamInitialCapacity);
    DsText_BeginWrite(&stream, kDsTextCodeGrid);
    const int32_t width = grid->GetWidth();
    const int32_t height = grid->GetHeight();
    stream.WriteInt32(width);
    stream.WriteInt32(height);
    // A grid without cells still writes its width and height, so the reader finds both numbers in
    // every case.
    if (grid->CellCount() > 0)
    {
        // Cells go column by column. A grid 2 wide and 3 high is written as (0,0), (0,1), (0,2),
        // (1,0), (1,1), (1,2), and DsText_ReadGrid must loop the same way.
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y)
                DsValue_Write(&stream, grid->Cell(x, y));
    }
    DsText_EndWrite(&stream, out);
}

int32_t DsText_ReadGrid(CDS_Grid* grid, const char* text, bool legacy)
{
    CStream stream(kStreamInitialCapacity);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodeGrid);
    if (version == 0)
        return 0;
    const int32_t mode = DsText_ModeFor(version, legacy);
    // The dimensions are read raw, not through DsText_ReadCount, because it is their product that
    // has to be limited.
    int32_t width = stream.ReadInt32();
    int32_t height = stream.ReadInt32();
    // The cell count is bounded like any other count of the stream.
    const int64_t fits = Remaining(&stream) / kMinValueBytes + kMissingValueAllowance;
    // Dividing avoids overflow in width * height, and the test for width > 0 guards the division.
    // With 100 bytes left, fits is 25 + 65536 = 65561, so a width of 1000 allows a height of at
    // most 65. Refused dimensions give an empty grid, and the read still returns 1.
    if (width < 0 || height < 0 || (width > 0 && height > fits / width))
        width = height = 0;
    grid->Reset(width, height);
    if (grid->CellCount() == 0)
        return 1;
    RValue value = RValue_MakeUndefined();
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
        {
            DsValue_Read(&value, &stream, mode);
            grid->SetCell(x, y, &value);
        }
    DsValue_Release(&value);
    return 1;
}

// ---- Maps ---------------------------------------------------------------------

namespace
{

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsFieldEnd(char c)
{
    // The terminator counts as a field end, which stops the scanning loops at the end of the text.
    return c == '\0' || c == ':' || c == ',';
}

// A field of hex pairs as a string value; *text moves to the field's end.
void ReadColonString(const char** text, RValue* value)
{
    const char* start = *text;
    const char* end = start;
    while (!IsFieldEnd(*end))
        ++end;
    // An odd last digit is dropped by the division; the extra byte allocated below holds the
    // terminator.
    const size_t pairs = static_cast<size_t>(end - start) / 2;
    char* bytes = static_cast<char*>(ZK_ALLOC(pairs + 1));
    size_t n = 0;
    for (size_t i = 0; i < pairs; ++i)
    {
        const int high = HexDigit(start[2 * i]);
        const int low = HexDigit(start[2 * i + 1]);
        // The first pair that is not hex ends the string: 4142G143 gives "AB". The caller's
        // position still moves past the whole field.
        if (high < 0 || low < 0)
            break;
        bytes[n++] = static_cast<char>(high * 16 + low);
    }
    bytes[n] = '\0';
    value->kind = kRValueString;
    value->flags = 0;
    value->pString = nullptr;
    RValue_InitString(value, bytes);
    ZK_FREE(bytes);
    *text = end;
}

// A field of up to 8 hex pairs, most significant byte first, as a real;
// extra or odd digits are ignored.
void ReadColonReal(const char** text, RValue* value)
{
    const char* p = *text;
    uint64_t bits = 0;
    int byteIndex = 0;
    // p[1] is looked at only when p[0] is not a field end, so the test never reads beyond the
    // terminator.
    while (!IsFieldEnd(p[0]) && !IsFieldEnd(p[1]))
    {
        const int high = HexDigit(p[0]);
        const int low = HexDigit(p[1]);
        // The first pair lands in the top byte, shifted by 56. 3FF0000000000000 gives 1.0, and so
        // does 3FF0 alone, because missing bytes stay zero. A pair that is not hex leaves its byte
        // zero but still uses up that position.
        if (byteIndex < kDoubleBytes && high >= 0 && low >= 0)
            bits |= static_cast<uint64_t>(high * 16 + low) << (8 * (kDoubleBytes - 1 - byteIndex));
        ++byteIndex;
        p += 2;
    }
    // Skips a leftover odd digit so that the position ends on the separator or the terminator.
    while (!IsFieldEnd(*p))
        ++p;
    double real = 0;
    std::memcpy(&real, &bits, sizeof real);
    *value = RValue_MakeReal(real);
    *text = p;
}

void ReadColonField(const char** text, bool isString, RValue* value)
{
    if (isString)
        ReadColonString(text, value);
    else
        ReadColonReal(text, value);
    // The terminator is not stepped over, so the loop in ReadColonForm can still see the end of
    // the text.
    if (**text != '\0')
        ++*text; // the separator
}

void ReadColonForm(CDS_Map* map, const char* text)
{
    const char* p = text;
    // Both characters are checked because the flag digit and the one after it are skipped
    // together; a lone last character ends the loop.
    while (p[0] != '\0' && p[1] != '\0')
    {
        // Bit 1 marks a string key and bit 2 a string value; a digit that is not hex counts as 0,
        // making both reals. In 3:61:62, the flag 3 makes both strings, giving key "a" and value
        // "b".
        const int flag = HexDigit(p[0]) < 0 ? 0 : HexDigit(p[0]);
        p += 2;
        RValue key = RValue_MakeUndefined();
        RValue value = RValue_MakeUndefined();
        ReadColonField(&p, (flag & 1) != 0, &key);
        ReadColonField(&p, (flag & 2) != 0, &value);
        map->AppendUnchecked(&key, &value);
        DsValue_Release(&key);
        DsValue_Release(&value);
    }
}

} // namespace

void DsText_WriteMap(const CDS_Map* map, char** out)
{
    CStream stream(kStreamInitialCapacity);
    DsText_BeginWrite(&stream, kDsTextCodeMap);
    const DsMapTable* table = map->Table();
    stream.WriteInt32(table->count);
    // The mask is itself the last bucket index, hence <=. Pairs come out in bucket order, and the
    // count written above must equal the number of entries walked here.
    for (int32_t b = 0; b <= table->mask; ++b)
        for (const DsMapEntry* entry = table->buckets[b].first; entry != nullptr; entry = entry->next)
        {
            DsValue_Write(&stream, &entry->pair->key);
            DsValue_Write(&stream, &entry->pair->value);
        }
    DsText_EndWrite(&stream, out);
}

int32_t DsText_ReadMap(CDS_Map* map, const char* text)
{
    map->Clear();
    // Also makes it valid to look at the second character below.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0')
        return 0;
    // A colon is not a hex digit, so one in second place can only mean the colon form.
    if (text[kColonHeaderPosition] == ':')
    {
        ReadColonForm(map, text);
        return 1;
    }
    CStream stream(kStreamInitialCapacity);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodeMap);
    if (version == 0)
        return 0;
    // Maps take no legacy flag, so the header version alone picks the mode.
    const int32_t mode = DsText_ModeFor(version, false);
    const int32_t count = DsText_ReadCount(&stream);
    RValue key = RValue_MakeUndefined();
    RValue value = RValue_MakeUndefined();
    for (int32_t i = 0; i < count; ++i)
    {
        // Key before value, as DsText_WriteMap puts them down.
        DsValue_Read(&key, &stream, mode);
        DsValue_Read(&value, &stream, mode);
        map->Add(&key, &value);
    }
    DsValue_Release(&key);
    DsValue_Release(&value);
    return 1;
}
