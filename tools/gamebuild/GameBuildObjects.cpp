/*
 * Turns a fixed table of objects into the records the writer takes. GameBuild_Objects walks the
 * rows, copies name, parent and sprite, and asks Events to find the object's code among the
 * manifest's unit names. The result is ordered by object index, since other data refers to objects
 * by that number.
 */
#include "tools/gamebuild/GameBuildObjects.h"

#include "tools/gamebuild/GameBuildSprites.h"
#include "tools/gamebuild/GameBuildUnits.h"

#include <algorithm>

namespace
{
constexpr int32_t kNone = -1;
// Parents are stored as plain indices, so a row may name a parent that stands later in the table,
// as obj_arrowup does.
constexpr int32_t kArrowBase = kObj_obj_arrow_abstract;
constexpr int32_t kPresetBase = kObj_obj_OLDTVFilter_PresetBase;
} // namespace

// Indices 1, 3, 5, 7, 9-11, 14, 16-18 and 21-25 are fixed by the game's
// code; the others fill the remaining slots. Object 11 is the VHS preset: a
// child of the preset base, so it runs the inherited draw and the full pass
// chain.
const GameBuildObjectRow kGameBuildObjects[kGameBuildObjectCount] = {
    {kObj_CTRL, "CTRL", kNone, kNone},
    {kObj_obj_infobutton, "obj_infobutton", kNone, kSpr_btn_info},
    {kObj_obj_HTML5PAD, "obj_HTML5PAD", kNone, kNone},
    {kObj_obj_arrowup, "obj_arrowup", kArrowBase, kSpr_arrow},
    {kObj_obj_arrow_abstract, "obj_arrow_abstract", kNone, kNone},
    {kObj_obj_name, "obj_name", kNone, kSpr_namebox},
    {kObj_obj_OLDTVFilter_PresetBase, "obj_OLDTVFilter_PresetBase", kNone, kNone},
    {kObj_obj_arrowdown, "obj_arrowdown", kArrowBase, kSpr_arrow},
    {kObj_obj_OLDTVFilter_BW, "obj_OLDTVFilter_BW", kPresetBase, kNone},
    {kObj_obj_shader, "obj_shader", kNone, kSpr_btn_filter},
    {kObj_obj_arrowleft, "obj_arrowleft", kArrowBase, kSpr_arrow},
    {kObj_obj_OLDTVFilter_VHS, "obj_OLDTVFilter_VHS", kPresetBase, kNone},
    {kObj_obj_OLDTVFilter_Composite, "obj_OLDTVFilter_Composite", kPresetBase, kNone},
    {kObj_obj_OLDTVFilter_RGB, "obj_OLDTVFilter_RGB", kPresetBase, kNone},
    {kObj_obj_map, "obj_map", kNone, kNone},
    {kObj_obj_OLDTVFilter_SVideo, "obj_OLDTVFilter_SVideo", kPresetBase, kNone},
    {kObj_obj_dungeon, "obj_dungeon", kNone, kNone},
    {kObj_obj_artistData, "obj_artistData", kNone, kNone},
    {kObj_obj_title, "obj_title", kNone, kSpr_title},
    {kObj_obj_OLDTVFilter_Scanline_Only, "obj_OLDTVFilter_Scanline_Only", kPresetBase, kNone},
    {kObj_obj_OLDTVFilter_Tube_Only, "obj_OLDTVFilter_Tube_Only", kPresetBase, kNone},
    {kObj_obj_fullscreen, "obj_fullscreen", kNone, kSpr_btn_fullscreen},
    {kObj_obj_audiobutton, "obj_audiobutton", kNone, kSpr_btn_music_on},
    {kObj_obj_entryButton, "obj_entryButton", kNone, kSpr_btn_entry},
    {kObj_obj_arrowright, "obj_arrowright", kArrowBase, kSpr_arrow},
    {kObj_obj_mapchange, "obj_mapchange", kNone, kSpr_btn_mapchange},
    {kObj_obj_OLDTVFilter_Logo, "obj_OLDTVFilter_Logo", kPresetBase, kNone},
};

namespace
{

// Gathers one object's events by scanning the whole manifest. The outer vector is indexed by event
// type, and a type without units keeps an empty list so that the later types stay at their
// positions.
std::vector<std::vector<GameDataObjectEvent>> Events(const std::string& object, const std::vector<std::string>& units)
{
    std::vector<std::vector<GameDataObjectEvent>> events(kGameBuildEventTypeCount);
    for (const std::string& unit : units)
    {
        // A unit that gives no key for this object is passed over, and the range test keeps the
        // type a valid index into `events`.
        const std::optional<GameBuildEventKey> key = GameBuild_EventOfUnit(unit, object);
        if (key && key->type >= 0 && key->type < kGameBuildEventTypeCount)
            events[static_cast<size_t>(key->type)].push_back({key->number, GameDataCodeRef::Unit(unit)});
    }
    // Event numbers 2, 0, 1 in the manifest come out as 0, 1, 2 within their type. The sort is
    // stable, so equal numbers would keep manifest order.
    for (std::vector<GameDataObjectEvent>& list : events)
        std::stable_sort(list.begin(), list.end(),
                         [](const GameDataObjectEvent& a, const GameDataObjectEvent& b)
                         { return a.number < b.number; });
    return events;
}

} // namespace

GameDataObjects GameBuild_Objects(const std::vector<std::string>& units)
{
    // Sized first and filled by `row.index`, not by row order. Each index must therefore occur
    // exactly once in the table: a repeated one would overwrite an object and leave another slot
    // unfilled.
    GameDataObjects objects(kGameBuildObjectCount);
    for (const GameBuildObjectRow& row : kGameBuildObjects)
    {
        GameDataObject object;
        object.name = std::string(row.name);
        object.parent = row.parent;
        object.sprite = row.sprite;
        object.visible = true;
        object.events = Events(row.name, units);
        objects[static_cast<size_t>(row.index)] = object;
    }
    return objects;
}
