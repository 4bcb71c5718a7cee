/*
 * Registers the built-in variables in a fixed order that determines their ids, and supplies
 * helpers for their accessors. A row's getter and setter come either from the directly referenced
 * tables or from accessors that other subsystems install. Installed ones are remembered by row
 * position, so they can arrive before or after registration and outlast a rebuild of the table.
 * The later functions work on run-time state: flags of global variables, a default working
 * directory, and a linked chain of scopes where writes and deletes go to the first scope holding a
 * set value.
 */
#include "Files/Code/Variable_BuiltIn.h"

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/IO/LoadSave.h"

#include <cstring>

namespace
{
// ---- The rows, in id order -------------------------------------------------------------

struct BuiltinRowDef
{
    const char* name;
    int32_t group; // BuiltinVariableGroup
};

// One-letter group tags keep the row tables one screen wide.
constexpr int32_t O = kBuiltinGroupOwn;
constexpr int32_t P = kBuiltinGroupPhysics;
constexpr int32_t R = kBuiltinGroupRoom;
constexpr int32_t G = kBuiltinGroupGame;
constexpr int32_t S = kBuiltinGroupPlatform;

// Ids 0..88: the instance variables.
constexpr BuiltinRowDef kInstanceRows[] = {
    {"x", O},
    {"y", O},
    {"xprevious", O},
    {"yprevious", O},
    {"xstart", O},
    {"ystart", O},
    {"hspeed", O},
    {"vspeed", O},
    {"direction", O},
    {"speed", O},
    {"friction", O},
    {"gravity", O},
    {"gravity_direction", O},
    {"in_collision_tree", O},
    {"object_index", O},
    {"id", O},
    {"alarm", O},
    {"solid", O},
    {"visible", O},
    {"persistent", O},
    {"depth", O},
    {"bbox_left", O},
    {"bbox_right", O},
    {"bbox_top", O},
    {"bbox_bottom", O},
    {"sprite_index", O},
    {"image_index", O},
    {"image_single", O},
    {"image_number", O},
    {"sprite_width", O},
    {"sprite_height", O},
    {"sprite_xoffset", O},
    {"sprite_yoffset", O},
    {"image_xscale", O},
    {"image_yscale", O},
    {"image_angle", O},
    {"image_alpha", O},
    {"image_blend", O},
    {"image_speed", O},
    {"mask_index", O},
    {"path_index", O},
    {"path_position", O},
    {"path_positionprevious", O},
    {"path_speed", O},
    {"path_scale", O},
    {"path_orientation", O},
    {"path_endaction", O},
    {"timeline_index", O},
    {"timeline_position", O},
    {"timeline_speed", O},
    {"timeline_running", O},
    {"timeline_loop", O},
    {"async_load", O},
    {"event_data", O},
    {"iap_data", O},
    {"phy_rotation", P},
    {"phy_position_x", P},
    {"phy_position_y", P},
    {"phy_angular_velocity", P},
    {"phy_linear_velocity_x", P},
    {"phy_linear_velocity_y", P},
    {"phy_speed_x", P},
    {"phy_speed_y", P},
    {"phy_angular_damping", P},
    {"phy_linear_damping", P},
    {"phy_bullet", P},
    {"phy_fixed_rotation", P},
    {"phy_active", P},
    {"phy_mass", P},
    {"phy_inertia", P},
    {"phy_com_x", P},
    {"phy_com_y", P},
    {"phy_speed", P},
    {"phy_dynamic", P},
    {"phy_kinematic", P},
    {"phy_sleeping", P},
    {"phy_position_xprevious", P},
    {"phy_position_yprevious", P},
    {"phy_collision_points", P},
    {"phy_collision_x", P},
    {"phy_collision_y", P},
    {"phy_col_normal_x", P},
    {"phy_col_normal_y", P},
    {"display_aa", O},
    {"delta_time", O},
    {"webgl_enabled", O},
    {"layer", O},
    {"in_sequence", O},
    {"sequence_instance", O},
};
// A row added, removed or moved here shifts the ids behind it. The assert catches a changed count,
// but not two rows swapped.
static_assert(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]) == kBuiltinInstanceVariableCount,
              "the instance variables are ids 0..88");

// Ids from 89 on: the global variables, then the platform's.
constexpr BuiltinRowDef kGlobalRows[] = {
    {"argument_relative", O},
    {"argument", O},
    {"argument0", O},
    {"argument1", O},
    {"argument2", O},
    {"argument3", O},
    {"argument4", O},
    {"argument5", O},
    {"argument6", O},
    {"argument7", O},
    {"argument8", O},
    {"argument9", O},
    {"argument10", O},
    {"argument11", O},
    {"argument12", O},
    {"argument13", O},
    {"argument14", O},
    {"argument15", O},
    {"argument_count", O},
    {"debug_mode", G},
    {"pointer_invalid", O},
    {"pointer_null", O},
    {"undefined", O},
    {"NaN", O},
    {"infinity", O},
    {"room", R},
    {"room_first", R},
    {"room_last", R},
    {"transition_kind", O},
    {"transition_steps", O},
    {"score", O},
    {"lives", O},
    {"health", O},
    {"game_id", O},
    {"game_display_name", G},
    {"game_project_name", G},
    {"game_save_id", O},
    {"working_directory", O},
    {"temp_directory", O},
    {"program_directory", O},
    {"instance_count", G},
    {"instance_id", G},
    {"room_width", R},
    {"room_height", R},
    {"room_caption", R},
    {"room_speed", R},
    {"room_persistent", R},
    {"background_color", R},
    {"background_showcolor", R},
    {"background_colour", R},
    {"background_showcolour", R},
    {"background_visible", R},
    {"background_foreground", R},
    {"background_index", R},
    {"background_x", R},
    {"background_y", R},
    {"background_width", R},
    {"background_height", R},
    {"background_htiled", R},
    {"background_vtiled", R},
    {"background_xscale", R},
    {"background_yscale", R},
    {"background_hspeed", R},
    {"background_vspeed", R},
    {"background_blend", R},
    {"background_alpha", R},
    {"view_enabled", R},
    {"view_current", R},
    {"view_visible", R},
    {"view_xview", R},
    {"view_yview", R},
    {"view_wview", R},
    {"view_hview", R},
    {"view_xport", R},
    {"view_yport", R},
    {"view_wport", R},
    {"view_hport", R},
    {"view_angle", R},
    {"view_hborder", R},
    {"view_vborder", R},
    {"view_hspeed", R},
    {"view_vspeed", R},
    {"view_object", R},
    {"view_surface_id", R},
    {"view_camera", R},
    {"mouse_x", G},
    {"mouse_y", G},
    {"mouse_button", G},
    {"mouse_lastbutton", G},
    {"keyboard_key", G},
    {"keyboard_lastkey", G},
    {"keyboard_lastchar", G},
    {"keyboard_string", G},
    {"cursor_sprite", O},
    {"show_score", O},
    {"show_lives", O},
    {"show_health", O},
    {"caption_score", O},
    {"caption_lives", O},
    {"caption_health", O},
    {"fps", G},
    {"fps_real", G},
    {"current_time", O},
    {"current_year", G},
    {"current_month", G},
    {"current_day", G},
    {"current_weekday", G},
    {"current_hour", G},
    {"current_minute", G},
    {"current_second", G},
    {"event_type", O},
    {"event_number", O},
    {"event_object", O},
    {"event_action", O},
    {"error_occurred", O},
    {"error_last", O},
    {"application_surface", G},
    {"font_texture_page_size", O},
    {"os_type", S},
    {"os_device", S},
    {"os_version", S},
    {"os_browser", S},
    {"browser_width", S},
    {"browser_height", S},
};

constexpr int32_t kInstanceRowCount = int32_t(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]));
constexpr int32_t kGlobalRowCount = int32_t(sizeof(kGlobalRows) / sizeof(kGlobalRows[0]));
constexpr int32_t kRowSpecCount = kInstanceRowCount + kGlobalRowCount;
static_assert(kRowSpecCount <= kBuiltinVariableMaxRows, "the rows fit the built-in table");

// Joins both tables into one run of positions: 88 is sequence_instance, the last instance row, and
// 89 becomes kGlobalRows[0], argument_relative. The range is not checked, so position must lie in
// 0 to kRowSpecCount - 1.
const BuiltinRowDef& RowSpec(int32_t position)
{
    return position < kInstanceRowCount ? kInstanceRows[position] : kGlobalRows[position - kInstanceRowCount];
}

// Case-sensitive linear scan; name must not be null, which both callers test beforehand.
int32_t RowSpec_Find(const char* name)
{
    for (int32_t i = 0; i < kRowSpecCount; ++i)
    {
        if (strcmp(RowSpec(i).name, name) == 0)
            return i;
    }
    return -1;
}

// ---- Accessors ---------------------------------------------------------------------------

struct AccessorTable
{
    const BuiltinAccessorEntry* rows;
    // A pointer rather than the number, so the count is read at lookup time.
    const int32_t* count;
};

const AccessorTable kOwnTables[] = {
    {kMotionVariableRows, &kMotionVariableRowCount},       {kImageVariableRows, &kImageVariableRowCount},
    {kContextVariableRows, &kContextVariableRowCount},     {kScriptVariableRows, &kScriptVariableRowCount},
    {kGameStateVariableRows, &kGameStateVariableRowCount},
};

// The first match in the order of kOwnTables wins. The result points into the table itself, and
// nullptr means no table has the name.
const BuiltinAccessorEntry* OwnAccessors(const char* name)
{
    for (const AccessorTable& table : kOwnTables)
    {
        for (int32_t i = 0; i < *table.count; ++i)
        {
            if (strcmp(table.rows[i].name, name) == 0)
                return &table.rows[i];
        }
    }
    return nullptr;
}

// Accessors installed by later subsystems, by row position.
struct InstalledAccessors
{
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};
// Starts zeroed, so a null getter means none is installed. BuiltinVariables_Init leaves it alone,
// and Register reads it again on each rebuild.
InstalledAccessors g_Installed[kRowSpecCount];

// A row whose subsystem is not there yet: nothing to read.
bool NotAvailable_Get(CInstance*, int32_t, RValue*)
{
    // Nothing is written to the output, so the caller must look at the result first.
    return false;
}

void Register(const BuiltinRowDef& row, int32_t position)
{
    if (row.group == kBuiltinGroupOwn)
    {
        const BuiltinAccessorEntry* own = OwnAccessors(row.name);
        // A row without accessors is still added, because leaving it out would shift the ids of
        // the rows behind it.
        BuiltinVariable_Add(row.name, own != nullptr ? own->getter : NotAvailable_Get,
                            own != nullptr ? own->setter : nullptr);
        return;
    }
    const InstalledAccessors& installed = g_Installed[position];
    BuiltinVariable_Add(row.name, installed.getter != nullptr ? installed.getter : NotAvailable_Get, installed.setter);
}

// Installs all entries or none: the first loop only checks, the second writes. Passing room and
// fps to the room installer returns false, since fps belongs to the game group, and room keeps
// what it had. An empty list succeeds, and if a name occurs twice the later entry wins.
bool InstallGroup(int32_t group, const BuiltinAccessorEntry* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t position = entries[i].name != nullptr ? RowSpec_Find(entries[i].name) : -1;
        if (position < 0 || RowSpec(position).group != group)
            return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t position = RowSpec_Find(entries[i].name);
        g_Installed[position] = InstalledAccessors{entries[i].getter, entries[i].setter};
        const int32_t id = BuiltinVariable_Find(entries[i].name);
        // A negative id means the row is not registered yet; Register will then find the entry in
        // g_Installed. Otherwise the live row changes at once.
        if (id >= 0)
            BuiltinVariable_SetAccessors(id, entries[i].getter != nullptr ? entries[i].getter : NotAvailable_Get,
                                         entries[i].setter);
    }
    return true;
}
} // namespace

// ---- Registration ----------------------------------------------------------------------------

void BuiltinVariables_Init()
{
    // Frees the rows and the name map; the next registration makes a new map.
    BuiltinVariable_FreeAll();
    // Instance rows go first: they must take ids 0 to 88, and RegisterGlobalVariables treats the
    // rows it finds as the instance variables.
    RegisterInstanceVariables();
    RegisterGlobalVariables();
}

void RegisterInstanceVariables()
{
    for (int32_t i = 0; i < kInstanceRowCount; ++i)
        Register(kInstanceRows[i], i);
}

void RegisterGlobalVariables()
{
    // Must run before the loop adds rows. With just the instance rows present the count is 89, the
    // boundary between the two id ranges.
    BuiltinVariable_SetInstanceCount(BuiltinVariable_Count());
    // The offset gives the position that RowSpec_Find yields: debug_mode, at index 19 here, uses
    // g_Installed[108].
    for (int32_t i = 0; i < kGlobalRowCount; ++i)
        Register(kGlobalRows[i], kInstanceRowCount + i);
}

// Returns false, with nothing installed, if an entry has a null or unknown name or one from
// another group. Getters and setters are copied, so the array need not outlive the call.
bool RoomVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count)
{
    return InstallGroup(kBuiltinGroupRoom, entries, count);
}

bool GameVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count)
{
    return InstallGroup(kBuiltinGroupGame, entries, count);
}

bool PhysicsVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count)
{
    return InstallGroup(kBuiltinGroupPhysics, entries, count);
}

bool PlatformVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count)
{
    return InstallGroup(kBuiltinGroupPlatform, entries, count);
}

// Rows already registered keep their accessors; the reset shows once BuiltinVariables_Init
// registers them again.
void BuiltinVariableAccessors_Reset()
{
    for (InstalledAccessors& installed : g_Installed)
        installed = InstalledAccessors{};
}

// Answers from the row tables alone, so it works before registration. Null and unknown names give
// -1.
int32_t BuiltinVariable_Group(const char* name)
{
    const int32_t position = name != nullptr ? RowSpec_Find(name) : -1;
    return position >= 0 ? RowSpec(position).group : -1;
}

// ---- Helpers of the accessors ------------------------------------------------------------------

CInstance* BuiltinSelf(CInstance* self)
{
    // The caller's pointer may name any object: look at its kind as the
    // base it surely is before treating it as an instance.
    const ZkObjectBase* object = reinterpret_cast<const ZkObjectBase*>(self);
    // Null and objects of another kind both give null, so accessors need one test. A non-null
    // pointer must refer to a live object, since its kind is read.
    return object != nullptr && object->kind == kObjectKindInstance ? self : nullptr;
}

// Use the outputs only after a true result. The value is not converted when self is no instance,
// so x then stays as the caller left it.
bool BuiltinSetterInput(CInstance* self, const RValue* value, CInstance** instance, double* x)
{
    *instance = BuiltinSelf(self);
    return *instance != nullptr && BuiltinValue_ToReal(value, x);
}

void BuiltinOut_Real(RValue* out, double x)
{
    // The old value's reference is released before the overwrite, which would otherwise lose it.
    // So out must already hold a valid value.
    RValue_DropRef(out);
    *out = RValue_MakeReal(x);
}

void BuiltinOut_String(RValue* out, const char* text)
{
    RValue_SetString(out, text);
}

void BuiltinOut_Undefined(RValue* out)
{
    RValue_DropRef(out);
    *out = RValue_MakeUndefined();
}

void BuiltinOut_Copy(RValue* out, const RValue* value)
{
    RValue_Assign(out, value);
}

// ---- Global-variable flags ---------------------------------------------------------------------

void GlobalVariableFlags_Init()
{
    GlobalFlags_Free();
    GlobalFlags_Resize(kGlobalVariableFlagCount);
}

// The id kUserVariableIdBase maps to index 0, and the id just below it to -1, which reads as no
// flags. So does an id past the end or a table not allocated.
uint8_t Variable_GlobalFlags(int32_t id)
{
    // Widened to 64 bits so that a very low id cannot overflow in the subtraction.
    const int64_t index = int64_t(id) - kUserVariableIdBase;
    if (index < 0 || index >= g_GlobalFlags.length || g_GlobalFlags.bytes == nullptr)
        return 0;
    return g_GlobalFlags.bytes[index];
}

// ---- Scope chain -------------------------------------------------------------------------------

namespace
{
// Slot flags of a variable the chain creates by assignment.
constexpr uint32_t kNewScopeSlotFlags = kPropertyAllBits;

bool Scope_TakesVariables(const ZkObjectBase* scope)
{
    return scope->slotCount > 0;
}

// With a slot array, id is the index and create has no effect: slotCount 3 accepts ids 0 to 2 and
// gives nullptr for 3. Without an array, create decides whether a missing member is added.
RValue* Scope_Slot(ZkObjectBase* scope, int32_t id, bool create)
{
    if (scope->slots != nullptr)
        return id >= 0 && id < scope->slotCount ? &scope->slots[id] : nullptr;
    return create ? scope->FindOrAddMember(id) : scope->FindMember(id);
}

// The first scope holding a set value in the slot, and that slot.
ZkObjectBase* ScopeChain_FindHolder(int32_t slotId, RValue** slot)
{
    for (ZkObjectBase* scope = g_pScopeChainHead; scope != nullptr; scope = scope->prev)
    {
        if (!Scope_TakesVariables(scope))
            continue;
        RValue* found = Scope_Slot(scope, slotId, false);
        // An unset slot counts as absent and the search moves on, so a deleted variable no longer
        // hides one with the same id further along the chain.
        if (found != nullptr && RValue_Kind(found) != kRValueUnset)
        {
            *slot = found;
            return scope;
        }
    }
    return nullptr;
}

bool Slot_HoldsAccessor(const RValue* slot)
{
    // The kind is tested before ptr is read, since only an object value has an object behind it.
    if (RValue_Kind(slot) != kRValueObject || slot->ptr == nullptr)
        return false;
    return static_cast<const ZkObjectBase*>(slot->ptr)->kind == kObjectKindAccessor;
}

// Holds the scope as the collector's current root for one write.
struct ScopeRoot
{
    // Tying the pop to the destructor keeps pushes and pops paired on each way out of the block.
    // Roots pushed inside the block must be popped before it ends, or the wrong one is removed.
    explicit ScopeRoot(ZkObjectBase* scope) { GCRoot_Push(scope); }
    ~ScopeRoot() { GCRoot_Pop(1); }
    ScopeRoot(const ScopeRoot&) = delete;
    ScopeRoot& operator=(const ScopeRoot&) = delete;
};
} // namespace

// If no scope holds a set value, the variable is created in the head scope. The write is silently
// dropped when there is no scope, the head has no slots, or its slot array does not cover the id.
void ScopeChain_SetVariable(int32_t slotId, int32_t index, const RValue* value)
{
    RValue* slot = nullptr;
    ZkObjectBase* scope = ScopeChain_FindHolder(slotId, &slot);
    if (scope == nullptr)
    {
        scope = g_pScopeChainHead;
        if (scope == nullptr || !Scope_TakesVariables(scope))
            return;
        slot = Scope_Slot(scope, slotId, true);
        if (slot == nullptr)
            return;
    }
    // An accessor receives the value through its setter; overwriting the slot would destroy the
    // accessor.
    if (Slot_HoldsAccessor(slot))
    {
        JS_CallSetter(scope, value, slot);
        return;
    }
    // Must be read before Variable_SetSlot stores the value, or a new variable could not be told
    // from an existing one.
    const bool wasUnset = RValue_Kind(slot) == kRValueUnset;
    ScopeRoot root(scope);
    const uint32_t flags = slot->flags;
    Variable_SetSlot(slot, value, scope, index);
    // An existing variable gets its saved flags back, so assigning to one without
    // kMemberConfigurable does not make it deletable.
    slot->flags = wasUnset ? kNewScopeSlotFlags : flags;
}

// Returns true when the variable was removed or no scope held it, and false when its flags forbid
// deletion. At most one scope is changed, even if others hold the same id.
bool ScopeChain_DeleteVariable(int32_t slotId, int32_t)
{
    RValue* slot = nullptr;
    ZkObjectBase* scope = ScopeChain_FindHolder(slotId, &slot);
    if (scope == nullptr)
        return true;
    if ((slot->flags & kMemberConfigurable) == 0)
        return false;
    ScopeRoot root(scope);
    // The reference is released first, then the slot is marked unset but stays in its scope, where
    // a later assignment can fill it again.
    RValue_DropRef(slot);
    *slot = RValue_MakeKind(kRValueUnset);
    return true;
}

// ---- Working directory ---------------------------------------------------------------------------

void WorkingDirectory_SetDefault()
{
    // A directory that is already set is kept.
    if (g_pWorkingDirectory == nullptr)
        LoadSave_SetWorkingDirectory(kDefaultWorkingDirectory);
}
