/*
 * Keeps the map from effect names to types and builds effect instances from it. Types enter the
 * map from the game data chunk, from a "<name>_info" global, or from the name alone when a lookup
 * finds nothing else. EffectsManager_CreateInstance looks the type up, makes a FilterHost or a
 * script struct for it, wraps that in an EffectInstance and applies the defaults. The map and the
 * dummy instance live in g_EffectsManager; scripts and struct built-ins run with the dummy
 * instance as self, so EffectsManager_Init should come before them.
 */
#include "Files/Shader/EffectsManager.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/EffectInstance.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManagerInternal.h"
#include "Files/Shader/FilterHost.h"
#include "Files/Shader/Shader.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Static storage starts this with no map, no dummy instance and a frame counter of 0; the map is
// made by EffectsManager_TypeMap when first needed.
EffectsManager g_EffectsManager;

namespace
{
constexpr uint32_t kWord = 4;
constexpr uint32_t kChunkCount = 4;   // +0 is not read
// Offset slots follow the count, one word each: the slot of entry 2 is at 8 + 4 x 2 = 16. Each
// slot leads to an 8-byte entry holding two string offsets.
constexpr uint32_t kChunkEntries = 8; // the entry offsets
constexpr uint32_t kEntryName = 0;
constexpr uint32_t kEntryJson = 4;
constexpr uint32_t kEntrySize = 8;
constexpr const char* kInfoSuffix = "_info";
constexpr const char* kInfoFound = "Info string found for filter/effect \"%s\":\n%s\n";
constexpr const char* kNewObjectBuiltin = "@@NewVLSObject@@";
constexpr const char* kDisposeMember = "@@Dispose@@";
constexpr const char* kCleanupMember = "cleanup";
constexpr const char* kStructExistsBuiltin = "variable_struct_exists";
constexpr const char* kStructGetBuiltin = "variable_struct_get";

// Calls the named built-in with (struct, name) and the dummy instance as
// self; false when the built-in is not registered.
bool CallStructBuiltin(const char* builtin, RValue* out, const RValue* structValue, const char* name)
{
    int32_t id = -1;
    if (!Function_FindByName(builtin, &id))
        return false;
    HeldValue nameValue;
    RValue_InitString(&nameValue.value, name);
    // The built-in takes non-const arguments, so it gets a copy of the value. The copy is not
    // dropped here; the caller's value keeps the struct alive during the call.
    RValue structCopy = *structValue;
    RValue* arguments[] = {&structCopy, &nameValue.value};
    CInstance* self = EffectsManager_DummyInstance();
    Code_CallBuiltin(self, self, out, 2, id, arguments);
    return true;
}

// The key is the copy EnterType made, held by the map as const, so the cast only undoes that in
// order to free it.
void DeleteEntry(const char** key, EffectTypeMap::Entry* entry)
{
    ZK_FREE(const_cast<char*>(*key));
    EffectType_Free(entry->value);
}

// Enters the type under its own copy of the name; a replaced entry is freed
// through the delete callback. Null (and the type freed) when memory ran out.
EffectType* EnterType(const char* name, EffectType* type)
{
    EffectTypeMap* map = EffectsManager_TypeMap();
    char* key = MemoryManager_CopyText(name);
    // Ownership of key and type passes to the map only when the insert succeeds. On failure both
    // are freed here, so callers must not touch the type after a null result.
    if (map == nullptr || !map->Insert(key, type))
    {
        ZK_FREE(key);
        EffectType_Free(type);
        return nullptr;
    }
    return type;
}

// All fields zero is the state EffectType_ParseJSON expects, and it also means kind none.
EffectType* NewEmptyType()
{
    return static_cast<EffectType*>(ZK_ALLOC_ZEROED(sizeof(EffectType)));
}

// The text of the global "<name>_info" when that variable holds a value.
const char* InfoText(const char* name, RValue* held)
{
    // For "_effect_rain" this looks up the global "_effect_rain_info".
    char* variable = EffectText_Join(name, kInfoSuffix);
    const int32_t id = Variable_FindUserId(variable);
    ZK_FREE(variable);
    if (id < 0 || g_pGlobalObject == nullptr)
        return nullptr;
    RValue* cell = g_pGlobalObject->FindMember(id);
    if (cell == nullptr)
        return nullptr;
    const uint32_t kind = RValue_Kind(cell);
    if (kind == kRValueUnset || kind == kRValueUndefined)
        return nullptr;
    // This text belongs to the global's own value, so it is usable only while that value stays
    // unchanged. `held` is not used on this path.
    if (kind == kRValueString)
        return RValue_StringText(cell);
    int position = 0;
    int capacity = 0;
    char* text = nullptr;
    RValue_ToText(&position, &text, &capacity, cell);
    // The converted text moves into `held` so that it outlives the temporary buffer; the returned
    // pointer is good as long as `held` is.
    RValue_InitString(held, text);
    ZK_FREE(text);
    return RValue_StringText(held);
}

// Attached by NewScriptEffect to the structs it makes, so that disposing of one runs the script's
// own "cleanup" method on it.
void DisposeScriptEffect(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    result = RValue_MakeUndefined();
    if (self != nullptr)
        Object_CallMethodByName(reinterpret_cast<ZkObjectBase*>(self), kCleanupMember, 0, nullptr);
}

// A new struct built by the constructor script, with the dummy instance as
// self; null when the script or the "new" operation is missing.
ZkObjectBase* NewScriptEffect(const char* scriptName)
{
    // Ids below kFunctionIdScriptBase do not name scripts, so this test covers a failed lookup and
    // a name that belongs to something else.
    const int32_t scriptId = Script_FindByName(scriptName);
    int32_t builtin = -1;
    if (scriptId < kFunctionIdScriptBase || !Function_FindByName(kNewObjectBuiltin, &builtin))
        return nullptr;
    CInstance* self = EffectsManager_DummyInstance();
    RValue argument = RValue_MakeReal(static_cast<double>(scriptId));
    RValue* arguments[] = {&argument};
    RValue made = RValue_MakeUndefined();
    Code_CallBuiltin(self, self, &made, 1, builtin, arguments);
    // The "new" operation may hand back something other than an object; whatever it holds is
    // dropped before giving up.
    if (RValue_Kind(&made) != kRValueObject || made.ptr == nullptr)
    {
        RValue_DropRef(&made);
        return nullptr;
    }
    ZkObjectBase* created = static_cast<ZkObjectBase*>(made.ptr);
    // Creating the native function and storing the member may allocate, so the new struct is
    // rooted meanwhile. The root ends with this function, and the caller has to root the result
    // itself.
    GCRootScope root(created);
    ZkObjectBase* dispose = JS_NewNativeFunction(&DisposeScriptEffect, 0, false);
    if (dispose != nullptr)
        created->SetMemberObject(kDisposeMember, dispose, 0);
    RValue_DropRef(&made);
    return created;
}

ZkObjectBase* NewImplementation(EffectType* type)
{
    if (type->kind == kEffectKindScript)
        return NewScriptEffect(type->implementationName);
    // Kind none ends here, which is how a type with a failed or unknown description makes no
    // instance.
    if (type->kind != kEffectKindFilter || type->implementationName == nullptr)
        return nullptr;
    const int32_t shader = Shader_FindByName(type->implementationName);
    if (shader < 0)
        return nullptr;
    return new FilterHost(Shader_Get(shader), type);
}

bool LoadEntry(GameDataReader* reader, uint32_t entry)
{
    // Offset 0 marks no entry. The full 8 bytes are checked first, so the two unsigned reads below
    // stay inside the image.
    if (entry == 0 || !GameDataReader_CheckAt(reader, entry, kEntrySize))
    {
        GameDataReader_Fail(reader, "effect entry outside the image");
        return false;
    }
    const char* name = GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kEntryName));
    const char* json = GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kEntryJson));
    // A failed string read has already been recorded in the reader, so this returns without
    // reporting a second reason.
    if (reader->failed)
        return false;
    if (name == nullptr || json == nullptr)
    {
        GameDataReader_Fail(reader, "effect entry without a name or description");
        return false;
    }
    EffectsManager_AddType(name, json);
    return true;
}
} // namespace

void EffectsManager_SetSingleLayer(ZkObjectBase* implementation, int32_t singleLayer)
{
    if (implementation == nullptr)
        return;
    // EffectsManager_CreateInstance sets 0 as the starting value; binding a described layer
    // overwrites it with that layer's own setting.
    const RValue value = RValue_MakeInt32(singleLayer);
    implementation->SetMemberValue(kEffectSingleLayerMember, &value, 0);
}

EffectTypeMap* EffectsManager_TypeMap()
{
    if (g_EffectsManager.types == nullptr)
    {
        g_EffectsManager.types = EffectTypeMap::Create(kEffectTypeMapInitialSize);
        if (g_EffectsManager.types != nullptr)
            g_EffectsManager.types->deleteCallback = &DeleteEntry;
    }
    return g_EffectsManager.types;
}

bool EffectsManager_LoadChunk(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, kChunkCount);
    // The count comes from the data, so the whole offset table is checked against it before the
    // loop reads any slot.
    if (reader.failed || !GameDataReader_CheckCount(&reader, kChunkEntries, count, kWord))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!LoadEntry(&reader, GameDataReader_U32(&reader, kChunkEntries + kWord * i)))
            return false;
    }
    return true;
}

void EffectsManager_AddType(const char* name, const char* json)
{
    if (name == nullptr)
        return;
    // Entered before parsing: a description that fails to parse leaves an
    // empty type (kind 0) that makes no instance.
    EffectType* type = EnterType(name, NewEmptyType());
    if (type != nullptr)
        EffectType_ParseJSON(type, json);
}

EffectType* EffectsManager_FindType(const char* name)
{
    if (name == nullptr || g_EffectsManager.types == nullptr)
        return nullptr;
    // The map keeps ownership. The pointer is good until the same name is entered again or the
    // types are freed.
    EffectTypeMap::Entry* entry = g_EffectsManager.types->Find(name);
    return entry != nullptr ? entry->value : nullptr;
}

EffectType* EffectsManager_FindOrAddType(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // An entered type wins over the info global, so changing the global later has no effect on a
    // name already looked up.
    EffectType* found = EffectsManager_FindType(name);
    if (found != nullptr)
        return found;
    // Declared in this scope because `info` may point into it until the parsing is done.
    HeldValue held;
    const char* info = InfoText(name, &held.value);
    if (info == nullptr)
        return EnterType(name, EffectType_FromName(name));
    g_pConsole->Output(kInfoFound, name, info);
    // Entered before parsing, as in EffectsManager_AddType. A broken info text thus raises its
    // error once; later lookups find the empty type and do not parse again.
    EffectType* type = EnterType(name, NewEmptyType());
    if (type != nullptr)
        EffectType_ParseJSON(type, info);
    return type;
}

int32_t EffectsManager_TypeCount()
{
    return g_EffectsManager.types != nullptr ? g_EffectsManager.types->count : 0;
}

void EffectsManager_FreeTypes()
{
    if (g_EffectsManager.types == nullptr)
        return;
    g_EffectsManager.types->Clear();
    // The entries are cleared before the map goes. Resetting the pointer lets the next
    // EffectsManager_TypeMap call make a new map.
    EffectTypeMap::Destroy(g_EffectsManager.types);
    g_EffectsManager.types = nullptr;
}

EffectInstance* EffectsManager_CreateInstance(const char* typeName)
{
    EffectType* type = EffectsManager_FindOrAddType(typeName);
    if (type == nullptr)
        return nullptr;
    ZkObjectBase* implementation = NewImplementation(type);
    if (implementation == nullptr)
        return nullptr;
    // Nothing else refers to the implementation until the instance holds it, and creating the
    // instance may allocate.
    GCRootScope rootImplementation(implementation);
    EffectInstance* instance = new EffectInstance(implementation, type);
    GCRootScope rootInstance(instance);
    for (int32_t i = 0; i < type->paramCount; ++i)
    {
        const EffectParam& param = type->params[i];
        // Runs for parameters without defaults too: `defaults` is then null while the count can
        // still be above 0.
        instance->SetParam(param.name, param.type, EffectParam_ValueCount(param), param.defaults);
    }
    EffectsManager_SetSingleLayer(implementation, 0);
    return instance;
}

void Effect_GetStructMember(RValue* out, const RValue* structValue, const char* name)
{
    // `out` must hold a valid value on entry and must not be `structValue`, since it becomes
    // undefined before the struct is read.
    RValue_DropRef(out);
    *out = RValue_MakeUndefined();
    if (structValue == nullptr || name == nullptr)
        return;
    HeldValue exists;
    // Asking for existence first keeps `out` undefined for an absent member, so the get call runs
    // only for members that are there.
    if (!CallStructBuiltin(kStructExistsBuiltin, &exists.value, structValue, name) || !RValue_ToBool(&exists.value))
        return;
    CallStructBuiltin(kStructGetBuiltin, out, structValue, name);
}
