// Bounding box, sprite and image state of `self`.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/Run/Runner.h"

#include <cmath>

namespace
{
// Option bit that reads bbox_right and bbox_bottom without the inset.
constexpr int kOptionExactBoxEdges = 1 << 27;
// What bbox_right and bbox_bottom take off otherwise (single precision).
constexpr float kBoxEdgeInset = 0.00001f;
// Speeds that image_single writes: 1.0 for any negative value, 0.0 for a frame number.
constexpr float kImageSpeedRunning = 1.0f;
constexpr float kImageSpeedStopped = 0.0f;
// What image_single reads while the speed is not 0. On the write side any negative value counts as
// running, not just -1.
constexpr double kImageSingleRunning = -1.0;

// The box, recomputed first when it is out of date.
CInstance* BoxOf(CInstance* self)
{
    // The flag test keeps repeated bbox reads cheap, since computeBoundingBox is called only while
    // the dirty bit is set. With no such hook installed the stored edges are returned as they
    // stand. A null result means there is no instance to read, and the edge getters pass that on
    // as false.
    CInstance* instance = BuiltinSelf(self);
    if (instance != nullptr && (instance->instanceFlags & kInstanceFlagBBoxDirty) != 0 &&
        Instance_GameLoop().computeBoundingBox != nullptr)
        Instance_GameLoop().computeBoundingBox(instance);
    return instance;
}

// Left and top edges come out exactly as stored; only the far edges are subject to the inset.
template <float CInstance::*Edge> bool GetBoxNearEdge(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BoxOf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->*Edge);
    return true;
}

template <float CInstance::*Edge> bool GetBoxFarEdge(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BoxOf(self);
    if (instance == nullptr)
        return false;
    // Works on a local copy, so the stored edge is never changed and repeated reads do not creep.
    // The subtraction is done in float: an edge of 32 reads about 31.99999, while at 300
    // neighbouring floats lie about 0.00003 apart and the result rounds back to 300.
    float edge = instance->*Edge;
    if ((g_run.GameOptionFlags & kOptionExactBoxEdges) == 0)
        edge -= kBoxEdgeInset;
    BuiltinOut_Real(out, edge);
    return true;
}

// Setter for a float field that plain drawing depends on. The field must be stored before
// UpdatePlainDrawing is called, so that the call works from the new value. A refused input leaves
// the field untouched.
template <float CInstance::*Field> bool SetDrawingField(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    instance->*Field = BuiltinReal_Float(x);
    instance->UpdatePlainDrawing();
    return true;
}

bool GetSpriteIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->spriteIndex);
    return true;
}

// Converts the value straight to int32 and leaves the rest to the instance's own method. There is
// no early return for an unchanged sprite here, unlike SetMaskIndex.
bool SetSpriteIndex(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    instance->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}

bool GetImageIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->GetImageIndex());
    return true;
}

// Reads the current frame only when the speed is exactly 0. Speeds of 0.5 or -1 both read as -1.
bool GetImageSingle(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->imageSpeed == kImageSpeedStopped ? double(instance->GetImageIndex())
                                                                    : kImageSingleRunning);
    return true;
}

// One value sets two fields. Writing 2.5 stores speed 0 and image index 2.5, fraction included;
// writing -1 stores speed 1 and leaves the index where it was. Zero is a frame number, not a
// request to run.
bool SetImageSingle(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    if (x < 0.0)
    {
        // The earlier speed is not kept: an instance running at 0.5 runs at 1.0 after this.
        instance->imageSpeed = kImageSpeedRunning;
        return true;
    }
    instance->imageSpeed = kImageSpeedStopped;
    instance->imageIndex = BuiltinReal_Float(x);
    return true;
}

bool GetImageNumber(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->GetImageNumber());
    return true;
}

// A sprite measure times the matching scale; 0 when no sprite is named.
enum SpriteMeasure
{
    // The enumerators index the sizes array in GetSpriteMeasure, so their order must match the
    // order of its elements.
    kSpriteWidth,
    kSpriteHeight,
    kSpriteXOrigin,
    kSpriteYOrigin
};

// The measure is chosen at compile time, so one body serves four rows. The sign of the scale is
// kept: a 32 wide sprite with an x scale of -2 reads -64.
template <SpriteMeasure Measure> bool GetSpriteMeasure(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinSpriteInfo info{};
    const InstanceVariableServices& services = InstanceVariables_Services();
    // A missing service and an index that names no sprite end the same way: the read succeeds with
    // 0 instead of failing.
    if (services.describeSprite == nullptr || !services.describeSprite(instance->spriteIndex, &info))
    {
        BuiltinOut_Real(out, 0.0);
        return true;
    }
    // Element order follows SpriteMeasure. Converting to float first keeps the product with the
    // scale in single precision.
    const float sizes[] = {float(info.width), float(info.height), float(info.xOrigin), float(info.yOrigin)};
    // Width and x origin take the x scale, height and y origin the y scale. A new measure along
    // the x axis must be added to this test.
    const bool horizontal = Measure == kSpriteWidth || Measure == kSpriteXOrigin;
    BuiltinOut_Real(out, sizes[Measure] * (horizontal ? instance->imageXScale : instance->imageYScale));
    return true;
}

bool GetImageBlend(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->imageBlend);
    return true;
}

// Does not pass through a float as SetDrawingField does; a float holds every whole number exactly
// only up to 16777216. The drawing update again follows the store.
bool SetImageBlend(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    instance->imageBlend = ZkGU32(value, 0);
    instance->UpdatePlainDrawing();
    return true;
}

bool GetMaskIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->maskIndex);
    return true;
}

bool SetMaskIndex(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    // The value passes through BuiltinReal_FloatRounded before it is truncated, as in
    // SetStateRounded; SetAlarm and SetLayer truncate directly.
    const int32_t mask = BuiltinReal_Truncated(BuiltinReal_FloatRounded(x));
    // Compared after conversion, so different inputs that give the same mask number count as no
    // change and do not mark the instance dirty.
    if (mask == instance->maskIndex)
        return true;
    instance->maskIndex = mask;
    instance->MarkDirty();
    return true;
}
} // namespace

// Each row holds a name, a getter and a setter, with null where there is no setter. The scales and
// the angle are written through CInstance methods, while image_index and image_speed use the plain
// float setter. Alpha and blend need their own setters because of the drawing update.
const BuiltinAccessorEntry kImageVariableRows[] = {
    {"bbox_left", GetBoxNearEdge<&CInstance::bboxLeft>, nullptr},
    {"bbox_right", GetBoxFarEdge<&CInstance::bboxRight>, nullptr},
    {"bbox_top", GetBoxNearEdge<&CInstance::bboxTop>, nullptr},
    {"bbox_bottom", GetBoxFarEdge<&CInstance::bboxBottom>, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, BuiltinSetFloat<&CInstance::imageIndex>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<kSpriteWidth>, nullptr},
    {"sprite_height", GetSpriteMeasure<kSpriteHeight>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<kSpriteXOrigin>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<kSpriteYOrigin>, nullptr},
    {"image_xscale", BuiltinGetFloat<&CInstance::imageXScale>, BuiltinSetThrough<&CInstance::SetImageXScale>},
    {"image_yscale", BuiltinGetFloat<&CInstance::imageYScale>, BuiltinSetThrough<&CInstance::SetImageYScale>},
    {"image_angle", BuiltinGetFloat<&CInstance::imageAngle>, BuiltinSetThrough<&CInstance::SetImageAngle>},
    {"image_alpha", BuiltinGetFloat<&CInstance::imageAlpha>, SetDrawingField<&CInstance::imageAlpha>},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", BuiltinGetFloat<&CInstance::imageSpeed>, BuiltinSetFloat<&CInstance::imageSpeed>},
    {"mask_index", GetMaskIndex, SetMaskIndex},
};
// Derived from the array, so adding or removing a row needs no second edit.
const int32_t kImageVariableRowCount = int32_t(sizeof(kImageVariableRows) / sizeof(kImageVariableRows[0]));
