// The compiled units of the skeletons test program. Objects:
// 0 obj_skel (sprite 0, a skeleton sprite of the game data), placed at
// (100, 100); 1 obj_block (an ordinary 16 x 16 sprite) placed across the
// skeleton's arm; 2 obj_json (no sprite), placed at (300, 100), which takes
// the skeleton sprite sprite_add makes from the bundle's "hero.json"; 3
// obj_rig (sprite 2, the constrained rig) with a Draw GUI End event.
// Neither skeleton object has a Draw event of its own (obj_skel has only a
// Draw GUI End event): the default drawing draws and so poses them at their
// image index.
//
// Lines, each "skeletons: ...":
// - "json sprite <index> type <sprite type>" when obj_json loads its sprite;
// - "meeting <here> <away>": place_meeting with obj_block at the skeleton's
//   place and 200 pixels below, on step kCollisionStep;
// - "image <n> minmax <x0> <y0> <x1> <y1> bounds <count>" right after it;
// - "<who> event <name> track <t> integer <i> float <f> string <s> image <n>"
//   from Other event 59 of obj_skel ("spr") and obj_json ("json");
// - "after event: event_data <value> map exists <0|1>" on the step after an
//   event of obj_skel;
// - "pose image <n> arm <world angle>" after each draw of obj_skel;
// - "rig image <n> tip <x> <y> rider <x> <y> follower <world angle>" after
//   each draw of obj_rig: the world positions of its bones "fingertip" and
//   "rider" and the world angle of "follower";
// - the screen is saved and the game ends after the draw of step kEndStep.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

constexpr int32_t kEndStep = 40;
// After the first draw has made the skeleton state.
constexpr int32_t kCollisionStep = 2;
constexpr double kObjBlock = 1.0;
constexpr double kDsTypeMap = 1.0;

int32_t s_Steps = 0;
int32_t s_LastEventMap = -1;
bool s_EventSeen = false;

std::string Real(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The reals of an array value, space separated, two decimals.
std::string RealsOf(const RValue& array)
{
    std::string line;
    const double count = Number("array_length", {array});
    for (double i = 0.0; i < count; ++i)
        line += (line.empty() ? "" : " ") + Real(Number("array_get", {array, i}));
    return line;
}

void Skel_Step(CInstance* self, CInstance*)
{
    s_Steps++;
    if (s_Steps == kCollisionStep)
    {
        g_pConsole->Output("skeletons: meeting %g %g\n", NumberAs(self, "place_meeting", {self->x, self->y, kObjBlock}),
                           NumberAs(self, "place_meeting", {self->x, self->y + 200.0, kObjBlock}));
        RValue minmax = CallAs(self, "skeleton_get_minmax", {});
        g_pConsole->Output("skeletons: image %g minmax %s bounds %g\n", double(self->imageIndex),
                           RealsOf(minmax).c_str(), NumberAs(self, "skeleton_get_num_bounds", {}));
        RValue_DropRef(&minmax);
    }
    if (s_EventSeen)
    {
        s_EventSeen = false;
        g_pConsole->Output("skeletons: after event: event_data %d map exists %g\n", static_cast<int>(EventData_Get()),
                           Number("ds_exists", {double(s_LastEventMap), kDsTypeMap}));
    }
}

void LogEvent(CInstance* self, const char* who)
{
    const int32_t map = EventData_Get();
    const double id = map;
    g_pConsole->Output("skeletons: %s event %s track %g integer %g float %g string %s image %g\n", who,
                       Text("ds_map_find_value", {id, "name"}).c_str(), Number("ds_map_find_value", {id, "track"}),
                       Number("ds_map_find_value", {id, "integer"}), Number("ds_map_find_value", {id, "float"}),
                       Text("ds_map_find_value", {id, "string"}).c_str(), double(self->imageIndex));
}

void Skel_Event(CInstance* self, CInstance*)
{
    s_LastEventMap = EventData_Get();
    s_EventSeen = true;
    LogEvent(self, "spr");
}

// After the default drawing posed the skeleton at the image index.
void Skel_DrawGUIEnd(CInstance* self, CInstance*)
{
    const double map = Number("ds_map_create", {});
    NumberAs(self, "skeleton_bone_state_get", {"arm", map});
    g_pConsole->Output("skeletons: pose image %g arm %s\n", double(self->imageIndex),
                       Real(Number("ds_map_find_value", {map, "worldAngleX"})).c_str());
    Call("ds_map_destroy", {map});
    if (s_Steps >= kEndStep)
        SaveScreenAndEnd();
}

// The bone's world value under `key` from skeleton_bone_state_get.
double BoneState(CInstance* self, const char* bone, const char* key)
{
    const double map = Number("ds_map_create", {});
    NumberAs(self, "skeleton_bone_state_get", {bone, map});
    const double value = Number("ds_map_find_value", {map, key});
    Call("ds_map_destroy", {map});
    return value;
}

void Rig_DrawGUIEnd(CInstance* self, CInstance*)
{
    g_pConsole->Output(
        "skeletons: rig image %g tip %s %s rider %s %s follower %s\n", double(self->imageIndex),
        Real(BoneState(self, "fingertip", "worldX")).c_str(), Real(BoneState(self, "fingertip", "worldY")).c_str(),
        Real(BoneState(self, "rider", "worldX")).c_str(), Real(BoneState(self, "rider", "worldY")).c_str(),
        Real(BoneState(self, "follower", "worldAngleX")).c_str());
}

void Json_Create(CInstance* self, CInstance*)
{
    const double sprite = Number("sprite_add", {"hero.json", 0.0, 0.0, 0.0, 0.0, 0.0});
    RValue info = Call("sprite_get_info", {sprite});
    RValue type = Call("variable_struct_get", {info, "type"});
    g_pConsole->Output("skeletons: json sprite %g type %g\n", sprite, RValue_ToReal(&type));
    RValue_DropRef(&type);
    RValue_DropRef(&info);
    if (sprite >= 0.0)
        self->SetSpriteIndex(static_cast<int32_t>(sprite));
}

void Json_Event(CInstance* self, CInstance*)
{
    LogEvent(self, "json");
}

ZK_EVENT_UNIT(Skel_Step)
ZK_EVENT_UNIT(Skel_Event)
ZK_EVENT_UNIT(Skel_DrawGUIEnd)
ZK_EVENT_UNIT(Json_Create)
ZK_EVENT_UNIT(Json_Event)
ZK_EVENT_UNIT(Rig_DrawGUIEnd)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Skel_Step),   ZK_UNIT_ROW(Skel_Event), ZK_UNIT_ROW(Skel_DrawGUIEnd),
    ZK_UNIT_ROW(Json_Create), ZK_UNIT_ROW(Json_Event), ZK_UNIT_ROW(Rig_DrawGUIEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "skeletons");
}
