// Code records: one CCode per unit of script code (an event's code, a room's
// or instance's creation code, a script, a function inside a script). A
// record is bound either to an entry of the compiled-code table or to byte
// code from the game data. Every record is on the code list; the code table
// holds the records that rooms and events refer to by index.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct VMBuffer;
struct CompiledCodeEntry;

// ---- Limits and texts ------------------------------------------------------

// Every code record of this system has this kind.
constexpr int32_t kCodeKindDefault = 1;
// The reserved byte of a new record.
constexpr uint8_t kCodeReservedInitial = 1;
// A code id: bits 0 to 30 the index, bit 31 a flag kept in the record.
constexpr uint32_t kCodeIdIndexMask = 0x7FFFFFFFu;
constexpr uint32_t kCodeIdFlagBit = 0x80000000u;
// The id that makes Code_Add append a null entry.
constexpr int32_t kCodeIdNone = -1;
// Words of the interpreter's per-record state.
constexpr int kCodeInterpreterStateWords = 11;
// Argument word of a code entry: low 13 bits the count, top 3 bits flags
// (kept in bits 0 to 2 of the record's flags).
constexpr uint32_t kCodeArgCountMask = 0x1FFFu;
constexpr int kCodeArgFlagsShift = 13;
constexpr uint32_t kCodeArgFlagsMask = 0x7u;
// Compiled units whose names begin with these are script functions.
constexpr const char* kCodeScriptPrefix = "vls_Script";
constexpr const char* kCodeGlobalScriptPrefix = "vls_GlobalScript";
// First byte-code version whose code entries carry locals, arguments, a code
// offset and a start position.
constexpr int32_t kCodeEntryVersionWithOffsets = 15;
// Code entry layout (offsets from the entry).
constexpr int kCodeEntryNameOffset = 0;
constexpr int kCodeEntryLengthOffset = 4;
constexpr int kCodeEntryLocalsOffset = 8;
constexpr int kCodeEntryArgWordOffset = 10;
constexpr int kCodeEntryCodeOffsetOffset = 12;
constexpr int kCodeEntryStartOffset = 16;
constexpr int kCodeEntrySizeWithOffsets = 20;
// Before version 15 an entry is {name, length} and the byte code follows.
constexpr int kCodeEntrySizeOld = 8;
// A line table's first word counts its 4-byte words.
constexpr int kCodeLineTableWordSize = 4;

// ---- The record ------------------------------------------------------------

class CCode
{
  public:
    // Fills a new record for the code id and puts it at the head of the code
    // list.
    explicit CCode(int32_t codeId);
    // Unlinks the record (when still linked) and deletes its byte-code and
    // line buffers.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The record's source text (never null).
    const char* GetText() const;
    // The record's "[[Method]]" struct, made on first call.
    ZkObjectBase* GetStaticStruct();

    CCode* next;
    int32_t kind;
    uint8_t reserved;
    const char* sourceText;
    uint32_t interpreterState[kCodeInterpreterStateWords];
    RValue spare;
    VMBuffer* byteCode;
    VMBuffer* lineInfo;
    const char* text;
    const char* name; // not owned: the compiled entry's or the game data's
    int32_t index;
    const CompiledCodeEntry* compiledEntry;
    uint8_t unlinked;
    int32_t scriptFlagOrStart; // compiled: script flag; byte code: start position
    int32_t locals;
    int32_t arguments;
    uint32_t flags;
    ZkObjectBase* staticStruct;
};

// ---- Code list and code table ------------------------------------------------

CCode* Code_ListHead();
int32_t Code_ListCount();

// Appends a record for the id (a null entry for kCodeIdNone, and for every
// id when the game has neither a code chunk nor compiled code). Returns the
// new index, or 0 when the table cannot grow.
int32_t Code_Add(int32_t codeId);
// The record at the index, or null outside 0 to count - 1.
CCode* Code_GetByIndex(int32_t index);
int32_t Code_TableCount();
int32_t Code_TableCapacity();
// Deletes every record of the table and frees the table.
void Code_FreeTable();

// Runs a record: a compiled entry as a script or event function, otherwise
// byte code in the interpreter. Success in every case; a runtime error leaves
// through the script exception. The three entry points behave alike.
bool CCode_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result);
bool VM_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result);
bool Script_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result);
bool Event_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result);

// The debugging switch that stops every code run; a change prints
// "VM DISABLED\n" or "VM ENABLED\n".
void Code_SetExecutionEnabled(bool enabled);
bool Code_IsExecutionEnabled();

// The flag behind the built-in variable "argument_relative"; a set stores
// (value == 1).
bool Code_GetArgumentRelative();
void Code_SetArgumentRelative(double value);

// ---- The game data's code chunk ------------------------------------------------

// What the loader hands over about the code chunk: the file, the offsets of
// the code entries (little-endian words relative to the file start) and the
// byte-code version. Every offset is checked against the file size.
struct CodeChunkView
{
    const uint8_t* fileBase;
    int64_t fileSize;
    const uint8_t* entryOffsets; // entryCount little-endian 32-bit words
    int32_t entryCount;
    int32_t byteCodeVersion;
};

// Installs (or with null clears) the view; the memory stays the loader's.
// A view whose offset table does not lie inside the file installs nothing.
void CodeData_SetChunk(const CodeChunkView* view);
bool CodeData_HasChunk();
// Number of code entries: the compiled-code table's count when compiled code
// is installed, else the code chunk's count, else 0.
int32_t CodeData_EntryCount();
// Compiled code or a code chunk is present.
bool CodeData_HasCode();

// ---- Services of the interpreter, the debug data and the profiler ---------------

// Filled by Wire_CodeServices (Files/Run/Wiring.h); a null hook means the
// service is not there.
struct CodeServices
{
    // Byte-code buffers: a new buffer over `length` bytes of byte code (or a
    // line table), and its deletion and length.
    VMBuffer* (*newBuffer)(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code);
    void (*deleteBuffer)(VMBuffer* buffer);
    int32_t (*bufferLength)(const VMBuffer* buffer);
    // The first byte of the byte code a buffer runs over (functions of one
    // script share it).
    const uint8_t* (*bufferData)(const VMBuffer* buffer);
    // The interpreter: runs the record's byte code with the given arguments.
    void (*execute)(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args, int32_t argc);
    // Its current argument values and count.
    void (*getArguments)(RValue** args, int32_t* argc);
    void (*setArguments)(RValue* args, int32_t argc);
    // Debug data file: the source text of a code index (null when none) and
    // its line table (null when none): a word count, then that many words of
    // {code position, source offset} pairs, all inside the loaded file.
    const char* (*debugSourceText)(int32_t index);
    const uint8_t* (*debugLineTable)(int32_t index);
    // Profiler: on/off, and a push with the code index and a pop.
    bool (*profilerIsOn)();
    void (*profilerPush)(int32_t codeIndex);
    void (*profilerPop)();
};

CodeServices& Code_Services();

// Text printed when byte code must run and no interpreter is installed.
constexpr const char* kCodeNoInterpreterText = "Byte code of '%s' not run: no interpreter\n";

// interface settled
