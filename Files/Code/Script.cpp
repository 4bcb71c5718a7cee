/*
 * Keeps the table of a game's scripts and runs them, either through a compiled function or through
 * the interpreter. Script_Load fills the table from the game data, Script_Prepare then binds each
 * entry and runs the global initialisation codes, and Script_Run and the lookups work on the
 * result. Scripts and their names sit in two arrays under one shared count, so an index means the
 * same script in both. A shared "[[Method]]" struct, held as a collector root, is made during
 * preparation and released by Script_Free. Script and name pointers handed out by the lookups end
 * with the table, which Script_Load, Script_Init and Script_Free clear.
 */
#include "Files/Code/Script.h"

#include "Files/Base/Console.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StructText.h"
#include "Files/Code/ZkObjectBase.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

ScriptServices g_ScriptServices = {};

// Both arrays hold g_ScriptCount entries. An entry whose record could not be read is null in each,
// so every walk over them checks for null.
CScript** g_ppScripts = nullptr;
char** g_ppScriptNames = nullptr;
int32_t g_ScriptCount = 0;

// The ids to run, kept apart from the code records built from them: the ids stay until
// Script_SetGlobalInitCodes replaces them, so each Script_Prepare can build and run the codes
// afresh.
int32_t* g_pGlobalInitIds = nullptr;
int32_t g_GlobalInitIdCount = 0;
CCode** g_ppGlobalInitCodes = nullptr;
int32_t g_GlobalInitCodeCount = 0;

ZkObjectBase* g_pMethodPrototype = nullptr;

// Attribute bits of a method struct's "toString": configurable and writable.
constexpr uint32_t kMethodToStringBits = kMemberConfigurable | kMemberWritable;
// Arguments of a compiled script call kept on the machine stack.
constexpr int32_t kScriptInlineArgumentPointers = 16;
constexpr const char* kMethodToStringBare = "function";
constexpr const char* kMethodToStringPrefix = "function ";

// Copies through memcpy because an offset from the file need not be aligned for a 32-bit read. The
// bytes are taken in the machine's own order.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

// A copy of the text at a file offset; null for offset 0, an offset outside
// the file or a text not terminated inside it.
char* CopyFileText(const uint8_t* fileBase, int64_t fileSize, uint32_t offset)
{
    if (offset == 0 || static_cast<int64_t>(offset) >= fileSize)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(fileBase + offset);
    // The terminator has to lie in the bytes left, otherwise the copy below would read past the
    // file. With fileSize 100 and offset 96, only 4 bytes are searched.
    if (std::memchr(text, 0, static_cast<size_t>(fileSize - offset)) == nullptr)
        return nullptr;
    return String_Duplicate(text);
}

// Accepts a function id or a plain index: 100003 and 3 both give 3. Negative values pass through
// unchanged, so callers reject them before or after.
int32_t Script_IndexOfId(int32_t id)
{
    return id >= kFunctionIdScriptBase ? id - kFunctionIdScriptBase : id;
}

const char* StripScriptPrefix(const char* name)
{
    const size_t prefixLength = std::strlen(kScriptNamePrefix);
    return std::strncmp(name, kScriptNamePrefix, prefixLength) == 0 ? name + prefixLength : name;
}

// Frees the scripts, the name copies and both arrays, and is harmless on an empty table. The count
// goes back to 0 along with the pointers, which keeps the lookups from touching freed entries.
void ScriptTable_Free()
{
    for (int32_t i = 0; i < g_ScriptCount; ++i)
    {
        delete g_ppScripts[i];
        ZK_FREE(g_ppScriptNames[i]);
    }
    ZK_FREE(g_ppScripts);
    ZK_FREE(g_ppScriptNames);
    g_ppScripts = nullptr;
    g_ppScriptNames = nullptr;
    g_ScriptCount = 0;
}

void GlobalInitCodes_Free()
{
    for (int32_t i = 0; i < g_GlobalInitCodeCount; ++i)
        delete g_ppGlobalInitCodes[i];
    ZK_FREE(g_ppGlobalInitCodes);
    g_ppGlobalInitCodes = nullptr;
    g_GlobalInitCodeCount = 0;
}

// Builds a struct with no prototype of its own and a "toString" bound to the given handler. It is
// registered as a collector root, so it stays alive without other references until the root is
// removed or released. If the function object cannot be made, the struct is still returned,
// without "toString".
ZkObjectBase* MethodStruct_New(ScriptRefNativeHandler toStringHandler)
{
    RValue holder;
    RValue_NewStruct(&holder);
    auto* method = static_cast<ZkObjectBase*>(holder.ptr);
    method->prototype = nullptr;
    method->className = kMethodPrototypeClassName;
    method->flags |= kObjectFlagExtensible;
    method->getMember = &JS_DefaultGet;
    ZkObjectBase* toString = JS_NewNativeFunction(toStringHandler, 0, false);
    if (toString != nullptr)
        method->SetMemberObject("toString", toString, kMethodToStringBits);
    GC_AddRoot(method);
    return method;
}

// Runs the global initialisation codes, in list order, until the game ends.
void GlobalInitCodes_Run()
{
    // Drops the records of an earlier run first, so preparing twice does not pile them up.
    GlobalInitCodes_Free();
    if (g_GlobalInitIdCount <= 0)
        return;
    g_ppGlobalInitCodes =
        static_cast<CCode**>(ZK_ALLOC_ZEROED(sizeof(CCode*) * static_cast<size_t>(g_GlobalInitIdCount)));
    if (g_ppGlobalInitCodes == nullptr)
        return;
    // All records are built before the first one runs. The count grows with each record, so it
    // covers just the filled slots.
    for (int32_t i = 0; i < g_GlobalInitIdCount; ++i)
        g_ppGlobalInitCodes[g_GlobalInitCodeCount++] = new CCode(g_pGlobalInitIds[i]);
    // The global object is self and other; compiled code treats both as
    // plain objects.
    auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
    for (int32_t i = 0; i < g_GlobalInitCodeCount; ++i)
    {
        // Asked before each code, so one that ends the game stops those after it. If the second of
        // three sets the ending value, the third does not run, yet Script_GlobalInitCount still
        // gives 3.
        if (g_ScriptServices.getPendingRoomChange != nullptr &&
            g_ScriptServices.getPendingRoomChange() == kRoomChangeGameEnding)
            break;
        RValue result = RValue_MakeUndefined();
        CCode_Execute(global, global, g_ppGlobalInitCodes[i], &result);
        // The result of an initialisation code has no reader, so its reference is released at
        // once.
        RValue_DropRef(&result);
    }
}

// Saves the interpreter's argument list and count, restores them on every
// exit.
class ArgumentScope
{
  public:
    ArgumentScope()
    {
        if (Code_Services().getArguments != nullptr)
            Code_Services().getArguments(&m_args, &m_argc);
    }
    // Being a destructor, this also runs when the called script throws, so the interpreter gets
    // the caller's arguments back in that case too.
    ~ArgumentScope()
    {
        if (Code_Services().setArguments != nullptr)
            Code_Services().setArguments(m_args, m_argc);
    }
    ArgumentScope(const ArgumentScope&) = delete;
    ArgumentScope& operator=(const ArgumentScope&) = delete;

    // Installs a list without saving the old one. Call it while an ArgumentScope is alive, or the
    // previous list is lost.
    static void Set(RValue* args, int32_t argc)
    {
        if (Code_Services().setArguments != nullptr)
            Code_Services().setArguments(args, argc);
    }

  private:
    RValue* m_args = nullptr;
    int32_t m_argc = 0;
};

// Compiled functions take an array of pointers to arguments, while callers hold an array of
// values, so a pointer array is built first. It points into `values`, which must outlive the call.
// Up to 16 arguments use the stack array; 17 or more take a heap block.
void Script_CallCompiled(CScript* script, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                         RValue* values)
{
    RValue* inlinePointers[kScriptInlineArgumentPointers];
    RValue** pointers = inlinePointers;
    if (argc > kScriptInlineArgumentPointers)
        pointers = static_cast<RValue**>(ZK_ALLOC(sizeof(RValue*) * static_cast<size_t>(argc)));
    for (int32_t i = 0; i < argc; ++i)
        pointers[i] = &values[i];
    ArgumentScope::Set(values, argc);
    try
    {
        // With no arguments the function gets null instead of an unfilled array.
        CompiledFunction_AsScript(script->compiledEntry->function)(self, other, result, argc,
                                                                   argc > 0 ? pointers : nullptr);
    }
    catch (...)
    {
        if (pointers != inlinePointers)
            ZK_FREE(pointers);
        // The heap block is released first and the exception then goes on to the caller, where the
        // saved argument list is restored during unwinding.
        throw;
    }
    if (pointers != inlinePointers)
        ZK_FREE(pointers);
}

bool Code_HasByteCode(const CCode* code)
{
    const CodeServices& services = Code_Services();
    return code->byteCode != nullptr && services.bufferLength != nullptr && services.bufferLength(code->byteCode) > 0;
}

// What identifies a record's byte code: its first byte, or without that
// service the buffer itself.
const void* ByteCodeData(const CCode* code)
{
    if (Code_Services().bufferData != nullptr)
        return Code_Services().bufferData(code->byteCode);
    return code->byteCode;
}

// The collector let go of the permanent roots: the shared prototype went
// with them.
void MethodPrototype_Forget()
{
    // A stale pointer here would make Script_Prepare skip building a new prototype and Script_Free
    // remove a root that is already gone.
    g_pMethodPrototype = nullptr;
}

} // namespace

// ---- The script record ----------------------------------------------------------

CScript::CScript()
    : code(nullptr), compiledEntry(nullptr), staticStruct(nullptr), codeId(0), codeText(nullptr), name(nullptr),
      reserved(0)
{
}

// The script owns its code record, text and name. The compiled entry and the static struct are
// only referred to and are left alone.
CScript::~CScript()
{
    delete code;
    ZK_FREE(codeText);
    ZK_FREE(name);
}

// Reads two words, so the caller must make sure kScriptRecordSize bytes are there, as Script_Load
// does. A name that cannot be read leaves null and does not fail the load.
bool CScript::LoadFromChunk(const uint8_t* record, const uint8_t* fileBase, int64_t fileSize)
{
    ZK_FREE(name);
    name = CopyFileText(fileBase, fileSize, ReadU32(record));
    const uint32_t id = ReadU32(record + kScriptChunkWordSize);
    codeId = static_cast<int32_t>(id);
    if (!CodeData_HasCode())
    {
        ZK_FREE(codeText);
        // Without code data the second word is treated as a file offset of text, the same word
        // that was stored as codeId above.
        codeText = CopyFileText(fileBase, fileSize, id);
    }
    return true;
}

// Compiled code takes precedence over the code chunk, so a script bound to a compiled entry gets
// no code record here. Script_Run relies on that to choose its path.
bool CScript::Prepare()
{
    if (CompiledCode_IsInstalled())
    {
        compiledEntry = CompiledCode_Get(codeId);
        return true;
    }
    if (CodeData_HasChunk())
    {
        // Preparing again replaces the record, so the old one is deleted first.
        delete code;
        code = new CCode(codeId);
        return true;
    }
    return false;
}

void CScript::Clear()
{
    delete code;
    code = nullptr;
    compiledEntry = nullptr;
    staticStruct = nullptr;
    codeId = 0;
    ZK_FREE(codeText);
    codeText = nullptr;
    reserved = 0;
}

// ---- The table --------------------------------------------------------------------

bool Script_Load(const uint8_t* chunk, int32_t size, const uint8_t* fileBase, int64_t fileSize)
{
    ScriptTable_Free();
    if (chunk == nullptr || size < kScriptChunkWordSize)
        return false;
    const uint32_t count = ReadU32(chunk);
    // Computed in 64 bits so that a huge count cannot wrap around and pass the size check. Three
    // scripts need 4 + 3 * 4 = 16 bytes.
    const int64_t tableEnd = kScriptChunkWordSize + static_cast<int64_t>(count) * kScriptChunkWordSize;
    if (tableEnd > size)
        return false;
    if (count == 0)
        return true;
    g_ppScripts = static_cast<CScript**>(ZK_ALLOC_ZEROED(sizeof(CScript*) * count));
    g_ppScriptNames = static_cast<char**>(ZK_ALLOC_ZEROED(sizeof(char*) * count));
    if (g_ppScripts == nullptr || g_ppScriptNames == nullptr)
    {
        // The count is still 0 here, so this frees whichever array was allocated without visiting
        // entries.
        ScriptTable_Free();
        return false;
    }
    g_ScriptCount = static_cast<int32_t>(count);
    for (int32_t i = 0; i < g_ScriptCount; ++i)
    {
        const uint32_t offset = ReadU32(chunk + kScriptChunkWordSize * (i + 1));
        // A skipped record keeps its slot, because later scripts must keep their index and with it
        // their function id.
        if (offset == 0 || static_cast<int64_t>(offset) + kScriptRecordSize > fileSize)
            continue;
        auto* script = new CScript();
        script->LoadFromChunk(fileBase + offset, fileBase, fileSize);
        g_ppScripts[i] = script;
        // The table holds its own copy of the name, separate from the one the script owns, and
        // each is freed on its own.
        g_ppScriptNames[i] = script->name != nullptr ? String_Duplicate(script->name) : nullptr;
    }
    return true;
}

// Replaces the stored list; null or a count of 0 or less just clears it. Nothing runs until the
// next Script_Prepare.
void Script_SetGlobalInitCodes(const int32_t* codeIds, int32_t count)
{
    ZK_FREE(g_pGlobalInitIds);
    g_pGlobalInitIds = nullptr;
    g_GlobalInitIdCount = 0;
    if (codeIds == nullptr || count <= 0)
        return;
    g_pGlobalInitIds = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * static_cast<size_t>(count)));
    if (g_pGlobalInitIds == nullptr)
        return;
    std::memcpy(g_pGlobalInitIds, codeIds, sizeof(int32_t) * static_cast<size_t>(count));
    g_GlobalInitIdCount = count;
}

// Counts the records built by the last run, not the ids stored, so it is 0 until Script_Prepare
// has reached that step.
int32_t Script_GlobalInitCount()
{
    return g_GlobalInitCodeCount;
}

bool Script_Prepare()
{
    // Made once and kept over repeated calls, since each new struct would add another collector
    // root.
    if (g_pMethodPrototype == nullptr)
        g_pMethodPrototype = MethodStruct_New(&Method_ToString);
    for (int32_t i = 0; i < g_ScriptCount; ++i)
    {
        CScript* script = g_ppScripts[i];
        if (script == nullptr || script->Prepare())
            continue;
        const char* lastError =
            g_ScriptServices.interpreterLastError != nullptr ? g_ScriptServices.interpreterLastError() : nullptr;
        // The first script that cannot be bound ends the preparation: later scripts stay unbound
        // and the global codes do not run.
        RaiseRuntimeError(kScriptCompileErrorText, script->name != nullptr ? script->name : "",
                          lastError != nullptr ? lastError : "");
        return false;
    }
    // The wait comes after binding but before the global codes, so a debugger can be connected by
    // the time the first of them runs.
    if (g_ScriptServices.debuggerWaitRequested != nullptr && g_ScriptServices.debuggerWaitRequested())
    {
        g_pConsole->Output(kScriptWaitDebuggerText);
        if (g_ScriptServices.debuggerWaitForConnection != nullptr)
            g_ScriptServices.debuggerWaitForConnection();
    }
    GlobalInitCodes_Run();
    return true;
}

// Empties a table that is already there, so the table for a new game has to be loaded after this
// call.
void Script_Init()
{
    if (g_ppScripts == nullptr)
        return;
    g_pConsole->Output(kScriptInitText, g_ScriptCount);
    ScriptTable_Free();
}

void Script_Free()
{
    // Logged before the frees below, which set both counts to 0.
    g_pConsole->Output(kScriptFreeText, g_ScriptCount, g_GlobalInitCodeCount);
    ScriptTable_Free();
    GlobalInitCodes_Free();
    if (g_pMethodPrototype != nullptr)
        GC_RemoveRoot(g_pMethodPrototype);
    g_pMethodPrototype = nullptr;
}

// Returns false when the id is negative, names no script or names an unbound one. The number of
// arguments comes from argc, not from the count in the argument record. On the interpreter path
// the values are used up; on the compiled path this function leaves them to the caller.
bool Script_Run(int32_t scriptId, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                const ScriptArguments* arguments)
{
    if (scriptId < 0)
        return false;
    const int32_t index = Script_IndexOfId(scriptId);
    CScript* script = Script_Get(index);
    if (script == nullptr)
        return false;
    RValue* values = arguments != nullptr ? arguments->values : nullptr;
    // A count without values is treated as no arguments: argc 2 with a null record becomes 0.
    if (argc < 0 || (argc > 0 && values == nullptr))
        argc = 0;
    // Must exist before either path installs the new arguments, as it captures the list to be put
    // back on return.
    ArgumentScope saved;
    if (script->code == nullptr)
    {
        // Bound to nothing (never prepared): nothing to call.
        if (script->compiledEntry == nullptr || script->compiledEntry->function == nullptr)
            return false;
        Script_CallCompiled(script, self, other, argc, result, values);
        return true;
    }
    // Nothing is executed in this case, and `result` keeps what the caller put there. It still
    // counts as success.
    if (script->code->compiledEntry != nullptr || !Code_HasByteCode(script->code))
        return true;
    ArgumentScope::Set(values, argc);
    CCode_Execute(self, other, script->code, result);
    // The callee consumes its arguments.
    for (int32_t i = 0; i < argc; ++i)
    {
        RValue_DropRef(&values[i]);
        // Left undefined so that a caller who releases the array afterwards does not drop the same
        // reference twice.
        values[i] = RValue_MakeUndefined();
    }
    return true;
}

CScript* Script_Get(int32_t index)
{
    if (index < 0 || index >= g_ScriptCount)
        return nullptr;
    return g_ppScripts[index];
}

int32_t Script_Count()
{
    return g_ScriptCount;
}

// Takes an id or a plain index. A slot whose record was skipped at load counts as not existing.
bool Script_Exists(int32_t id)
{
    if (id < 0)
        return false;
    return Script_Get(Script_IndexOfId(id)) != nullptr;
}

// Takes an index only, with no mapping from ids, and returns the stored name with its prefix.
const char* Script_GetNameRaw(int32_t index)
{
    if (index < 0 || index >= g_ScriptCount || g_ppScriptNames[index] == nullptr)
        return kScriptUndefinedName;
    return g_ppScriptNames[index];
}

// Takes an id or an index and returns a pointer into the table's copy, just past the prefix if
// there is one. The caller must not free it.
const char* Script_GetName(int32_t id)
{
    if (id < 0)
        return kScriptUndefinedName;
    const int32_t index = Script_IndexOfId(id);
    if (index >= g_ScriptCount || g_ppScriptNames[index] == nullptr)
        return kScriptUndefinedName;
    return StripScriptPrefix(g_ppScriptNames[index]);
}

// Compares the full stored name, prefix included, and returns an index, not an id. The walk starts
// at the end, so among equal names the last one wins.
int32_t Script_FindIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
    {
        if (g_ppScriptNames[i] != nullptr && std::strcmp(g_ppScriptNames[i], name) == 0)
            return i;
    }
    return -1;
}

// Accepts the name with or without its prefix and returns a function id: "jump" finds
// "vls_Script_jump", and at index 5 the answer is 100005. If several entries match, the one with
// the highest index is returned.
int32_t Script_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    char prefixed[kScriptFindNameSize];
    const int length = std::snprintf(prefixed, sizeof(prefixed), "%s%s", kScriptNamePrefix, name);
    // A cut name could name another script.
    if (length < 0 || length >= kScriptFindNameSize)
        return -1;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
    {
        const char* stored = g_ppScriptNames[i];
        if (stored != nullptr && (std::strcmp(stored, prefixed) == 0 || std::strcmp(stored, name) == 0))
            return kFunctionIdScriptBase + i;
    }
    return -1;
}

// Looks at code records, so scripts bound to compiled functions are not found this way;
// Script_FindByFunction covers those.
CScript* Script_FindByCodeIndex(int32_t index)
{
    for (int32_t i = 0; i < g_ScriptCount; ++i)
    {
        CScript* script = g_ppScripts[i];
        if (script != nullptr && script->code != nullptr && script->code->index == index)
            return script;
    }
    return nullptr;
}

CScript* Script_FindByFunction(CompiledFunction function)
{
    if (function == nullptr)
        return nullptr;
    for (int32_t i = 0; i < g_ScriptCount; ++i)
    {
        CScript* script = g_ppScripts[i];
        if (script != nullptr && script->compiledEntry != nullptr && script->compiledEntry->function == function)
            return script;
    }
    return nullptr;
}

// Several scripts can share one piece of byte code. Starting from the named script, this looks for
// the one with the same data whose scriptFlagOrStart is 0, which may be the named script itself.
// The name must be the full stored one, and a script without byte code gives null.
CScript* Script_FindDefiningScript(const char* name)
{
    CScript* named = Script_Get(Script_FindIndex(name));
    if (named == nullptr || named->code == nullptr || named->code->byteCode == nullptr)
        return nullptr;
    const void* shared = ByteCodeData(named->code);
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
    {
        CScript* script = g_ppScripts[i];
        if (script != nullptr && script->code != nullptr && script->code->byteCode != nullptr &&
            ByteCodeData(script->code) == shared && script->code->scriptFlagOrStart == 0)
            return script;
    }
    return nullptr;
}

// ---- "[[Method]]" structs -------------------------------------------------------------

ZkObjectBase* Method_NewPrototype()
{
    // Each call makes a separate struct and adds it as a root of its own; the shared prototype is
    // not touched.
    return MethodStruct_New(&Struct_ToString);
}

ZkObjectBase* Method_SharedPrototype()
{
    return g_pMethodPrototype;
}

void Method_ToString(RValue& result, CInstance* self, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    auto* object = reinterpret_cast<ZkObjectBase*>(self);
    const char* name = nullptr;
    // The cast above is valid to use as a script reference only for this kind, so any other object
    // gets the bare text.
    if (object != nullptr && object->kind == kObjectKindScriptRef)
    {
        auto* ref = static_cast<CScriptRef*>(object);
        CScript* script = ref->script;
        // A reference may carry just a compiled function; the script is then found through the
        // table, which works once Script_Prepare has bound the entries.
        if (script == nullptr && ref->compiledFunction != nullptr)
            script = Script_FindByFunction(CompiledFunction_FromScript(ref->compiledFunction));
        if (script != nullptr && script->name != nullptr)
            name = StripScriptPrefix(script->name);
    }
    if (name == nullptr)
    {
        RValue_SetString(&result, kMethodToStringBare);
        return;
    }
    // For a script stored as "vls_Script_jump" the text is "function jump".
    char* text = String_Concat(kMethodToStringPrefix, name);
    RValue_SetString(&result, text);
    ZK_FREE(text);
}

// ---- Services ------------------------------------------------------------------------------

ScriptServices& Script_Services()
{
    return g_ScriptServices;
}

void Script_InstallServices()
{
    static bool s_releaseAdded = false;
    // The flag takes the call's result, so a successful registration is not repeated, while a
    // failed one is tried again on the next call.
    if (!s_releaseAdded)
        s_releaseAdded = GC_AddGlobalRootsReleaseCallback(&MethodPrototype_Forget);
}
