// Calling the resource built-ins by name through the registry, as compiled
// code does: the registry holds the rows below while a ResourceRegistry
// lives, so the built-in's name is the current one during the call.
#pragma once

#include "tests/Files/Function/GameBuiltinCall.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_ResourceInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace resourcebuiltins
{
using gamebuiltins::RealOf;

// Lets a test call a built-in by its script name and read the answer as plain C++ values. A test
// fixture holds a ResourceRegistry, which fills the global built-in table from the rows on
// construction and empties it on destruction, so a call by name belongs between the two. Call
// passes the name and arguments on and wraps the answer in a Result, which owns the value's
// reference and drops it when it dies. Raises runs the same call and turns a thrown runtime error
// into its message, so error cases can be compared as text.
struct ResourceRow
{
    const char* name;
    BuiltinHandler handler;
};

// Every handler of the resource files, with its script name.
inline const std::vector<ResourceRow>& ResourceRows()
{
    // Built once on the first call and shared by every file that includes this header, since the
    // function is inline. The names are string literals, so the pointers handed to the registry
    // stay valid for the whole run.
    static const std::vector<ResourceRow> rows = {
        {"sprite_exists", F_SpriteExists},
        {"sprite_get_name", F_SpriteGetName},
        {"sprite_get_number", F_SpriteGetNumber},
        {"sprite_get_width", F_SpriteGetWidth},
        {"sprite_get_height", F_SpriteGetHeight},
        {"sprite_get_xoffset", F_SpriteGetXOffset},
        {"sprite_get_yoffset", F_SpriteGetYOffset},
        {"sprite_get_bbox_mode", F_SpriteGetBBoxMode},
        {"sprite_get_bbox_left", F_SpriteGetBBoxLeft},
        {"sprite_get_bbox_right", F_SpriteGetBBoxRight},
        {"sprite_get_bbox_top", F_SpriteGetBBoxTop},
        {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom},
        {"sprite_collision_mask", F_SpriteCollisionMask},
        {"sprite_set_offset", F_SpriteSetOffset},
        {"sprite_set_bbox_mode", F_SpriteSetBBoxMode},
        {"sprite_set_bbox", F_SpriteSetBBox},
        {"sprite_delete", F_SpriteDelete},
        {"sprite_add", F_SpriteAdd},
        {"sprite_replace", F_SpriteReplace},
        {"sprite_set_speed", F_SpriteSetSpeed},
        {"sprite_get_speed", F_SpriteGetSpeed},
        {"sprite_get_speed_type", F_SpriteGetSpeedType},
        {"sprite_prefetch", F_SpritePrefetch},
        {"sprite_prefetch_multi", F_SpritePrefetchMulti},
        {"sprite_get_nineslice", F_SpriteGetNineSlice},
        {"sprite_set_nineslice", F_SpriteSetNineSlice},
        {"sprite_nineslice_create", F_SpriteNineSliceCreate},
        {"texture_is_ready", F_TextureIsReady},
        {"texture_prefetch", F_TexturePrefetch},
        {"texturegroup_get_fonts", F_TextureGroupGetFonts},
        {"texture_debug_messages", F_TextureDebugMessages},
        {"font_exists", F_FontExists},
        {"font_get_name", F_FontGetName},
        {"font_get_fontname", F_FontGetFontName},
        {"font_get_size", F_FontGetSize},
        {"font_get_first", F_FontGetFirst},
        {"font_get_last", F_FontGetLast},
        {"font_get_bold", F_FontGetBold},
        {"font_get_italic", F_FontGetItalic},
        {"font_delete", F_FontDelete},
        {"font_add_enable_aa", F_FontAddEnableAA},
        {"font_add_get_enable_aa", F_FontAddGetEnableAA},
        {"font_add", F_FontAdd},
        {"font_add_sprite", F_FontAddSprite},
        {"font_add_sprite_ext", F_FontAddSpriteExt},
        {"font_replace_sprite", F_FontReplaceSprite},
        {"font_replace_sprite_ext", F_FontReplaceSpriteExt},
        {"script_exists", F_ScriptExists},
        {"script_get_name", F_ScriptGetName},
        {"script_execute", F_ScriptExecute},
        {"script_execute_ext", F_ScriptExecuteExt},
        {"path_exists", F_PathExists},
        {"path_get_name", F_PathGetName},
        {"path_get_length", F_PathGetLength},
        {"path_get_kind", F_PathGetKind},
        {"path_get_closed", F_PathGetClosed},
        {"path_get_number", F_PathGetNumber},
        {"path_get_point_x", F_PathGetPointX},
        {"path_get_point_y", F_PathGetPointY},
        {"path_get_point_speed", F_PathGetPointSpeed},
        {"path_add", F_PathAdd},
        {"path_duplicate", F_PathDuplicate},
        {"path_assign", F_PathAssign},
        {"path_append", F_PathAppend},
        {"path_delete", F_PathDelete},
        {"path_add_point", F_PathAddPoint},
        {"path_insert_point", F_PathInsertPoint},
        {"path_delete_point", F_PathDeletePoint},
        {"path_mirror", F_PathMirror},
        {"path_rotate", F_PathRotate},
        {"path_rescale", F_PathRescale},
        {"path_shift", F_PathShift},
        {"timeline_exists", F_TimelineExists},
        {"timeline_get_name", F_TimelineGetName},
        {"timeline_add", F_TimelineAdd},
        {"timeline_delete", F_TimelineDelete},
        {"timeline_moment_clear", F_TimelineMomentClear},
        {"timeline_clear", F_TimelineClear},
        {"timeline_moment_add", F_TimelineMomentAdd},
        {"timeline_moment_add_script", F_TimelineMomentAddScript},
        {"timeline_size", F_TimelineSize},
        {"timeline_max_moment", F_TimelineMaxMoment},
        {"object_exists", F_ObjectExists},
        {"object_get_name", F_ObjectGetName},
        {"object_get_sprite", F_ObjectGetSprite},
        {"object_get_parent", F_ObjectGetParent},
        {"object_get_solid", F_ObjectGetSolid},
        {"object_get_visible", F_ObjectGetVisible},
        {"object_is_ancestor", F_ObjectIsAncestor},
        {"object_set_sprite", F_ObjectSetSprite},
        {"object_set_solid", F_ObjectSetSolid},
        {"object_set_visible", F_ObjectSetVisible},
        {"object_set_parent", F_ObjectSetParent},
        {"object_add", F_ObjectAdd},
        {"object_delete", F_ObjectDelete},
        {"object_event_add", F_ObjectEventAdd},
        {"room_exists", F_RoomExists},
        {"room_get_name", F_RoomGetName},
        {"room_set_width", F_RoomSetWidth},
        {"room_set_caption", F_RoomSetCaption},
        {"room_set_background_colour", F_RoomSetBackgroundColour},
        {"room_set_viewport", F_RoomSetViewport},
        {"room_get_viewport", F_RoomGetViewport},
        {"room_get_camera", F_RoomGetCamera},
        {"room_set_camera", F_RoomSetCamera},
        {"room_add", F_RoomAdd},
        {"room_assign", F_RoomAssign},
        {"room_instance_add", F_RoomInstanceAdd},
    };
    return rows;
}

// The registry holds the rows above alone while it lives.
class ResourceRegistry
{
  public:
    ResourceRegistry()
    {
        // The table is global, so whatever an earlier test registered is cleared before the rows
        // go in; otherwise ids and the built-in count would depend on which tests ran before.
        Builtin_FreeAll();
        // Each row is registered as taking any number of arguments. A wrong count therefore
        // reaches the handler, and tests can compare the message of the handler's own check.
        for (const ResourceRow& row : ResourceRows())
            Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0);
    }
    // Empties the whole table, not just these rows. With two registries alive at once, the first
    // to die would take the built-ins away from the other.
    ~ResourceRegistry() { Builtin_FreeAll(); }
    // A copy's destructor would empty the table while the first registry still counted on it, so
    // copying is ruled out.
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;
};

// A call's result, released with it.
struct Result
{
    // Undefined holds no reference, so a default-made or moved-from Result has nothing to release
    // in its destructor.
    RValue value = RValue_MakeUndefined();
    Result() = default;
    // No reference is added here: the Result takes over the one v carries. Passing a value that
    // something else also releases would drop that reference twice.
    explicit Result(RValue v) : value(v) {}
    ~Result() { RValue_DropRef(&value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // The source must be set to undefined, or both destructors would drop the same reference.
    // There is no move assignment, so a Result can be returned and initialised but not assigned to
    // later.
    Result(Result&& other) noexcept : value(other.value) { other.value = RValue_MakeUndefined(); }
    // Returns a plain double, so Call(...).Real() can be used on a temporary: the value is read
    // before the Result is released at the end of the expression.
    double Real() const { return RealOf(value); }
    std::string Text() const
    {
        // Another kind of value gives a marker text instead of stopping, so a text comparison
        // fails with a readable mismatch. The string is returned by value and outlives the Result.
        return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : std::string("<not a string>");
    }
    // The elements of an array result as reals.
    std::vector<double> Reals() const
    {
        // Stays empty both for an empty array and for a result that is no array at all, so a test
        // expecting no elements cannot tell the two apart.
        std::vector<double> out;
        RefDynamicArrayOfRValue* array = RValue_Kind(&value) == kRValueArray ? RValue_GetArray(&value) : nullptr;
        // The null test comes first in the condition, so the length is never asked of a missing
        // array.
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
            out.push_back(RealOf(*Array_ElementAt(array, i)));
        return out;
    }
};

// Takes the arguments as an rvalue so that tests can write Args{...} in place. The one self
// pointer is passed for both instance parameters of GameCall, and is null unless a test gives one.
inline Result Call(const char* name, Args&& args, CInstance* self = nullptr)
{
    // A named parameter is an lvalue even when declared with &&, so the cast is needed to hand the
    // arguments on as an rvalue.
    return Result(gamebuiltins::GameCall(name, self, self, static_cast<Args&&>(args)));
}

// The message of the runtime error the call raises, or "" for none.
inline std::string Raises(const char* name, Args&& args)
{
    // Only ZkVLSException is caught. Any other exception passes through and fails the test instead
    // of being reported as a message.
    try
    {
        // The Result is not kept, so a call that succeeds releases its value right here before the
        // empty string is returned.
        Call(name, static_cast<Args&&>(args));
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "";
}

} // namespace resourcebuiltins
