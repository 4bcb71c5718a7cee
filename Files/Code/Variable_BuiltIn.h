// The built-in variables: their registration in the fixed order that gives
// each its id, the accessor groups that later subsystems fill, the flag table
// of user global variables, assignment and deletion along the scope chain,
// and the working-directory default.
//
// Ids 0..88 are instance variables (read and written on `self`); from 89 on
// they are global. Every row is registered at once so that ids never move;
// the rows whose accessors belong to a subsystem that is not there yet read
// as "not available" (the getter fails, leaving the value unset) and refuse
// writes until that subsystem installs its accessors.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/Variables.h"

#include <cstdint>

class CInstance;

// Rows registered before the first global variable.
constexpr int32_t kBuiltinInstanceVariableCount = 89;
// Bytes of the user global-variable flag table (one per id from 100000).
constexpr int32_t kGlobalVariableFlagCount = 10000;
constexpr char kDefaultWorkingDirectory[] = "assets/";

// Clears the table and the name map, then registers the instance variables
// and the global variables. Run once by the runner initialisation.
void BuiltinVariables_Init();
void RegisterInstanceVariables();
void RegisterGlobalVariables();

// ---- Accessor groups of later subsystems --------------------------------------------

struct BuiltinAccessorEntry
{
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null: read-only
};

enum BuiltinVariableGroup : int32_t
{
    kBuiltinGroupOwn = 0,     // accessors built here
    kBuiltinGroupRoom = 1,    // room, background and view variables
    kBuiltinGroupGame = 2,    // game, time, input and window variables not built here
    kBuiltinGroupPhysics = 3, // the phy_ instance variables
    kBuiltinGroupPlatform = 4 // os_ and browser_ variables
};

// Installs accessors for rows of the group, before or after the table is
// registered. False (and nothing installed) when an entry names a variable
// that is not a row of that group.
bool RoomVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count);
bool GameVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count);
bool PhysicsVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count);
bool PlatformVariableAccessors_Install(const BuiltinAccessorEntry* entries, int32_t count);
// Forgets every installed accessor (tests, shutdown); rows registered
// afterwards read as not available.
void BuiltinVariableAccessors_Reset();
// The group a variable belongs to; -1 for a name that is no row.
int32_t BuiltinVariable_Group(const char* name);

// ---- Services of the subsystems above -------------------------------------------------

// Filled by Wire_GlobalVariableServices (Files/Run/Wiring.h).
struct GlobalVariableServices
{
    // The running script's argument array (the interpreter): `*count`
    // arguments given, `*capacity` values writable. Null (or a null array)
    // means no script runs: no arguments, nothing to write.
    RValue* (*scriptArguments)(int32_t* count, int32_t* capacity);
    // Raises an event on every instance (the event dispatch).
    void (*performEventAll)(int32_t type, int32_t number);
};

// Copies the table; null restores "nothing available".
void GlobalVariables_SetServices(const GlobalVariableServices* services);
const GlobalVariableServices& GlobalVariables_Services();

// The setting behind font_texture_page_size.
constexpr int32_t kFontTexturePageSizeDefault = 1024;
int32_t FontTexturePageSize_Get();
void FontTexturePageSize_Set(int32_t size);

// ---- Global-variable flags ---------------------------------------------------------------

// (Re)allocates the flag table, all zero.
void GlobalVariableFlags_Init();
// The flag byte of user global variable `id`; 0 below 100000 or past the table.
uint8_t Variable_GlobalFlags(int32_t id);

// ---- Scope chain ---------------------------------------------------------------------------

// Assigns through the scope chain: the first scope (that takes variables)
// holding a set value in the slot, else the head scope.
void ScopeChain_SetVariable(int32_t slotId, int32_t index, const RValue* value);
// Unsets the variable in the first scope holding it; false when its flags
// mark it not deletable. True when no scope holds it.
bool ScopeChain_DeleteVariable(int32_t slotId, int32_t index);

// ---- Working directory ------------------------------------------------------------------------

// Sets the working directory to "assets/" when none is set yet.
void WorkingDirectory_SetDefault();
