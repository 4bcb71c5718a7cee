// The script-visible handle of one layer effect: it holds the effect's
// implementation (a FilterHost or a script-effect struct) and its type, and
// reads and writes the effect's parameters, which live as members of the
// implementation. Collected object of kind 22. Main thread only.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

struct EffectType;
struct EffectParam;

// The member every implementation carries: whether a filter draws its own
// layer only (1) or the whole target after it (0).
constexpr const char* kEffectSingleLayerMember = "vlAffectsSingleLayerOnly";
// Class names of the parameter structs made by GetParams.
constexpr const char* kEffectParamsClass = "EffectParameterObject";
constexpr const char* kEffectParamsPrototypeClass = "[[EffectParameterObject]]";

class EffectInstance : public ZkObjectBase
{
  public:
    // Registered, implementation stored with a write barrier, last step
    // frame -1, the next instance id.
    EffectInstance(ZkObjectBase* implementation, EffectType* type);
    ~EffectInstance() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;
    void ClearWeakRefs() override;

    // Sets the implementation's member `name` from `count` values in the
    // element form of `type` (EffectParamType): float, int32, byte, or a
    // sampler's sprite-name texts (const char* const*).
    void SetParam(const char* name, int32_t type, int32_t count, const void* values);
    void ApplyDefaults();
    // The implementation's member of that name; null when absent or without
    // implementation.
    RValue* FindParam(const char* name);
    // The member cell (made when missing) for a parameter of the type, else null.
    RValue* GetParamForWrite(const char* name);
    // 1 when the type has the parameter and the value was copied, else 0.
    int32_t SetParamValue(const char* name, const RValue* value);
    // Copies every parameter present in the struct value; 1 when done, 0
    // without implementation or type.
    int32_t SetParams(const RValue* structValue);
    // A new "EffectParameterObject" struct with a copy of each parameter's
    // value, in parameter order; null without implementation or type.
    ZkObjectBase* GetParams();
    // `out` becomes an array of the parameter names (strings), in order.
    void GetParamNames(RValue* out);
    const EffectParam* FindTypeParam(const char* name) const;

    ZkObjectBase* implementation; // collected; null once cleared
    EffectType* type;             // owned by the effect-type map
    int32_t instanceId;
    int32_t lastStepFrame; // -1 at creation
};

// The id the next instance gets (1, 2, ... wrapping from INT32_MAX to 0).
int32_t EffectInstance_NextId();
// Tests: the counter's next value.
void EffectInstance_SetNextId(int32_t next);

// The object of an object value when it is an EffectInstance, else null.
EffectInstance* EffectInstance_FromValue(const RValue* value);

// interface settled
