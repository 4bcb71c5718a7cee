/*
 * Builds code records, keeps them on a linked list and in an index table, and runs them. A record
 * binds itself once, in its constructor, so compiled code or the chunk view must be installed
 * before records are made; compiled code wins when both are present. CCode_Execute then calls the
 * compiled function directly or passes the byte code to the interpreter. Buffers, debug data,
 * profiling and interpretation are reached through g_CodeServices, and a hook missing while a
 * record is built leaves that record without the matching part.
 */
#include "Files/Code/CodeRecord.h"

#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// All hooks start null, so each use here tests its hook before the call.
CodeServices g_CodeServices = {};

// Newest record first, chained through CCode::next. The list only links records; Code_FreeTable
// deletes by the table, so a record made outside the table stays linked until its own destructor
// runs.
CCode* g_pCodeListHead = nullptr;
int32_t g_CodeListCount = 0;

// The table owns its records, and an entry may be null.
CCode** g_pCodeTable = nullptr;
int32_t g_CodeTableCount = 0;
int32_t g_CodeTableCapacity = 0;

// A copy of the view, not of the file: record names point into the file's memory, which must
// therefore outlive the records.
CodeChunkView g_CodeChunk = {};
bool g_HasCodeChunk = false;

bool g_CodeExecutionEnabled = true;
bool g_ArgumentRelative = false;

const char kEmptyText[] = "";

bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The game data is untrusted: every read is checked against the file.
bool FileRangeValid(int64_t offset, int64_t length)
{
    // Comparing with the remaining size avoids adding offset and length, which could overflow. In
    // a 100-byte file, offset 96 with length 4 passes (4 <= 4) and length 5 is refused.
    return offset >= 0 && length >= 0 && offset <= g_CodeChunk.fileSize && length <= g_CodeChunk.fileSize - offset;
}

uint32_t ReadU32(const uint8_t* at)
{
    // Copying the bytes lets the word sit at any address; file offsets need not be multiples of
    // four.
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

uint16_t ReadU16(const uint8_t* at)
{
    uint16_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

// A text at a file offset, or null when the offset is 0, outside the file or
// the text is not terminated inside it.
const char* FileText(uint32_t offset)
{
    if (offset == 0 || !FileRangeValid(offset, 1))
        return nullptr;
    const uint8_t* text = g_CodeChunk.fileBase + offset;
    if (std::memchr(text, 0, static_cast<size_t>(g_CodeChunk.fileSize - offset)) == nullptr)
        return nullptr;
    // Points into the loaded file, so the caller must not free it.
    return reinterpret_cast<const char*>(text);
}

void CodeList_Link(CCode* code)
{
    code->next = g_pCodeListHead;
    g_pCodeListHead = code;
    code->unlinked = 0;
    ++g_CodeListCount;
}

void CodeList_Unlink(CCode* code)
{
    // Walking the links rather than the records lets the head and a middle record be removed by
    // the same assignment.
    for (CCode** link = &g_pCodeListHead; *link != nullptr; link = &(*link)->next)
    {
        if (*link == code)
        {
            *link = code->next;
            --g_CodeListCount;
            break;
        }
    }
    code->next = nullptr;
    code->unlinked = 1;
}

void Code_BindCompiled(CCode* code)
{
    code->compiledEntry = CompiledCode_Get(code->index);
    // Without an entry the record has neither function nor byte code, and running it does nothing.
    if (code->compiledEntry == nullptr)
        return;
    code->name = code->compiledEntry->name;
    // This flag picks the call signature in CCode_Execute: 1 for a script with result and
    // arguments, 0 for an event with only self and other.
    code->scriptFlagOrStart =
        (StartsWith(code->name, kCodeScriptPrefix) || StartsWith(code->name, kCodeGlobalScriptPrefix)) ? 1 : 0;
}

void Code_BindLineTable(CCode* code)
{
    if (g_CodeServices.debugLineTable == nullptr || g_CodeServices.newBuffer == nullptr)
        return;
    const uint8_t* table = g_CodeServices.debugLineTable(code->index);
    if (table == nullptr)
        return;
    // The product is taken in 64 bits because a 32-bit word count times 4 can exceed 32 bits. A
    // count of 6 gives 24 bytes, which is three pairs.
    int64_t length = static_cast<int64_t>(ReadU32(table)) * kCodeLineTableWordSize;
    if (length > INT32_MAX)
        return;
    // The buffer holds the pairs that follow the count word.
    code->lineInfo = g_CodeServices.newBuffer(static_cast<int32_t>(length), 0, 0, table + kCodeLineTableWordSize);
}

// Reads code entry `index` of the chunk; a damaged entry leaves the record
// without byte code.
void Code_BindByteCode(CCode* code, uint32_t codeId)
{
    const int64_t tableAt = code->index * static_cast<int64_t>(sizeof(uint32_t));
    // Needs no range check here: the constructor keeps the index below entryCount, and
    // CodeData_SetChunk has checked that the whole table lies in the file.
    const uint32_t entryOffset = ReadU32(g_CodeChunk.entryOffsets + tableAt);
    const bool withOffsets = g_CodeChunk.byteCodeVersion >= kCodeEntryVersionWithOffsets;
    const int entrySize = withOffsets ? kCodeEntrySizeWithOffsets : kCodeEntrySizeOld;
    if (!FileRangeValid(entryOffset, entrySize))
        return;
    const uint8_t* entry = g_CodeChunk.fileBase + entryOffset;
    code->name = FileText(ReadU32(entry + kCodeEntryNameOffset));
    const uint32_t length = ReadU32(entry + kCodeEntryLengthOffset);
    uint32_t argumentWord = 0;
    // Start of the byte code in the old layout, directly after the 8-byte entry; the newer layout
    // replaces it below.
    int64_t codeAt = static_cast<int64_t>(entryOffset) + kCodeEntrySizeOld;
    code->flags = codeId & kCodeIdFlagBit;
    if (withOffsets)
    {
        code->locals = ReadU16(entry + kCodeEntryLocalsOffset);
        // One word carries two values: 0x6002 gives 2 arguments (low 13 bits) and flags 3 (top 3
        // bits), which join bit 31 of the code id in the flags.
        argumentWord = ReadU16(entry + kCodeEntryArgWordOffset);
        code->arguments = static_cast<int32_t>(argumentWord & kCodeArgCountMask);
        code->flags |= (argumentWord >> kCodeArgFlagsShift) & kCodeArgFlagsMask;
        const auto relative = static_cast<int32_t>(ReadU32(entry + kCodeEntryCodeOffsetOffset));
        // The offset is signed and counts from its own field, not from the entry's start. For an
        // entry at 1000, a stored -212 gives 1000 + 12 - 212 = 800.
        codeAt = static_cast<int64_t>(entryOffset) + kCodeEntryCodeOffsetOffset + relative;
        code->scriptFlagOrStart = static_cast<int32_t>(ReadU32(entry + kCodeEntryStartOffset));
    }
    if (g_CodeServices.debugSourceText != nullptr)
    {
        const char* source = g_CodeServices.debugSourceText(code->index);
        if (source != nullptr)
            code->sourceText = source;
    }
    // The length is compared while still unsigned, before it is narrowed, and a negative code
    // position fails the range check. In either case byteCode stays null.
    if (length <= INT32_MAX && FileRangeValid(codeAt, length) && g_CodeServices.newBuffer != nullptr)
        code->byteCode = g_CodeServices.newBuffer(static_cast<int32_t>(length), code->locals,
                                                  static_cast<int32_t>(argumentWord), g_CodeChunk.fileBase + codeAt);
    Code_BindLineTable(code);
}

// Restores the profiler's stack on every exit of a byte-code run.
struct ProfilerScope
{
    // The decision is taken once and kept in `active`, so a profiler switched on or off during the
    // run cannot unbalance push and pop.
    explicit ProfilerScope(int32_t codeIndex)
        : active(g_CodeServices.profilerIsOn != nullptr && g_CodeServices.profilerIsOn() &&
                 g_CodeServices.profilerPush != nullptr)
    {
        if (active)
            g_CodeServices.profilerPush(codeIndex);
    }
    ~ProfilerScope()
    {
        if (active && g_CodeServices.profilerPop != nullptr)
            g_CodeServices.profilerPop();
    }
    // A copy would pop the same profile entry twice.
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
    bool active;
};

void Code_RunByteCode(CInstance* self, CInstance* other, CCode* code, RValue* result)
{
    // Absent or empty byte code is a normal case and ends the run without a message.
    if (code->byteCode == nullptr || g_CodeServices.bufferLength == nullptr ||
        g_CodeServices.bufferLength(code->byteCode) <= 0)
        return;
    if (g_CodeServices.execute == nullptr)
    {
        g_pConsole->Output(kCodeNoInterpreterText, code->name != nullptr ? code->name : "");
        return;
    }
    // The run takes over the interpreter's current arguments; without the hook it gets none.
    RValue* args = nullptr;
    int32_t argc = 0;
    if (g_CodeServices.getArguments != nullptr)
        g_CodeServices.getArguments(&args, &argc);
    ProfilerScope profile(code->index);
    g_CodeServices.execute(self, other, code, result, args, argc);
}

bool CodeTable_Grow()
{
    // Grows to 3/2, rounded up: 5 becomes 8, 10 becomes 15. Zero stays zero, so the first
    // allocation takes the number of code entries instead.
    int32_t capacity = (g_CodeTableCapacity * 3 + 1) / 2;
    if (capacity == 0)
        capacity = CodeData_EntryCount();
    if (capacity <= g_CodeTableCapacity)
        return false;
    // The result goes to a local first, so a failed reallocation leaves the old table and its
    // capacity in use.
    auto* table = static_cast<CCode**>(ZK_REALLOC(g_pCodeTable, sizeof(CCode*) * static_cast<size_t>(capacity)));
    if (table == nullptr)
        return false;
    g_pCodeTable = table;
    g_CodeTableCapacity = capacity;
    return true;
}

} // namespace

// ---- The record ------------------------------------------------------------

CCode::CCode(int32_t codeId)
    : next(nullptr), kind(kCodeKindDefault), reserved(kCodeReservedInitial), sourceText(kEmptyText), interpreterState{},
      spare(RValue_MakeKind(kRValueUnset)), byteCode(nullptr), lineInfo(nullptr), text(kEmptyText), name(nullptr),
      index(static_cast<int32_t>(static_cast<uint32_t>(codeId) & kCodeIdIndexMask)), compiledEntry(nullptr),
      unlinked(1), scriptFlagOrStart(0), locals(0), arguments(0), flags(static_cast<uint32_t>(codeId) & kCodeIdFlagBit),
      staticStruct(nullptr)
{
    // An index beyond the chunk binds nothing, yet the record is still linked below.
    if (CompiledCode_IsInstalled())
        Code_BindCompiled(this);
    else if (g_HasCodeChunk && index < g_CodeChunk.entryCount)
        Code_BindByteCode(this, static_cast<uint32_t>(codeId));
    // Must follow the binding, which may have replaced the empty source text with the debug
    // data's.
    text = sourceText;
    CodeList_Link(this);
}

CCode::~CCode()
{
    if (unlinked == 0)
        CodeList_Unlink(this);
    if (g_CodeServices.deleteBuffer != nullptr)
    {
        if (byteCode != nullptr)
            g_CodeServices.deleteBuffer(byteCode);
        if (lineInfo != nullptr)
            g_CodeServices.deleteBuffer(lineInfo);
    }
    byteCode = nullptr;
    lineInfo = nullptr;
}

const char* CCode::GetText() const
{
    return sourceText != nullptr ? sourceText : kEmptyText;
}

ZkObjectBase* CCode::GetStaticStruct()
{
    if (staticStruct == nullptr)
        staticStruct = Method_NewPrototype();
    return staticStruct;
}

// ---- Code list and code table ------------------------------------------------

CCode* Code_ListHead()
{
    return g_pCodeListHead;
}

int32_t Code_ListCount()
{
    return g_CodeListCount;
}

int32_t Code_Add(int32_t codeId)
{
    if (g_CodeTableCount >= g_CodeTableCapacity && !CodeTable_Grow())
        return 0;
    CCode* code = nullptr;
    // A null entry still takes up an index, so the records after it keep their positions.
    if (codeId != kCodeIdNone && CodeData_HasCode())
        code = new CCode(codeId);
    g_pCodeTable[g_CodeTableCount] = code;
    return g_CodeTableCount++;
}

CCode* Code_GetByIndex(int32_t index)
{
    // Null can also come back for an index in range, when the entry itself is null.
    if (index < 0 || index >= g_CodeTableCount)
        return nullptr;
    return g_pCodeTable[index];
}

int32_t Code_TableCount()
{
    return g_CodeTableCount;
}

int32_t Code_TableCapacity()
{
    return g_CodeTableCapacity;
}

void Code_FreeTable()
{
    // Each destructor also takes its record off the code list; deleting a null entry does nothing.
    for (int32_t i = 0; i < g_CodeTableCount; ++i)
        delete g_pCodeTable[i];
    ZK_FREE(g_pCodeTable);
    g_pCodeTable = nullptr;
    g_CodeTableCount = 0;
    g_CodeTableCapacity = 0;
}

// ---- Running a record ---------------------------------------------------------

bool CCode_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result)
{
    // A disabled switch or a null record counts as success and leaves both `result` and the
    // raised-error mark untouched.
    if (!g_CodeExecutionEnabled || code == nullptr)
        return true;
    Error_SetRaised(false);
    if (code->compiledEntry != nullptr)
    {
        CompiledFunction function = code->compiledEntry->function;
        if (function == nullptr)
            return true;
        // A script run from here gets no arguments; an event function has no result parameter, so
        // `result` keeps its old content.
        if (code->scriptFlagOrStart != 0)
            CompiledFunction_AsScript(function)(self, other, result, 0, nullptr);
        else
            CompiledFunction_AsEvent(function)(self, other);
        return true;
    }
    Code_RunByteCode(self, other, code, result);
    return true;
}

bool VM_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result)
{
    return CCode_Execute(self, other, code, result);
}

bool Script_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result)
{
    return CCode_Execute(self, other, code, result);
}

bool Event_ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue* result)
{
    return CCode_Execute(self, other, code, result);
}

void Code_SetExecutionEnabled(bool enabled)
{
    if (enabled == g_CodeExecutionEnabled)
        return;
    g_CodeExecutionEnabled = enabled;
    g_pConsole->Output(enabled ? "VM ENABLED\n" : "VM DISABLED\n");
}

bool Code_IsExecutionEnabled()
{
    return g_CodeExecutionEnabled;
}

bool Code_GetArgumentRelative()
{
    return g_ArgumentRelative;
}

void Code_SetArgumentRelative(double value)
{
    // Exact comparison: 1.0 sets the flag, while 0.5 or 2 clears it.
    g_ArgumentRelative = value == 1.0;
}

// ---- The game data's code chunk ------------------------------------------------

void CodeData_SetChunk(const CodeChunkView* view)
{
    // Cleared before the checks, so a refused view leaves no chunk installed rather than the
    // previous one.
    g_HasCodeChunk = false;
    g_CodeChunk = CodeChunkView{};
    if (view == nullptr || view->fileBase == nullptr || view->entryOffsets == nullptr || view->entryCount <= 0)
        return;
    // The offset table itself must lie inside the file.
    const int64_t tableAt = view->entryOffsets - view->fileBase;
    const int64_t tableBytes = static_cast<int64_t>(view->entryCount) * static_cast<int64_t>(sizeof(uint32_t));
    // With 10 entries the table needs 40 bytes: in a 100-byte file it may start at 60, but not at
    // 61.
    if (tableAt < 0 || tableAt > view->fileSize || tableBytes > view->fileSize - tableAt)
        return;
    g_CodeChunk = *view;
    g_HasCodeChunk = true;
}

bool CodeData_HasChunk()
{
    return g_HasCodeChunk;
}

int32_t CodeData_EntryCount()
{
    // Follows the constructor's preference for compiled code, so the count belongs to the source
    // that records bind to.
    if (CompiledCode_IsInstalled())
        return CompiledCode_Count();
    return g_HasCodeChunk ? g_CodeChunk.entryCount : 0;
}

bool CodeData_HasCode()
{
    return CompiledCode_IsInstalled() || g_HasCodeChunk;
}

CodeServices& Code_Services()
{
    return g_CodeServices;
}
