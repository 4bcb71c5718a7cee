/*
 * Connects compiled game code to the runtime through one installed link record, and builds plain
 * struct and property objects. CompiledCode_Install stores the record's pointer, and the count and
 * entry lookups read through it. The register and resolve functions work on the record passed to
 * them instead: globals go first because that step sizes the variable tables, and the resolve
 * steps then write ids back into the record's name references. Plain structs share one prototype,
 * built on demand and kept as a collector root until it is released.
 */
#include "Files/Code/CompiledCode.h"

#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/StructText.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"

namespace
{

const CompiledCodeLink* g_pLink = nullptr;

// The shared prototype of plain structs, made on first use.
ZkObjectBase* g_pPlainStructPrototype = nullptr;

// Attribute bits of the prototype's "toString": configurable and writable.
constexpr uint32_t kToStringPropertyBits = kMemberConfigurable | kMemberWritable;

bool IsUserId(int32_t id)
{
    return id >= kUserVariableIdBase;
}

ZkObjectBase* ObjectPrototype_Get()
{
    if (g_pPlainStructPrototype != nullptr)
        return g_pPlainStructPrototype;
    ZkObjectBase* prototype = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    prototype->prototype = nullptr;
    prototype->className = kPlainStructPrototypeClassName;
    prototype->flags |= kObjectFlagExtensible;
    prototype->getMember = &JS_DefaultGet;
    ZkObjectBase* toString = JS_NewNativeFunction(&Struct_ToString, 0, false);
    // If no function object could be made, the prototype is still built, just without this member.
    if (toString != nullptr)
        prototype->SetMemberObject("toString", toString, kToStringPropertyBits);
    // The static pointer alone does not tell the collector that the prototype is in use, so it
    // becomes a root before it is shared.
    GC_AddRoot(prototype);
    g_pPlainStructPrototype = prototype;
    return prototype;
}

} // namespace

namespace
{
CompiledCodeLinkSource s_LinkSource = nullptr;
} // namespace

void CompiledCode_SetLinkSource(CompiledCodeLinkSource source)
{
    s_LinkSource = source;
}

CompiledCodeLinkSource CompiledCode_LinkSource()
{
    return s_LinkSource;
}

void CompiledCode_Install(const CompiledCodeLink* link)
{
    // Only the pointer is kept, so the record must stay alive while installed, and later changes
    // to its fields show in the lookups.
    g_pLink = link;
    StackTrace_SetHeadAddress(link != nullptr ? link->stackTraceHead : nullptr);
}

bool CompiledCode_IsInstalled()
{
    // A record without a code table counts as not installed here, though CompiledCode_Link still
    // returns it.
    return g_pLink != nullptr && g_pLink->codeTable != nullptr;
}

int32_t CompiledCode_Count()
{
    if (!CompiledCode_IsInstalled() || g_pLink->codeCount <= 0)
        return 0;
    return g_pLink->codeCount;
}

const CompiledCodeEntry* CompiledCode_Get(int32_t index)
{
    // With nothing installed the count is 0, so this test turns away index 0 too and the table is
    // not touched.
    if (index < 0 || index >= CompiledCode_Count())
        return nullptr;
    return &g_pLink->codeTable[index];
}

const CompiledCodeLink* CompiledCode_Link()
{
    return g_pLink;
}

void CompiledCode_RegisterGlobals(const CompiledCodeLink* link)
{
    if (link == nullptr)
        return;
    // The tables are sized even when there are no references to register; a negative count is
    // passed as 0.
    Variable_InitTables(link->globalVariableCount > 0 ? link->globalVariableCount : 0,
                        link->userVariableCount > 0 ? link->userVariableCount : 0);
    if (link->variableRefs == nullptr)
        return;
    // Both the count and the null end bound the walk: a count of 3 over two references registers
    // two.
    for (int32_t i = 0; i < link->globalVariableCount && link->variableRefs[i] != nullptr; ++i)
    {
        NameRef* ref = link->variableRefs[i];
        ref->id = Variable_FindOrAdd(ref->name);
        Variable_AddGlobalName(ref->name);
    }
}

void CompiledCode_ResolveVariables(const CompiledCodeLink* link)
{
    if (link == nullptr || link->variableRefs == nullptr)
        return;
    for (NameRef** ref = link->variableRefs; *ref != nullptr; ++ref)
    {
        // An id of -1 fails this test and is looked up by name; 100000 or more is kept and only
        // has its name recorded.
        if (IsUserId((*ref)->id))
            Variable_RecordUserName((*ref)->name, (*ref)->id);
        else
            (*ref)->id = Variable_Resolve((*ref)->name);
    }
}

void CompiledCode_ResolveFunctions(const CompiledCodeLink* link)
{
    if (link == nullptr)
        return;
    if (link->functionRefs != nullptr)
    {
        for (NameRef** ref = link->functionRefs; *ref != nullptr; ++ref)
        {
            // Each lookup starts from "none", so an id left by an earlier load is not carried
            // over.
            int32_t id = kFunctionIdNone;
            Function_FindByName((*ref)->name, &id);
            (*ref)->id = id;
        }
    }
    if (link->codeTable == nullptr)
        return;
    for (int32_t i = 0; i < link->codeCount; ++i)
    {
        NameRef* ref = link->codeTable[i].idRef;
        if (ref == nullptr)
            continue;
        // The lookup answers into a local, so the reference keeps its old id when the name is not
        // found.
        int32_t id = kFunctionIdNone;
        // Only a real function id replaces the pre-assigned one.
        if (Function_FindByName(link->codeTable[i].name, &id) && id >= 1)
            ref->id = id;
    }
}

void Object_InitPlainStruct(ZkObjectBase* object)
{
    object->className = kPlainStructClassName;
    object->flags |= kObjectFlagExtensible;
    object->getMember = &JS_DefaultGet;
    object->deleteMember = &JS_DefaultDelete;
    object->defineMember = &JS_DefineOwnProperty;
    ZkObjectBase* prototype = ObjectPrototype_Get();
    object->prototype = prototype;
    // The line above is a plain pointer write, so the collector has to be told of the new link
    // separately.
    GC_WriteBarrier(object, prototype);
}

void Object_ReleasePlainStructPrototype()
{
    if (g_pPlainStructPrototype != nullptr)
        GC_RemoveRoot(g_pPlainStructPrototype);
    // Cleared so that ObjectPrototype_Get does not hand out an object that is no longer a root.
    g_pPlainStructPrototype = nullptr;
}

ZkObjectBase* Property_New(ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter)
{
    ZkObjectBase* property = ZkObjectBase_Alloc(kPropertySlotCount, kRValueUnset, kObjectKindProperty, true);
    property->prototype = nullptr;
    property->className = kPropertyClassName;
    property->flags |= kObjectFlagExtensible;
    property->getMember = &JS_DefaultGet;
    property->deleteMember = &JS_DefaultDelete;
    property->defineMember = &JS_DefineOwnProperty;
    property->slots[kPropertySlotOwner] = RValue_MakePtr(owner);
    // Both functions are stored as raw pointers and must be cast back to their exact types before
    // a call.
    property->slots[kPropertySlotGetter] = RValue_MakePtr(reinterpret_cast<void*>(getter));
    property->slots[kPropertySlotSetter] = RValue_MakePtr(reinterpret_cast<void*>(setter));
    return property;
}

void RValue_NewProperty(RValue* value, ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter)
{
    // The old content is overwritten without a release, so `value` must not own a reference on
    // entry.
    value->ptr = Property_New(owner, getter, setter);
    value->flags = 0;
    value->kind = kRValueObject;
}

void CompiledCode_InstallServices()
{
    // When the collector lets go of the permanent roots the prototype goes
    // with them.
    static bool s_releaseAdded = false;
    // The flag keeps the call's own result: a registration that reports false is tried again on
    // the next call, a successful one is not repeated.
    if (!s_releaseAdded)
        s_releaseAdded = GC_AddGlobalRootsReleaseCallback(&Object_ReleasePlainStructPrototype);
}
