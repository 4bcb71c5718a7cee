// The FilterHost object: construction, handle look-up, the native members
// and the collector operations. The two drawing sequences are in
// FilterHostPass.cpp.
#include "Files/Shader/FilterHost.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Graphics/Surface.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/FilterHostInternal.h"
#include "Files/Shader/Shader.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

// Builds a filter effect's script-visible object and keeps its state and lifetime. The constructor
// registers the object, gives it its script-callable functions and resolves the shader's handles
// once, so that the drawing code can send values by index without looking names up again. The
// script functions turn their self pointer back into the host, then change its clock or temporary
// surface or pass on to LayerBegin and LayerEnd. The names below must stay in the order of
// FilterPassUniform, because LookUpHandles stores each handle at its name's index.
const char* const kFilterPassUniformNames[kFilterPassUniformCount] = {
    "vl_vTime", "vl_pTime", "vl_pSurfaceDimensions", "vl_pSurfaceTexelSize", "vl_pCamOffset", "vl_pPreMultiplyAlpha",
};

namespace
{

constexpr const char* kDimensionsSuffix = "Dimensions";
constexpr const char* kTexelSizeSuffix = "TexelSize";
// Native members take no property flags.
constexpr uint32_t kFilterHostMemberFlags = 0;
// What the layer methods pass on when they are called without an argument.
constexpr int32_t kNoLayerId = -1;

// The shared prototype object of every host; it lives among the collector's
// permanent roots and goes when they are let go.
ZkObjectBase* s_prototype = nullptr;
// Takes the result of adding the callback, so while that result is false the next constructor
// tries again.
bool s_prototypeReleaseAdded = false;

// Runs when the permanent roots are let go. Clearing the pointer keeps a later InitClass from
// being handed a prototype that is gone.
void ForgetPrototype()
{
    s_prototype = nullptr;
}

// Native members are called with the host as self (structs stand in for
// instances in the handler form).
FilterHost* SelfHost(CInstance* self)
{
    // The cast checks the object's kind, so a null self or another sort of object gives null and
    // the handlers do nothing.
    return FilterHost_Cast(reinterpret_cast<ZkObjectBase*>(self));
}

// LayerBegin and LayerEnd take the id but do not use it, so the fallback does not change what they
// draw.
int32_t LayerIdArgument(int32_t argc, RValue* args)
{
    return argc > 0 && args != nullptr ? RValue_ToInt32(&args[0]) : kNoLayerId;
}

// Only forgets the surface id; Member_RoomEnd is the handler that also frees the surface.
void Member_Cleanup(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = SelfHost(self))
        host->tempSurface = kFilterHostNoSurface;
}

void Member_Step(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost* host = SelfHost(self);
    if (host == nullptr)
        return;
    // The first step only sets the start and leaves elapsedTime at 0; later steps measure from
    // that start. With a start of 1000000 and a now of 3500000, elapsedTime becomes 2500000, which
    // the pass sends as 2.5 seconds.
    const int64_t now = Timing_Time();
    if (host->startTime == kFilterHostNotStarted)
        host->startTime = now;
    else
        host->elapsedTime = now - host->startTime;
}

void Member_LayerBegin(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (FilterHost* host = SelfHost(self))
        host->LayerBegin(LayerIdArgument(argc, args));
}

void Member_LayerEnd(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (FilterHost* host = SelfHost(self))
        host->LayerEnd(LayerIdArgument(argc, args));
}

// Does nothing, but gives "room_start" a function to call.
void Member_RoomStart(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void Member_RoomEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost* host = SelfHost(self);
    if (host == nullptr)
        return;
    // The id must be passed on before the next line overwrites it.
    Surface_Free(host->tempSurface, false);
    host->tempSurface = kFilterHostNoSurface;
}

void Member_Dispose(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = SelfHost(self))
        host->tempSurface = kFilterHostNoSurface;
}

struct NativeMember
{
    const char* name;
    ScriptRefNativeHandler handler;
    int32_t argumentCount;
};

// AddNativeMembers walks this table, so a new script function needs only a handler and a row here.
constexpr NativeMember kNativeMembers[] = {
    {"cleanup", Member_Cleanup, 0},        {"step", Member_Step, 0},
    {"layer_begin", Member_LayerBegin, 1}, {"layer_end", Member_LayerEnd, 1},
    {"room_start", Member_RoomStart, 0},   {"room_end", Member_RoomEnd, 0},
    {"@@Dispose@@", Member_Dispose, 0},
};

// The uniform handle of `name` followed by `suffix`; -1 when the shader has
// none (or memory ran out).
int32_t SuffixedHandle(const Shader* shader, const char* name, const char* suffix)
{
    // The 1 is for the terminating zero: "mask" with "Dimensions" needs 4 + 10 + 1 = 15 bytes.
    const size_t length = std::strlen(name) + std::strlen(suffix) + 1;
    auto* text = static_cast<char*>(ZK_ALLOC(length));
    if (text == nullptr)
        return kShaderNone;
    std::snprintf(text, length, "%s%s", name, suffix);
    const int32_t handle = Shader_GetUniformHandle(shader, text, nullptr);
    // The text is needed only for the look-up, so it is freed here and the caller gets just the
    // number.
    ZK_FREE(text);
    return handle;
}

// Entries start as kShaderNone so that a parameter skipped for want of a name reads as having no
// handle. The caller must pass a count above 0 and owns the array.
int32_t* NewHandleArray(int32_t count)
{
    auto* array = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * static_cast<size_t>(count)));
    if (array != nullptr)
        for (int32_t i = 0; i < count; i++)
            array[i] = kShaderNone;
    return array;
}

void LookUpHandles(FilterHost* host)
{
    // Cleared before the early return below, so a host without a shader or type holds "none" and
    // not handle 0.
    for (int32_t& handle : host->passUniforms)
        handle = kShaderNone;
    const Shader* shader = host->shader;
    const EffectType* type = host->effectType;
    if (shader == nullptr || type == nullptr)
        return;
    for (int32_t u = 0; u < kFilterPassUniformCount; u++)
        host->passUniforms[u] = Shader_GetUniformHandle(shader, kFilterPassUniformNames[u], nullptr);
    const int32_t count = type->paramCount;
    if (count <= 0 || type->params == nullptr)
        return;
    host->paramHandles = NewHandleArray(count);
    host->dimensionHandles = NewHandleArray(count);
    host->texelSizeHandles = NewHandleArray(count);
    // The three arrays exist together or not at all. After a failure SendParams finds paramHandles
    // null and sends no parameters, while the pass uniforms found above stay usable.
    if (host->paramHandles == nullptr || host->dimensionHandles == nullptr || host->texelSizeHandles == nullptr)
    {
        FilterHost_FreeHandles(host);
        return;
    }
    // Set only once all three arrays exist, since SendParams uses it as a bound for indexing them.
    host->handleCount = count;
    for (int32_t i = 0; i < count; i++)
    {
        const EffectParam& param = type->params[i];
        if (param.name == nullptr)
            continue;
        if (param.type == kEffectParamSampler)
        {
            // For a sampler this entry is a texture stage, not a uniform handle; readers must
            // check the parameter's type first.
            host->paramHandles[i] = Shader_GetSamplerIndex(shader, param.name);
            host->dimensionHandles[i] = SuffixedHandle(shader, param.name, kDimensionsSuffix);
            host->texelSizeHandles[i] = SuffixedHandle(shader, param.name, kTexelSizeSuffix);
        }
        else
            host->paramHandles[i] = Shader_GetUniformHandle(shader, param.name, nullptr);
    }
}

// Makes new function objects for each host. If one cannot be made, that member is left out and the
// rest are still added.
void AddNativeMembers(FilterHost* host)
{
    for (const NativeMember& member : kNativeMembers)
    {
        ZkObjectBase* function = JS_NewNativeFunction(member.handler, member.argumentCount, false);
        if (function != nullptr)
            host->SetMemberObject(member.name, function, kFilterHostMemberFlags);
    }
}

} // namespace

// Resetting the pointers and the count lets this run after a partly failed look-up and again in
// the destructor without freeing an array twice.
void FilterHost_FreeHandles(FilterHost* host)
{
    ZK_FREE(host->paramHandles);
    ZK_FREE(host->dimensionHandles);
    ZK_FREE(host->texelSizeHandles);
    host->paramHandles = nullptr;
    host->dimensionHandles = nullptr;
    host->texelSizeHandles = nullptr;
    host->handleCount = 0;
}

FilterHost::FilterHost(Shader* shader_, EffectType* type_)
    : ZkObjectBase(0, kRValueUnset), shader(shader_), effectType(type_), tempSurface(kFilterHostNoSurface),
      startTime(kFilterHostNotStarted), elapsedTime(0), passUniforms{}, paramHandles(nullptr),
      dimensionHandles(nullptr), texelSizeHandles(nullptr), handleCount(0)
{
    ZkObjectBase_Register(this);
    // Must be set for FilterHost_Cast to accept the object; without it the script handlers would
    // ignore their own host.
    kind = kObjectKindFilterHost;
    if (!s_prototypeReleaseAdded)
        s_prototypeReleaseAdded = GC_AddGlobalRootsReleaseCallback(&ForgetPrototype);
    InitClass(&s_prototype, kFilterHostClassName, kFilterHostPrototypeClassName, nullptr, 0);
    AddNativeMembers(this);
    LookUpHandles(this);
}

// The shader and effect type are left alone, because the host does not own them.
FilterHost::~FilterHost()
{
    ZkObjectBase_Unregister(this);
    FilterHost_FreeHandles(this);
}

// The base class lets go of the members first, and deleting comes last because the object is gone
// afterwards. Hosts must therefore be made with new, and callers must not touch them after this
// call.
void FilterHost::Release(bool keepSmallMap)
{
    ZkObjectBase::Release(keepSmallMap);
    delete this;
}

void FilterHost::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ZkObjectBase::ReleaseMembersInto(collector, keepSmallMap);
    // Same order as in Release: the base must finish with the members before the object is
    // deleted.
    delete this;
}

// The kind tag is what makes the static_cast valid, so no other class may use this kind.
FilterHost* FilterHost_Cast(ZkObjectBase* object)
{
    if (object == nullptr || object->kind != kObjectKindFilterHost)
        return nullptr;
    return static_cast<FilterHost*>(object);
}
