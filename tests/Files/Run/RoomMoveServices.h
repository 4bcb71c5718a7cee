// The services a room fixture's own room moves (Run_EndRoom, Run_StartRoom)
// run with: the room transitions without services of their own, and the
// rooms asking the transitions' persistent-instance list which ids are
// carried, as the runner wires them.
#pragma once

#include "Files/Room/Room.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RoomTransitionInternal.h"

class RoomMoveServices
{
  public:
    // After the room fixture's own SetUp, which installs the rooms' services.
    void Install()
    {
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
    }

  private:
    RoomTransitionServices m_saved = {};
};
