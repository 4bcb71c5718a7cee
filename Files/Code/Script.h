// The script table: every named script of the game, loaded from the game
// data's script chunk and bound to its code record or compiled function. The
// script with index i has the function id 100000 + i.
#pragma once

#include "Files/Code/CompiledCode.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CCode;
class CInstance;
class ZkObjectBase;

// ---- Limits and texts ------------------------------------------------------

// Prefix of the stored names of scripts.
constexpr const char* kScriptNamePrefix = "vls_Script_";
// Buffer for the prefixed name of Script_FindByName; a longer name finds
// nothing.
constexpr int kScriptFindNameSize = 1024;
// Name given for an index or id that names no script.
constexpr const char* kScriptUndefinedName = "<undefined>";
// Script chunk: the count word, then one offset word per script; a record is
// {name offset, code id}.
constexpr int kScriptChunkWordSize = 4;
constexpr int kScriptRecordSize = 8;
// The pending room change that means the game is ending.
constexpr int32_t kRoomChangeGameEnding = -100;

constexpr const char* kScriptInitText = "Script_Init called with Script_Main_number %d\n";
constexpr const char* kScriptFreeText = "Script_Free called with %d and global %d\n";
constexpr const char* kScriptCompileErrorText = "COMPILATION ERROR in Script: %s\n%s";
constexpr const char* kScriptWaitDebuggerText = "Waiting for debugger to connect...\n";

// ---- The script record ----------------------------------------------------------

struct CScript
{
    CScript();
    // Deletes the script's code record.
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Reads the record at `record` (bounds checked against the file):
    // the name is copied; the code id is kept (code chunk or compiled code),
    // else the text at that offset is copied.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* fileBase, int64_t fileSize);
    // Binds the script: compiled entry, or a new code record. False when the
    // game has neither a code chunk nor compiled code.
    bool Prepare();
    CCode* GetCode() const { return code; }
    // Deletes the code record and clears every field but the name.
    void Clear();

    CCode* code;
    const CompiledCodeEntry* compiledEntry;
    ZkObjectBase* staticStruct;
    int32_t codeId;
    char* codeText; // data with neither code chunk nor compiled code: the text
    char* name;     // engine copy, owned
    int32_t reserved;
};

// ---- The table --------------------------------------------------------------------

// Builds the table from the script chunk; names from an earlier load are
// freed first. Offsets outside the file leave a null entry. Returns false
// only when the chunk cannot hold its own offset table.
bool Script_Load(const uint8_t* chunk, int32_t size, const uint8_t* fileBase, int64_t fileSize);
// Prepares every script and runs the global initialisation code.
bool Script_Prepare();
// The code ids of the global-script chunk, read by Script_Prepare (copied).
void Script_SetGlobalInitCodes(const int32_t* codeIds, int32_t count);
int32_t Script_GlobalInitCount();
void Script_Init();
// Also lets go of the shared method prototype (Script_Prepare makes a new
// one).
void Script_Free();

// (script id, self, other, n, result, argument record or null).
struct ScriptArguments
{
    int32_t count;
    RValue* values;
};
bool Script_Run(int32_t scriptId, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                const ScriptArguments* arguments);

CScript* Script_Get(int32_t index);
int32_t Script_Count();
bool Script_Exists(int32_t id);
const char* Script_GetNameRaw(int32_t index);
const char* Script_GetName(int32_t id);
int32_t Script_FindIndex(const char* name);
int32_t Script_FindByName(const char* name);
CScript* Script_FindByCodeIndex(int32_t index);
CScript* Script_FindByFunction(CompiledFunction function);
CScript* Script_FindDefiningScript(const char* name);

// ---- "[[Method]]" structs -------------------------------------------------------------

// A new "[[Method]]" struct whose "toString" is Struct_ToString.
ZkObjectBase* Method_NewPrototype();
// The shared method prototype (made by Script_Prepare), or null.
ZkObjectBase* Method_SharedPrototype();
// "toString" of the shared prototype: "function", or "function <name>".
void Method_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Services of the game loop and the debugger -----------------------------------------

// Filled by Wire_ScriptServices (Files/Run/Wiring.h).
struct ScriptServices
{
    // Game loop: the pending room change.
    int32_t (*getPendingRoomChange)();
    // Remote debugger: whether the runner waits for one, and the wait.
    bool (*debuggerWaitRequested)();
    void (*debuggerWaitForConnection)();
    // Interpreter: its last error text.
    const char* (*interpreterLastError)();
};

ScriptServices& Script_Services();

// Forgets the shared method prototype when the collector releases the
// permanent roots.
void Script_InstallServices();

// interface settled
