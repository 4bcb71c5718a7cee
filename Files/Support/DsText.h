// The text form of the data structures: the upper-case hexadecimal form of
// a little-endian byte stream that starts with an int32 header
// (structure code x 100 + version). Writers always write version 3; readers
// also accept versions 1 and 2 and, for maps, the older colon form.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CStream;
class CDS_Map;
class CDS_List;
class CDS_Grid;

// Structure codes of the header.
constexpr int32_t kDsTextCodeStack = 1;
constexpr int32_t kDsTextCodeQueue = 2;
constexpr int32_t kDsTextCodeList = 3;
constexpr int32_t kDsTextCodeMap = 4;
constexpr int32_t kDsTextCodePriority = 5;
constexpr int32_t kDsTextCodeGrid = 6;
constexpr int32_t kDsTextHeaderScale = 100;
constexpr int32_t kDsTextVersionCurrent = 3;

// How DsValue_Read decodes a value, chosen from the header's version.
enum DsReadMode : int32_t
{
    kDsReadCurrent = 0, // version 3
    kDsReadLegacy = 1,  // legacy flag: kind, double and text give a string
    kDsReadVersion1 = 2,
    kDsReadVersion2 = 3,
};

constexpr const char* kDsTextWriteUnsupported = "Attempting to WriteValue for unsupported type %d\n";
constexpr const char* kDsTextReadUnsupported = "Attempting to ReadValue for unsupported type %d\n";

// Appends one value (kind without marks, then its payload).
void DsValue_Write(CStream* stream, const RValue* value);
// Releases `value` and replaces it with the next value of the stream.
void DsValue_Read(RValue* value, CStream* stream, int32_t mode);

// The read mode for a header version (1 to 3) and the legacy flag.
int32_t DsText_ModeFor(int32_t version, bool legacy);

// Writers: *out receives a new engine text (free with ZK_FREE); never null.
void DsText_WriteList(const CDS_List* list, char** out);
void DsText_WriteMap(const CDS_Map* map, char** out);
void DsText_WriteGrid(const CDS_Grid* grid, char** out);

// Readers: 1 when read, 0 when the header is not one of this structure's
// three versions (the structure is then unchanged).
int32_t DsText_ReadList(CDS_List* list, const char* text, bool legacy);
int32_t DsText_ReadGrid(CDS_Grid* grid, const char* text, bool legacy);
// Clears the map first in every case; 0 for a missing text, one shorter
// than 2 characters, or a wrong header.
int32_t DsText_ReadMap(CDS_Map* map, const char* text);

// Shared pieces for the other structures' writers and readers.
// Starts a stream with the current header of `code`.
void DsText_BeginWrite(CStream* stream, int32_t code);
// Finishes a written stream as text (*out never null).
void DsText_EndWrite(CStream* stream, char** out);
// Loads `text` into the stream and reads the header; returns the version
// (1 to 3) when the header is that of `code`, else 0.
int32_t DsText_BeginRead(CStream* stream, const char* text, int32_t code);
// Reads a count from the stream. A negative count reads as 0; a count beyond
// what the remaining bytes could hold (every value takes at least 4 bytes)
// is cut to that number plus a fixed allowance of zero values, so a text cut
// after its count still reads as zeros while a forged count never sizes
// storage wildly.
int32_t DsText_ReadCount(CStream* stream);

// interface settled
