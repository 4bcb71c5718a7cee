// Variable names and ids, the built-in variable table, the code-locals table,
// and variable reads and writes by id (on objects, the global object, the
// scope chain and the instances a target number designates).
//
// Id space: 0..499 built-in variable (row of the built-in table; every id up
// to 9999 is looked up there and finds nothing above the rows in use),
// 100000 and up a user variable (100000 + index in the user-variable name
// list). Global variables are numbered separately by their position in the
// global-variable name list; their values are slots of the global object.
#pragma once

#include "Files/Code/RValue.h"
#include "Platform/Hash.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;

// ---- Limits -------------------------------------------------------------------------

constexpr int32_t kBuiltinVariableMaxRows = 500;
// Ids up to this one are looked up in the built-in table.
constexpr int32_t kBuiltinVariableIdLimit = 9999;
constexpr int32_t kUserVariableIdBase = 100000;
// Growth step (and start capacity) of the growable name lists.
constexpr int32_t kVariableNameListStep = 8;
constexpr int32_t kNameMapInitialCapacity = 128;
// Data of this byte-code version and later name user variables through the
// user-variable name list; older data through the loaded list.
constexpr int32_t kByteCodeVersionNameList = 15;

// Scope kind of Variable_FindIdForScope that never names a user variable.
constexpr int32_t kVariableScopeNoUser = 3;

// Target numbers of the target reads and writes.
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetSelf = -1;
// Below this a non-negative target is an object index, from it an instance id.
constexpr int32_t kTargetInstanceIdBase = 100000;

constexpr char kUnknownVariableName[] = "<unknown variable>";
constexpr char kUnknownBuiltinVariableName[] = "<unknown built-in variable>";

// ---- Name map ------------------------------------------------------------------------

// Text -> id. Keys are the engine's own copies (owned by the map's user);
// every lookup compares hash and key.
using NameMap = HashMap<const char*, int32_t, HashStringKey>;

// Inserts name -> value; an equal key keeps its key and gets the new value.
// A new key is stored as the map's own copy (freed by NameMap_Destroy).
void NameMap_Insert(NameMap* map, const char* key, int32_t value);
// A new name map (kNameMapInitialCapacity entries); null when memory runs out.
NameMap* NameMap_Create();
// Frees every key copy, the entries and the record. Null is ignored.
void NameMap_Destroy(NameMap* map);

// ---- Name registries ----------------------------------------------------------------

// Empties both name lists, reserves room for the given counts and makes a new,
// empty user-name map.
void Variable_InitTables(int32_t globalCount, int32_t userCount);
// Frees the name lists, the loaded list and the user-name map (exit, tests).
void Variable_FreeTables();

int32_t Variable_FindGlobal(const char* name);
int32_t Variable_FindUserId(const char* name);
int32_t Variable_FindMemberId(ZkObjectBase* object, const char* name);
int32_t Variable_FindOrAddId(ZkObjectBase* object, const char* name);
int32_t Variable_FindOrAdd(const char* name);
int32_t Variable_Resolve(const char* name);
int32_t Variable_AddLoadedName(const char* name);
int32_t Variable_FindLoadedName(const char* name);
const char* Variable_GetLoadedName(int32_t id);
void Variable_RegisterUserName(const char* name, int32_t id);
int32_t Variable_FindIdForScope(const char* name, int32_t scopeKind);
const char* Variable_GetName(void* ignored1, void* ignored2, int32_t id);
const char* Variable_GetUserName(void* ignored1, void* ignored2, int32_t id);
// The loader's part: appends a copy of name to the global-variable name list
// (-> its global index), and records a compiled reference's name under its
// user id in the loaded and user-variable name lists and the user-name map.
int32_t Variable_AddGlobalName(const char* name);
void Variable_RecordUserName(const char* name, int32_t id);

// Counts of the name lists (the loader and tests).
int32_t Variable_GlobalCount();
int32_t Variable_UserCount();
int32_t Variable_LoadedCount();
// The user-name map (tests: capacity and growth).
const NameMap* Variable_UserNameMap();

// Byte-code version flag of the loaded game data: true for version 15 and
// later. The loader sets it from the header.
void Variable_SetByteCodeVersionFlag(bool version15OrLater);
bool Variable_ByteCodeVersionFlag();

// Globals' flag list: bytes kept beside the global variables; saved and
// loaded with them and freed with the built-in variable table.
struct GlobalFlagList
{
    uint8_t* bytes; // engine allocator; null when empty
    int32_t length;
};
extern GlobalFlagList g_GlobalFlags;
// Frees the list's bytes; length 0.
void GlobalFlags_Free();
// Reallocates the list to `length` bytes (new bytes 0); 0 frees it. False
// when memory runs out (the list is then unchanged).
bool GlobalFlags_Resize(int32_t length);

// ---- Code-locals table and operand sizes ---------------------------------------------

struct CodeLocalsEntry
{
    char* codeName;    // or null
    int32_t count;     // local names
    char** localNames; // count texts, each may be null
};
extern CodeLocalsEntry* g_pCodeLocals;
extern int32_t g_CodeLocalsCount;

// Builds the code-locals table from the locals data at `table`; names are
// offsets into `base` (the game-data image), 0 for none. `tableSize` bounds
// the reads of the table; an entry running past it ends the table there.
void Code_LoadLocalsTable(const uint8_t* table, size_t tableSize, const uint8_t* base, size_t baseSize);
// Frees the code-locals table.
void Code_FreeLocalsTable();
// Byte size of an operand of the type code's low 4 bits.
int32_t Code_TypeSize(int32_t typeCode);

// ---- Built-in variable table ----------------------------------------------------------

// Getter and setter of a built-in variable: (instance, array index, value).
using BuiltinVariableGetter = bool (*)(CInstance* instance, int32_t index, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* instance, int32_t index, RValue* value);

struct BuiltinVariableRecord
{
    char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    uint8_t canSet;
};

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int32_t BuiltinVariable_Find(const char* name);
const char* BuiltinVariable_GetName(int32_t index);
// Row of an index in use, or null.
const BuiltinVariableRecord* BuiltinVariable_Row(int32_t index);
int32_t BuiltinVariable_Count();
// Replaces the accessors of a row in use (can-set follows the setter); an
// index outside the rows in use is ignored.
void BuiltinVariable_SetAccessors(int32_t index, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// Rows registered before the first built-in that is not an instance's.
void BuiltinVariable_SetInstanceCount(int32_t count);
int32_t BuiltinVariable_InstanceCount();
void Variable_GetBuiltin(CInstance* instance, int32_t id, int32_t index, RValue* out);
void Variable_SetBuiltin(CInstance* instance, int32_t id, int32_t index, RValue* value);
void BuiltinVariable_FreeAll();

// ---- Variable access ---------------------------------------------------------------------

// The head of the scope chain (the loader sets it to the global object).
extern ZkObjectBase* g_pScopeChainHead;
// The object whose slot an access reads or writes; null between accesses.
extern ZkObjectBase* g_pCurrentSlotOwner;
// Set by the target reads when the target designates no instance.
extern bool g_VariableNoInstance;

// Every `out` below holds a valid value on entry; its old content is
// released. A read that fails without a report leaves it unset.
// The object's own cell of `id`: its slot, else its member-map cell; null
// when it has neither (the prototype is not searched).
RValue* Variable_FindCell(ZkObjectBase* object, int32_t id);
bool Variable_GetValue(ZkObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow);
bool Variable_SetValue(ZkObjectBase* object, int32_t id, int32_t index, RValue* value);
// The global object's slot of a global: `slot` itself below 100000 (compiled
// code); for a user variable id (byte code) its place in the user-variable
// list when the global object has a dense slot array, else the id.
void Variable_SetGlobal(int32_t slot, int32_t index, RValue* value);
void Variable_GetGlobalOrFunction(int32_t slot, int32_t index, RValue* out, bool create, bool grow);
bool Variable_GetFromScopeChain(int32_t id, int32_t index, RValue* out);
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool create, bool grow);
bool Variable_GetFromInstanceTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool create, bool grow);
bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t index, RValue* out, bool create, bool grow);
bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t index, RValue* out, bool create, bool grow);
void Variable_GetFromValueQuiet(const RValue* target, int32_t id, int32_t index, RValue* out);
bool Variable_SetOnTargets(int32_t target, int32_t id, int32_t index, RValue* value);
void Variable_SetOnTargetsDirect(int32_t target, int32_t id, int32_t index, RValue* value);
void Variable_SetOnValue(const RValue* target, int32_t id, int32_t index, RValue* value);
void Variable_SetOnValueChecked(const RValue* target, int32_t id, int32_t index, RValue* value);
CInstance* Target_FindInstance(int32_t target);
const char* Variable_TargetTypeName(const RValue* target);

// ---- Services of neighbouring subsystems ------------------------------------------------------

// Visitor of an instance walk; returning false stops the walk.
using InstanceVisitor = bool (*)(CInstance* instance, void* context);

// The game loop's instance lists and object records, filled by
// Wire_VariableTargetServices (Files/Run/Wiring.h). Every entry may be null:
// a null walk visits nothing, a null query answers "no such object".
struct VariableTargetServices
{
    // The current room's instance list, in order.
    void (*forEachRoomInstance)(InstanceVisitor visit, void* context);
    // The object's instance list (its descendants' instances included).
    void (*forEachObjectInstance)(int32_t objectIndex, InstanceVisitor visit, void* context);
    // The two run-time lists of instances whose activation changes this step.
    void (*forEachActivationInstance)(InstanceVisitor visit, void* context);
    // The object's name, or null when no such object exists.
    const char* (*objectName)(int32_t objectIndex);
    // True when `objectIndex` is `ancestorIndex` or descends from it.
    bool (*objectDescendsFrom)(int32_t objectIndex, int32_t ancestorIndex);
};

// What the accesses need from the interpreter, filled by
// Wire_VariableInterpreterServices (Files/Run/Wiring.h). Null entries: no
// current frame statics, no running self, no target resolution.
struct VariableInterpreterServices
{
    // The statics struct ("[[Method]]") of the code the current frame runs.
    ZkObjectBase* (*currentCodeStatics)();
    // The running self, or null.
    CInstance* (*runningSelf)();
    // The object a target value designates, or null.
    ZkObjectBase* (*resolveTarget)(const RValue* target);
    // The interpreter's target read for a numeric target.
    bool (*readTarget)(int32_t target, int32_t id, int32_t index, RValue* out);
};

// Each setter copies the table; null restores "nothing available".
void Variable_SetTargetServices(const VariableTargetServices* services);
void Variable_SetInterpreterServices(const VariableInterpreterServices* services);
const VariableInterpreterServices& Variable_InterpreterServices();
const VariableTargetServices& Variable_TargetServices();

// What the object model (VariableNameServices) reaches here: the variable
// registry's lookups by name and id with no code context.
int32_t VariableNames_FindMemberId(const char* name);
int32_t VariableNames_FindOrAddId(const char* name);
const char* VariableNames_GetName(int32_t id);

// interface settled
