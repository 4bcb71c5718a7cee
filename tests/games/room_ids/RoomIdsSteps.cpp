/*
 * Keeps, for the step in progress, which instances have run their Step, and gathers breaks of the
 * Step rule in one shared record. RoomIdsSteps_BeginStep must come before the step's first report,
 * or the last step's runs would count as repeats. Faults outlive that reset and wait for
 * RoomIdsSteps_Take.
 */
#include "games/room_ids/RoomIdsSteps.h"

#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

#include <set>
#include <utility>

namespace
{

struct StepRecord
{
    // The instances that ran their Step this step, by address and id.
    std::set<std::pair<const CInstance*, int32_t>> ran;
    std::vector<std::string> faults;
};

StepRecord s_steps;

bool ActiveInCurrentRoom(const CInstance* instance)
{
    constexpr uint32_t kNotActive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
    const CRoomRecord* room = Room_Current();
    // The instance is searched for by address, so one that has left the list is simply not found.
    for (const CInstance* i = room != nullptr ? room->activeFirst : nullptr; i != nullptr; i = i->roomNext)
        if (i == instance)
            return (i->instanceFlags & kNotActive) == 0;
    return false;
}

std::string Named(const CInstance* instance)
{
    const char* object = Object_Name(instance->objectIndex);
    return "instance " + std::to_string(instance->id) + " (" + (object != nullptr ? object : "?") + ")";
}

} // namespace

void RoomIdsSteps_BeginStep()
{
    s_steps.ran.clear();
}

void RoomIdsSteps_Ran(const CInstance* self)
{
    // Address and id together tell a new instance at a reused address from the old one.
    if (!s_steps.ran.insert({self, self->id}).second)
        s_steps.faults.push_back(Named(self) + " ran its Step event twice in one step");
    if (!ActiveInCurrentRoom(self))
        s_steps.faults.push_back(Named(self) + " ran its Step event though it is no active instance of room " +
                                 std::to_string(Room_CurrentIndex()));
}

std::vector<std::string> RoomIdsSteps_Take()
{
    std::vector<std::string> faults;
    faults.swap(s_steps.faults);
    return faults;
}
