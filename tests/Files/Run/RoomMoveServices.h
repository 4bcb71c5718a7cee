// The services a room fixture's own room moves (Run_EndRoom, Run_StartRoom)
// run with: the room transitions without services of their own, and the
// rooms asking the transitions' persistent-instance list which ids are
// carried, as the runner wires them.
#pragma once

#include "Files/Room/Room.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "Files/Run/Step.h"

class RoomMoveServices
{
  public:
    // After the room fixture's own SetUp, which installs the rooms' services.
    // With `flushActivations`, the step's flush moves instances between the
    // room's lists as the runner's does.
    void Install(bool flushActivations = false)
    {
        m_savedStep = Step_Services();
        if (flushActivations)
        {
            StepServices step = m_savedStep;
            step.applyActivationChanges = RoomStep_ApplyActivationChanges;
            Step_SetServices(&step);
        }
        m_saved = RoomTransition_Services();
        RoomTransition_SetServices(nullptr);
        RoomServices rooms = Room_Services();
        rooms.carriedCount = Run_PersistentInstanceCount;
        rooms.carriedAt = Run_PersistentInstanceAt;
        Room_SetServices(&rooms);
    }

    // Lets go of what the list still carries and puts the transitions'
    // services back.
    void Remove()
    {
        PersistentList_Free();
        RoomTransition_SetServices(&m_saved);
        Step_SetServices(&m_savedStep);
    }

  private:
    RoomTransitionServices m_saved = {};
    StepServices m_savedStep = {};
};
