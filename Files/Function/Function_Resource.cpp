// The resource built-in registrar. Built-in ids are registry positions that
// compiled game code calls by, so the rows go in one fixed order; rows marked
// newer data are entered only when the header's version field is above 1,
// and the later rows then move up.
#include "Files/Function/Function_Resource.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Effects.h"
#include "Files/Function/Function_ResourceAssetHandlers.h"
#include "Files/Function/Function_ResourceInternal.h"
#include "Files/Function/Function_Sequence.h"
#include "Files/Runner/GameData.h"

namespace
{

// The registry's flag argument; it is accepted and ignored.
constexpr int32_t kRegisterFlag = 0;

// Holds what one Builtin_Register call needs, plus the flag that decides whether the call is made
// at all. The rows below fill it by position, so the order of these members is part of the table
// format: {"sprite_merge", F_SpriteMerge, 2, kAll} gives the name, the handler, a count of 2 and
// newerData false. Moving or inserting a member means editing both tables.
struct ResourceRow
{
    // In both tables this is a string literal, which lives as long as the program, so the pointer
    // handed to the registry does not go stale. The name does not decide the id; the row's place
    // does.
    const char* name;
    // One handler may serve several rows. room_set_background_color and room_set_background_colour
    // share F_RoomSetBackgroundColour, yet each spelling is a row of its own and takes up its own
    // position, so neither can be dropped as a duplicate without moving the ids after it.
    BuiltinHandler handler;
    // Passed to the registry unchanged. The two script_execute rows use kBuiltinAnyArgCount
    // because the number of values handed on to the script varies from call to call. Handlers may
    // also check the count they receive, as the tag built-ins do with argc.
    int32_t argumentCount;
    // A row that is left out leaves no gap or placeholder, which is why the two data generations
    // see different ids for the rows behind it.
    bool newerData; // registered only when the header's version field is above 1
};

// Stands for newerData being false, so the row is entered for both generations of data. The name
// keeps the last column of the tables readable where a bare false would not say what is being
// switched off.
constexpr bool kAll = false;
// Stands for newerData being true. Changing a row between kAll and kNewer leaves the ids of newer
// data alone but shifts every later id for older data by one.
constexpr bool kNewer = true;

// The position of a row here, less the skipped rows before it, fixes its id relative to the first
// one. sprite_get_nineslice is the 39th row; with older data the three sprite speed rows before it
// are skipped and it is entered 36th. The eight texture rows are then skipped too, so font_exists,
// the 50th row, is entered 39th. Adding, removing or sorting rows in the middle would therefore
// make compiled games call the wrong handler, even though each name still matched its function.
constexpr ResourceRow kResourceRows[] = {
    {"sprite_exists", F_SpriteExists, 1, kAll},
    {"sprite_get_name", F_SpriteGetName, 1, kAll},
    {"sprite_get_number", F_SpriteGetNumber, 1, kAll},
    {"sprite_get_width", F_SpriteGetWidth, 1, kAll},
    {"sprite_get_height", F_SpriteGetHeight, 1, kAll},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, kAll},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, kAll},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, kAll},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, kAll},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, kAll},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, kAll},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, kAll},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, kAll},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2, kAll},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3, kAll},
    {"font_set_cache_size", F_FontSetCacheSize, 2, kAll},
    {"sprite_get_tpe", F_SpriteGetTpe, 2, kAll},
    {"sprite_set_offset", F_SpriteSetOffset, 3, kAll},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, kAll},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, kAll},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, kAll},
    {"sprite_add", F_SpriteAdd, 6, kAll},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, kAll},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, kAll},
    {"sprite_replace", F_SpriteReplace, 7, kAll},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, kAll},
    {"sprite_delete", F_SpriteDelete, 1, kAll},
    {"sprite_duplicate", F_SpriteDuplicate, 1, kAll},
    {"sprite_assign", F_SpriteAssign, 2, kAll},
    {"sprite_merge", F_SpriteMerge, 2, kAll},
    {"sprite_save", F_SpriteSave, 3, kAll},
    {"sprite_prefetch", F_SpritePrefetch, 1, kAll},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, kAll},
    {"sprite_flush", F_SpriteFlush, 1, kAll},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1, kAll},
    {"sprite_set_speed", F_SpriteSetSpeed, 3, kNewer},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, kNewer},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, kNewer},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1, kAll},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2, kAll},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0, kAll},
    {"texture_is_ready", F_TextureIsReady, 1, kNewer},
    {"texture_prefetch", F_TexturePrefetch, 1, kNewer},
    {"texture_flush", F_TextureFlush, 1, kNewer},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1, kNewer},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1, kNewer},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1, kNewer},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1, kNewer},
    {"texture_debug_messages", F_TextureDebugMessages, 1, kNewer},
    {"font_exists", F_FontExists, 1, kAll},
    {"font_get_name", F_FontGetName, 1, kAll},
    {"font_get_fontname", F_FontGetFontName, 1, kAll},
    {"font_get_size", F_FontGetSize, 1, kAll},
    {"font_get_bold", F_FontGetBold, 1, kAll},
    {"font_get_italic", F_FontGetItalic, 1, kAll},
    {"font_get_first", F_FontGetFirst, 1, kAll},
    {"font_get_last", F_FontGetLast, 1, kAll},
    {"font_add_enable_aa", F_FontAddEnableAA, 1, kAll},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0, kAll},
    {"font_add", F_FontAdd, 6, kAll},
    {"font_add_sprite", F_FontAddSprite, 4, kAll},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4, kAll},
    {"font_replace_sprite", F_FontReplaceSprite, 5, kAll},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, kAll},
    {"font_delete", F_FontDelete, 1, kAll},
    {"script_exists", F_ScriptExists, 1, kAll},
    {"script_get_name", F_ScriptGetName, 1, kAll},
    {"script_execute", F_ScriptExecute, kBuiltinAnyArgCount, kAll},
    {"script_execute_ext", F_ScriptExecuteExt, kBuiltinAnyArgCount, kAll},
    {"path_exists", F_PathExists, 1, kAll},
    {"path_get_name", F_PathGetName, 1, kAll},
    {"path_get_length", F_PathGetLength, 1, kAll},
    {"path_get_kind", F_PathGetKind, 1, kAll},
    {"path_get_closed", F_PathGetClosed, 1, kAll},
    {"path_get_precision", F_PathGetPrecision, 1, kAll},
    {"path_get_number", F_PathGetNumber, 1, kAll},
    {"path_get_point_x", F_PathGetPointX, 2, kAll},
    {"path_get_point_y", F_PathGetPointY, 2, kAll},
    {"path_get_point_speed", F_PathGetPointSpeed, 2, kAll},
    {"path_get_x", F_PathGetX, 2, kAll},
    {"path_get_y", F_PathGetY, 2, kAll},
    {"path_get_speed", F_PathGetSpeed, 2, kAll},
    {"path_set_kind", F_PathSetKind, 2, kAll},
    {"path_set_closed", F_PathSetClosed, 2, kAll},
    {"path_set_precision", F_PathSetPrecision, 2, kAll},
    {"path_add", F_PathAdd, 0, kAll},
    {"path_duplicate", F_PathDuplicate, 1, kAll},
    {"path_assign", F_PathAssign, 2, kAll},
    {"path_append", F_PathAppend, 2, kAll},
    {"path_delete", F_PathDelete, 1, kAll},
    {"path_add_point", F_PathAddPoint, 4, kAll},
    {"path_insert_point", F_PathInsertPoint, 5, kAll},
    {"path_change_point", F_PathChangePoint, 5, kAll},
    {"path_delete_point", F_PathDeletePoint, 2, kAll},
    {"path_clear_points", F_PathClearPoints, 1, kAll},
    {"path_reverse", F_PathReverse, 1, kAll},
    {"path_mirror", F_PathMirror, 1, kAll},
    {"path_flip", F_PathFlip, 1, kAll},
    {"path_rotate", F_PathRotate, 2, kAll},
    {"path_rescale", F_PathRescale, 3, kAll},
    {"path_shift", F_PathShift, 3, kAll},
    {"timeline_exists", F_TimelineExists, 1, kAll},
    {"timeline_get_name", F_TimelineGetName, 1, kAll},
    {"timeline_add", F_TimelineAdd, 0, kAll},
    {"timeline_delete", F_TimelineDelete, 1, kAll},
    {"timeline_moment_clear", F_TimelineMomentClear, 2, kAll},
    {"timeline_clear", F_TimelineClear, 1, kAll},
    {"timeline_moment_add", F_TimelineMomentAdd, 3, kAll},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3, kAll},
    {"timeline_size", F_TimelineSize, 1, kAll},
    {"timeline_max_moment", F_TimelineMaxMoment, 1, kAll},
    {"object_exists", F_ObjectExists, 1, kAll},
    {"object_get_name", F_ObjectGetName, 1, kAll},
    {"object_get_sprite", F_ObjectGetSprite, 1, kAll},
    {"object_get_solid", F_ObjectGetSolid, 1, kAll},
    {"object_get_visible", F_ObjectGetVisible, 1, kAll},
    {"object_get_persistent", F_ObjectGetPersistent, 1, kAll},
    {"object_get_mask", F_ObjectGetMask, 1, kAll},
    {"object_get_parent", F_ObjectGetParent, 1, kAll},
    {"object_get_physics", F_ObjectGetPhysics, 1, kAll},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, kAll},
    {"object_set_sprite", F_ObjectSetSprite, 2, kAll},
    {"object_set_solid", F_ObjectSetSolid, 2, kAll},
    {"object_set_visible", F_ObjectSetVisible, 2, kAll},
    {"object_set_persistent", F_ObjectSetPersistent, 2, kAll},
    {"object_set_mask", F_ObjectSetMask, 2, kAll},
    {"object_set_parent", F_ObjectSetParent, 2, kAll},
    {"object_add", F_ObjectAdd, 0, kAll},
    {"object_delete", F_ObjectDelete, 1, kAll},
    {"object_event_clear", F_ObjectEventClear, 3, kAll},
    {"object_event_add", F_ObjectEventAdd, 4, kAll},
    {"room_exists", F_RoomExists, 1, kAll},
    {"room_get_name", F_RoomGetName, 1, kAll},
    {"room_set_width", F_RoomSetWidth, 2, kAll},
    {"room_set_height", F_RoomSetHeight, 2, kAll},
    {"room_set_caption", F_RoomSetCaption, 2, kAll},
    {"room_set_persistent", F_RoomSetPersistent, 2, kAll},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, kAll},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, kAll},
    {"room_set_viewport", F_RoomSetViewport, 7, kNewer},
    {"room_get_viewport", F_RoomGetViewport, 2, kNewer},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, kAll},
    {"room_add", F_RoomAdd, 0, kAll},
    {"room_duplicate", F_RoomDuplicate, 1, kAll},
    {"room_assign", F_RoomAssign, 2, kAll},
    {"room_instance_add", F_RoomInstanceAdd, 4, kAll},
    {"room_instance_clear", F_RoomInstanceClear, 1, kAll},
    {"room_get_camera", F_RoomGetCamera, 2, kNewer},
    {"room_set_camera", F_RoomSetCamera, 3, kNewer},
    {"asset_get_index", F_AssetGetIndex, 1, kAll},
    {"asset_get_type", F_AssetGetType, 1, kAll},
    {"sequence_length", F_SequenceLength, 2, kNewer},
    {"sequence_fps", F_SequenceFps, 2, kNewer},
    {"sequence_loopmode", F_SequenceLoopmode, 2, kNewer},
    {"sequence_name", F_SequenceName, 2, kNewer},
    {"sequence_get_length", F_SequenceGetLength, 1, kNewer},
    {"sequence_get_fps", F_SequenceGetFps, 1, kNewer},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1, kNewer},
    {"sequence_get_name", F_SequenceGetName, 1, kNewer},
    {"sequence_get_tracks", F_SequenceGetTracks, 1, kNewer},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1, kNewer},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1, kNewer},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1, kNewer},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1, kNewer},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2, kNewer},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1, kNewer},
    {"animcurve_get", F_AnimCurveGet, 1, kNewer},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2, kNewer},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2, kNewer},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2, kNewer},
    {"sequence_create", F_SequenceCreate, 0, kNewer},
    {"sequence_destroy", F_SequenceDestroy, 1, kNewer},
    {"sequence_get", F_SequenceGet, 1, kNewer},
    {"sequence_exists", F_SequenceExists, 1, kNewer},
    {"animcurve_create", F_AnimCurveCreate, 0, kNewer},
    {"animcurve_destroy", F_AnimCurveDestroy, 1, kNewer},
    {"animcurve_exists", F_AnimCurveExists, 1, kNewer},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0, kNewer},
    {"animcurve_point_new", F_AnimCurvePointNew, 0, kNewer},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1, kNewer},
    {"sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1, kNewer},
    {"sequence_track_new", F_SequenceTrackNew, 1, kNewer},
    {"sequence_get_objects", F_SequenceGetObjects, 1, kNewer},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, kNewer},
    // The effect built-ins follow (Effects_RegisterBuiltins), then the tag
    // rows.
};

// One row a line, as above.
// clang-format off
constexpr ResourceRow kResourceTagRows[] = {
    {"tag_get_asset_ids", F_TagGetAssetIds, 2, kAll},
    {"tag_get_assets", F_TagGetAssets, 1, kAll},
    {"asset_get_tags", F_AssetGetTags, 1, kAll},
    {"asset_add_tags", F_AssetAddTags, 2, kAll},
    {"asset_remove_tags", F_AssetRemoveTags, 2, kAll},
    {"asset_has_tags", F_AssetHasTags, 2, kAll},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2, kAll},
    {"asset_clear_tags", F_AssetClearTags, 1, kAll},
};
// clang-format on

} // namespace

// Works in three passes that must stay in this order: the main table, the effect built-ins, then
// the tag table. Each pass continues from the position where the one before it stopped, so the ids
// depend on the sequence of calls and on what was registered before this function was entered. It
// keeps no note of having run; a second call would go through all the rows again.
void Resource_RegisterBuiltins()
{
    // asset_get_index and the extension interface fill values through this.
    Asset_SetFindByName(Asset_FindByName);
    // Read once so that the three passes below agree on the same generation. The answer comes from
    // the game data header, so the header has to be available before registration; otherwise the
    // choice of rows, and with it the ids, would not match the game being run.
    const bool newer = GameData_IsMajorVersion2();
    // A kAll row passes the test whatever the version is, since !newerData is already true. A
    // kNewer row passes only when newer is true. The walk runs from first to last, which turns
    // table order into registry order.
    for (const ResourceRow& row : kResourceRows)
        if (!row.newerData || newer)
            Builtin_Register(row.name, row.handler, row.argumentCount, kRegisterFlag);
    // The effect built-ins register themselves, so they cannot be rows of the main table. Their
    // place lies between the last sequence row and the first tag row, and that is why the tag rows
    // sit in a second table instead of at the end of the first. The whole group is left out for
    // older data.
    if (newer)
        Effects_RegisterBuiltins();
    // Same test as in the first pass. The tag rows are all kAll at present, so they are entered
    // for both generations, only at different positions. With older data the sequence and
    // animation curve rows and the effects are all skipped, so tag_get_asset_ids comes directly
    // after asset_get_type. Keeping the test here lets a kNewer row be added to this table without
    // touching the loop.
    for (const ResourceRow& row : kResourceTagRows)
        if (!row.newerData || newer)
            Builtin_Register(row.name, row.handler, row.argumentCount, kRegisterFlag);
}
