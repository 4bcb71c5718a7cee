// Camera scripts: validating and storing a script value (a script index or
// a method), running one with the camera id as the current event object,
// and the collector proxy that keeps method values alive.
#include "Files/Graphics/Camera.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Run/Event.h"

namespace
{

// The current event object names the camera while its script runs (error
// reports name the running object by it); restored on every exit.
class EventObjectScope
{
  public:
    // The whole context is saved but only its object is changed, so the script still sees the
    // other event fields of its caller. Nested scopes unwind correctly because each holds its own
    // copy.
    explicit EventObjectScope(int32_t object) : m_saved(Event_GetContext())
    {
        EventContext context = m_saved;
        context.object = object;
        Event_SetContext(context);
    }
    ~EventObjectScope() { Event_SetContext(m_saved); }
    EventObjectScope(const EventObjectScope&) = delete;
    EventObjectScope& operator=(const EventObjectScope&) = delete;

  private:
    EventContext m_saved;
};

bool IsMethod(const RValue* value)
{
    // The kind is tested first, so only objects are ever asked whether they can be called.
    return RValue_Kind(value) == kRValueObject && JS_IsCallable(value);
}

} // namespace

bool ScriptRef_Validate(const RValue* value, const char* name)
{
    // Any numeric kind passes, without a check that the index names a script. An object passes
    // only when it is a function and its pointer is not null.
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        return true;
    default:
        if (RValue_Kind(value) == kRValueObject && value->ptr != nullptr &&
            Object_IsFunction(static_cast<const ZkObjectBase*>(value->ptr)))
            return true;
        // The name only serves the error text. False tells SetScript to leave the stored value
        // alone.
        RaiseRuntimeError(kInvalidScriptReferenceFormat, name);
        return false;
    }
}

// ---- The proxy -------------------------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CViewCamera* camera_) : ZkObjectBase(0, kRValueUnset), camera(camera_)
{
    kind = kCameraProxyObjectKind;
    ZkObjectBase_Register(this);
    // The root makes the collector reach this object in its marking, and through Mark the scripts
    // of the camera.
    GC_AddRoot(this);
}

Camera_GCProxy::~Camera_GCProxy() = default;

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base reports false, the scripts are not marked from here.
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // The camera is null after Detach, while the proxy may still wait for the collector.
    if (camera != nullptr)
        camera->MarkScripts();
    return true;
}

void Camera_GCProxy::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    // The object ends here, so neither this function nor its caller may touch it afterwards.
    delete this;
}

void Camera_GCProxy::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void Camera_GCProxy::Detach()
{
    // The link is cut first, so a proxy that lives on until the next collection cannot reach a
    // camera that is gone.
    camera = nullptr;
    GC_RemoveRoot(this);
    // With the collector off nothing else would ever free it.
    if (!GC_IsEnabled())
        delete this;
}

// ---- Storing and running -------------------------------------------------------------------

void CViewCamera::SetScript(RValue* slot, const RValue* value, const char* name)
{
    // A rejected value leaves the slot with the script it had.
    if (!ScriptRef_Validate(value, name))
        return;
    // The proxy is made with the first method, so a camera that only ever had script indices
    // carries none. It must exist before the method is stored, as it is what keeps the method
    // alive.
    if (IsMethod(value) && m_proxy == nullptr)
        m_proxy = new Camera_GCProxy(this);
    if (m_proxy == nullptr)
    {
        RValue_Assign(slot, value);
        return;
    }
    // Once there is a proxy, every later assignment takes this path, including one that puts an
    // index in place of a method.
    GCRootScope scope(m_proxy);
    RValue_Assign(slot, value);
}

void CViewCamera::SetBeginScript(const RValue* value)
{
    SetScript(&m_beginScript, value, kCameraBeginScriptName);
}

void CViewCamera::SetEndScript(const RValue* value)
{
    SetScript(&m_endScript, value, kCameraEndScriptName);
}

void CViewCamera::SetUpdateScript(const RValue* value)
{
    SetScript(&m_updateScript, value, kCameraUpdateScriptName);
}

bool CViewCamera::RunScript(const RValue* script)
{
    // A method is called even if this is null; a script index needs the instance both as self and
    // as other.
    CInstance* instance = g_CameraManager.GetScriptInstance();
    if (IsMethod(script))
    {
        EventObjectScope scope(m_id);
        RValue result = RValue_MakeUndefined();
        JS_CallIfFunction(instance, &result, script, 0, nullptr);
        // The script's return value is not used, but it may hold a reference, which has to be
        // dropped.
        RValue_DropRef(&result);
        return true;
    }
    const int32_t index = RValue_ToInt32(script);
    // False means that no script is set. An index that is set gives true even when there is no
    // instance to run it with.
    if (index == kCameraNoScript)
        return false;
    if (instance != nullptr)
    {
        EventObjectScope scope(m_id);
        RValue result = RValue_MakeUndefined();
        Script_Run(index, instance, instance, 0, &result, nullptr);
        RValue_DropRef(&result);
    }
    return true;
}

void CViewCamera::RunBeginScript()
{
    RunScript(&m_beginScript);
}

void CViewCamera::RunEndScript()
{
    RunScript(&m_endScript);
}

bool CViewCamera::RunUpdateScript()
{
    // Unlike the begin and end scripts, the caller learns here whether an update script is set.
    return RunScript(&m_updateScript);
}

void CViewCamera::MarkScripts()
{
    // Called from the proxy's Mark. A further script field would have to be marked here too, or
    // its method could be collected while still stored.
    GC_MarkRValue(&m_beginScript);
    GC_MarkRValue(&m_endScript);
    GC_MarkRValue(&m_updateScript);
}
