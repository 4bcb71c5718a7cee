// The instance dump: every field on its own line, then the set variables.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Variables.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

namespace
{
// Writes an instance's state as text to a console sink. CInstance::Dump sets the order: single
// fields are formatted in place, runs of float fields go through tables that pair a format with a
// member pointer, and the member map is walked last. Sprite names and variable values are asked of
// the service table first, with local fallbacks, so the dump also works while that table is empty.
constexpr const char* kUndefinedSpriteName = "<undefined>";

// A missing name service and a service that answers null both end in the placeholder, so the
// result is never null and can go straight to a %s.
const char* SpriteName(int32_t sprite)
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    const char* name = services.spriteName != nullptr ? services.spriteName(sprite) : nullptr;
    return name != nullptr ? name : kUndefinedSpriteName;
}

void WriteValue(const RValue* value, tagIConsole* sink)
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    if (services.debugFormatValue != nullptr)
    {
        services.debugFormatValue(value, sink);
        return;
    }
    int position = 0;
    int capacity = 0;
    char* text = nullptr;
    // The buffer starts as null with capacity 0 and comes back through the pointer; this function
    // has to free it, after Output has used it.
    RValue_ToText(&position, &text, &capacity, value);
    // The text is an argument, not the format, so a percent sign inside a value is printed as it
    // stands.
    sink->Output("%s", text != nullptr ? text : "");
    ZK_FREE(text);
}

struct FloatField
{
    // The conversion must suit the writer the table is given to: %f for WriteFloats, %d for
    // WriteWholes.
    const char* format;
    float CInstance::*field;
};

// The image and motion fields in the dump's order (after i_imageindex).
constexpr FloatField kImageFields[] = {
    {"i_imagespeed           = %f\n", &CInstance::imageSpeed},
    {"i_imagescalex          = %f\n", &CInstance::imageXScale},
    {"i_imagescaley          = %f\n", &CInstance::imageYScale},
    {"i_imageangle           = %f\n", &CInstance::imageAngle},
    {"i_imagealpha           = %f\n", &CInstance::imageAlpha},
};
constexpr FloatField kMotionFields[] = {
    {"i_depth                = %f\n", &CInstance::depth},
    {"i_x                    = %f\n", &CInstance::x},
    {"i_y                    = %f\n", &CInstance::y},
    {"i_xstart               = %f\n", &CInstance::xStart},
    {"i_ystart               = %f\n", &CInstance::yStart},
    {"i_xprevious            = %f\n", &CInstance::xPrevious},
    {"i_yprevious            = %f\n", &CInstance::yPrevious},
    {"i_direction            = %f\n", &CInstance::direction},
    {"i_speed                = %f\n", &CInstance::speed},
    {"i_friction             = %f\n", &CInstance::friction},
    {"i_gravitydir           = %f\n", &CInstance::gravityDirection},
    {"i_gravity              = %f\n", &CInstance::gravity},
    {"i_hspeed               = %f\n", &CInstance::hspeed},
    {"i_vspeed               = %f\n", &CInstance::vspeed},
};
// Box edges are written as whole numbers.
constexpr FloatField kBoxFields[] = {
    {"i_bbox.left            = %d\n", &CInstance::bboxLeft},
    {"i_bbox.right           = %d\n", &CInstance::bboxRight},
    {"i_bbox.top             = %d\n", &CInstance::bboxTop},
    {"i_bbox.bottom          = %d\n", &CInstance::bboxBottom},
};

// A box edge as a whole number; edges outside the int range (or not a
// number) are clamped rather than overflowing the conversion.
int WholeEdge(float edge)
{
    constexpr float kLowest = -2147483648.0f;
    constexpr float kHighest = 2147483520.0f; // the largest float below 2^31
    // Every comparison with NaN is false, so the negated test catches NaN as well as edges that
    // are too low; the next line then gives 0 for NaN and INT32_MIN for the rest.
    if (!(edge >= kLowest))
        return edge != edge ? 0 : INT32_MIN;
    // The conversion drops the fraction towards zero: 10.9 gives 10 and -3.7 gives -3, while 3e9
    // is clamped to INT32_MAX.
    return edge > kHighest ? INT32_MAX : int(edge);
}

// The format strings are the table's constants; the compiler cannot see
// that through the table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <size_t N> void WriteFloats(const CInstance* instance, const FloatField (&fields)[N], tagIConsole* sink)
{
    for (const FloatField& f : fields)
        sink->Output(f.format, double(instance->*f.field));
}

template <size_t N> void WriteWholes(const CInstance* instance, const FloatField (&fields)[N], tagIConsole* sink)
{
    // A float passed here directly would arrive as a double and not match the table's %d, hence
    // the conversion to int.
    for (const FloatField& f : fields)
        sink->Output(f.format, WholeEdge(instance->*f.field));
}
#pragma GCC diagnostic pop

void WriteVariables(const CInstance* instance, tagIConsole* sink)
{
    if (instance->members == nullptr)
        return;
    const MemberMap* members = instance->members;
    // The loop runs over the slots up to the capacity, so variables appear in slot order and empty
    // slots have to be skipped.
    for (int32_t i = 0; i < members->capacity; ++i)
    {
        const MemberMap::Entry& entry = members->entries[i];
        if (entry.hash == 0 || entry.value == nullptr || entry.value->kind == kRValueUnset)
            continue;
        sink->Output("%s = ", Variable_GetName(nullptr, nullptr, entry.key));
        WriteValue(entry.value, sink);
        sink->Output("\n");
    }
}
} // namespace

void CInstance::Dump(tagIConsole* sink)
{
    sink->Output("i_id                   = %d\n", id);
    sink->Output("i_spriteindex          = %d(%s)\n", spriteIndex, SpriteName(spriteIndex));
    // The stored field is read instead of calling GetImageIndex, which can rescale the index and
    // would make the dump change what it reports.
    sink->Output("i_imageindex           = %f\n", double(imageIndex));
    WriteFloats(this, kImageFields, sink);
    sink->Output("i_imageblend           = %d\n", int32_t(imageBlend));
    sink->Output("i_maskindex            = %d\n", maskIndex);
    WriteFloats(this, kMotionFields, sink);
    // These are the edges as last stored; a box still flagged dirty is not recomputed first.
    WriteWholes(this, kBoxFields, sink);
    sink->Output("i_objindex             = %d\n", objectIndex);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i)
        sink->Output("i_timer[%d]           = %d\n", i, alarms[i]);
    WriteVariables(this, sink);
}
