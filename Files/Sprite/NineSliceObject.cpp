// The nine-slice object: construction, its collector operations and the six
// script properties.
#include "Files/Sprite/NineSlice.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"

namespace
{

constexpr const char* kNotAnArray = "trying to index a property which is not an array";
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";
constexpr const char* kInvalidArray = "Invalid array passed to tilemode property";
constexpr const char* kArrayTooSmall = "Array passed to tilemode property is too small - should have %d elements";
constexpr const char* kInvalidMode =
    "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n";

// The shared prototype of every nine-slice object; it lives among the
// collector's permanent roots and goes when they are let go.
ZkObjectBase* s_prototype = nullptr;
// Holds the result of the registration, so a failed attempt is retried by the next constructor,
// while a successful one is not repeated. ForgetPrototype leaves it set, because the callback
// stays registered.
bool s_prototypeReleaseAdded = false;

// Runs when the collector lets its permanent roots go. Without it s_prototype would point at a
// released object, and the next constructor would hand that pointer to InitClass.
void ForgetPrototype()
{
    s_prototype = nullptr;
}

CNineSliceData* Self(ZkObjectBase* self)
{
    return NineSlice_Cast(self);
}

// Drops the reference that out still holds before overwriting it. The kind is read first, so out
// must already contain an initialised value.
void SetOut(RValue* out, RValue value)
{
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = value;
}

// Plain properties refuse an index; true when the access may go on.
bool WholeValue(int64_t index)
{
    if (index == kWholeValueIndex)
        return true;
    RaiseRuntimeError("%s", kNotAnArray);
    return false;
}

// Accepts 0 to kNineSliceModeCount - 1. With five modes, index 4 passes and index 5 raises the
// error. kWholeValueIndex has to be handled before this call.
bool ModeIndex(int64_t index)
{
    if (index >= 0 && index < kNineSliceModeCount)
        return true;
    RaiseRuntimeError(kIndexOutOfRange, static_cast<int32_t>(index), kNineSliceModeCount);
    return false;
}

// ---- left, top, right, bottom ----------------------------------------------------------

template <int32_t CNineSliceData::*Border> void GetBorder(ZkObjectBase* self, RValue* out, int64_t index)
{
    // The border is a template argument, so one body serves four properties and each instance
    // still fits the plain function pointers in kProperties.
    CNineSliceData* data = Self(self);
    if (data == nullptr || !WholeValue(index))
        return;
    SetOut(out, RValue_MakeReal(data->*Border));
}

template <int32_t CNineSliceData::*Border> void SetBorder(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CNineSliceData* data = Self(self);
    if (data == nullptr || !WholeValue(index))
        return;
    data->*Border = RValue_ToInt32(value);
    // The built triangles depend on the borders. The flag marks them as stale until
    // NineSlice_BuildInto builds them again and clears it.
    data->geometry.dirty = true;
}

// ---- enabled ---------------------------------------------------------------------------

void GetEnabled(ZkObjectBase* self, RValue* out, int64_t index)
{
    CNineSliceData* data = Self(self);
    if (data == nullptr || !WholeValue(index))
        return;
    SetOut(out, RValue_MakeReal(data->enabled ? 1.0 : 0.0));
}

// Drawing reads the flag; the geometry does not depend on it.
void SetEnabled(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CNineSliceData* data = Self(self);
    if (data == nullptr || !WholeValue(index))
        return;
    data->enabled = RValue_ToBool(value);
}

// ---- tilemode ----------------------------------------------------------------------------

void GetTileMode(ZkObjectBase* self, RValue* out, int64_t index)
{
    CNineSliceData* data = Self(self);
    if (data == nullptr)
        return;
    if (index == kWholeValueIndex)
    {
        RValue modes = RValue_MakeUndefined();
        // The script gets an array built from copies of the modes. Writing to that array leaves
        // the object alone; a change has to come through SetTileMode.
        const int32_t* m = data->tileModes;
        RValue_MakeRealArray(&modes, kNineSliceModeCount, double(m[0]), double(m[1]), double(m[2]), double(m[3]),
                             double(m[4]));
        SetOut(out, modes);
        return;
    }
    if (!ModeIndex(index))
        return;
    SetOut(out, RValue_MakeReal(data->tileModes[index]));
}

// A whole array: five modes, each outside 0..4 stored as stretch with a
// warning. One element: any value is stored (it draws as stretch).
void SetTileMode(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CNineSliceData* data = Self(self);
    if (data == nullptr)
        return;
    // An element write is settled first, because its value is a single number and not an array.
    if (index != kWholeValueIndex)
    {
        if (!ModeIndex(index))
            return;
        data->tileModes[index] = RValue_ToInt32(value);
        data->geometry.dirty = true;
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
        return;
    // Only a non-empty array without storage is refused here. An empty one falls through to the
    // length check and gets the "too small" error.
    if (array->length > 0 && array->elements == nullptr)
    {
        RaiseRuntimeError("%s", kInvalidArray);
        return;
    }
    // A longer array is accepted and its extra elements are ignored. Both checks come before the
    // loop, so a refused array leaves the stored modes unchanged.
    if (array->length < kNineSliceModeCount)
    {
        RaiseRuntimeError(kArrayTooSmall, kNineSliceModeCount);
        return;
    }
    for (int32_t i = 0; i < kNineSliceModeCount; i++)
    {
        int32_t mode = RValue_ToInt32(&array->elements[i]);
        // For example, {1, 9, 0, 0, 4} is stored as {1, 0, 0, 0, 4} with one warning for the 9.
        if (mode < kNineSliceStretch || mode > kNineSliceHidden)
        {
            g_pConsole->Output(kInvalidMode, mode);
            mode = kNineSliceStretch;
        }
        data->tileModes[i] = mode;
    }
    data->geometry.dirty = true;
}

// The constructor works out the row count from the array size, so a new property needs only its
// accessors and a row here.
const ObjectPropertyRow kProperties[] = {
    {"left", &GetBorder<&CNineSliceData::left>, &SetBorder<&CNineSliceData::left>},
    {"top", &GetBorder<&CNineSliceData::top>, &SetBorder<&CNineSliceData::top>},
    {"right", &GetBorder<&CNineSliceData::right>, &SetBorder<&CNineSliceData::right>},
    {"bottom", &GetBorder<&CNineSliceData::bottom>, &SetBorder<&CNineSliceData::bottom>},
    {"enabled", &GetEnabled, &SetEnabled},
    {"tilemode", &GetTileMode, &SetTileMode},
};

} // namespace

// ---- The object ------------------------------------------------------------------------------

CNineSliceData::CNineSliceData()
    : ZkObjectBase(0, kRValueUnset), left(0), top(0), right(0), bottom(0), enabled(false), tileModes{}, geometry{}
{
    ZkObjectBase_Register(this);
    // NineSlice_Cast tests this value, so the property accessors ignore the object until it is
    // set.
    kind = kObjectKindNineSlice;
    geometry.Reset();
    if (!s_prototypeReleaseAdded)
        s_prototypeReleaseAdded = GC_AddGlobalRootsReleaseCallback(&ForgetPrototype);
    InitClass(&s_prototype, kNineSliceClassName, kNineSlicePrototypeName, kProperties,
              static_cast<int32_t>(sizeof(kProperties) / sizeof(kProperties[0])));
}

CNineSliceData::~CNineSliceData()
{
    geometry.Free();
}

// Ends with delete this: the object must come from new, and the caller must not touch it
// afterwards. The members go first, while the object still exists.
void CNineSliceData::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void CNineSliceData::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

// Compares the stored values, so an out-of-range mode such as 7, which a single-element write can
// leave behind, makes the answer false.
bool CNineSliceData::AllStretch() const
{
    for (int32_t mode : tileModes)
        if (mode != kNineSliceStretch)
            return false;
    return true;
}

// The kind is checked first because static_cast does no run-time check. Null and objects of other
// kinds give null, which the accessors take as a signal to do nothing.
CNineSliceData* NineSlice_Cast(ZkObjectBase* object)
{
    if (object == nullptr || object->kind != kObjectKindNineSlice)
        return nullptr;
    return static_cast<CNineSliceData*>(object);
}

// Copies the settings but not the triangles: the new object starts with its own empty geometry,
// marked dirty. The source must not be null.
CNineSliceData* NineSlice_CopySettings(const CNineSliceData* source)
{
    auto* copy = new CNineSliceData();
    copy->left = source->left;
    copy->top = source->top;
    copy->right = source->right;
    copy->bottom = source->bottom;
    copy->enabled = source->enabled;
    for (int32_t i = 0; i < kNineSliceModeCount; i++)
        copy->tileModes[i] = source->tileModes[i];
    copy->geometry.dirty = true;
    return copy;
}

// Overwrites out without dropping what it held, unlike SetOut, so it must not hold a reference on
// entry.
void NineSlice_InfoObject(CSprite* sprite, RValue* out)
{
    if (sprite == nullptr || sprite->nineSlice == nullptr)
    {
        *out = RValue_MakeUndefined();
        return;
    }
    *out = RValue_MakeKind(kRValueObject);
    // This is the sprite's own settings object, not a copy, so property writes through it change
    // that sprite.
    out->ptr = sprite->nineSlice;
}
