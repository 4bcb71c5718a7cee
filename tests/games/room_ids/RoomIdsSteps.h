// The Step rule of the room_ids test program: each active instance of the
// current room runs its Step event at most once a step, and no instance
// runs it while it is not an active instance of the current room (one
// deactivated, destroyed, or held by a room at rest). obj_plain, obj_pers
// and obj_hook report each Step they run.
#pragma once

#include <string>
#include <vector>

class CInstance;

// A step begins: the controller's Begin Step, before it checks anything.
void RoomIdsSteps_BeginStep();
// `self` runs its Step event.
void RoomIdsSteps_Ran(const CInstance* self);
// The rule's breaks since the last call, one line each.
std::vector<std::string> RoomIdsSteps_Take();
