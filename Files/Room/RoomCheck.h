// The validator of a live room's instance lists (see Platform/Assert.h): the
// step runs it after every flush of the pending lists, in builds with
// assertions; tests run it on broken lists.
#pragma once

#include <cstdint>

class CInstance;
class CRoomRecord;
struct ObjectInstanceList;

// Null when the room's active and deactivated lists and every object's
// instance lists keep their rules, else the text of the first rule found
// broken. Null for a null room.
//
// The rules, once the pending lists are flushed:
// - each room list is a chain whose back links answer its forward links,
//   ending at the list's last instance after exactly its count;
// - the active list runs in ascending linked depth;
// - an instance of the active list is neither deactivated nor marked as in
//   the deactivated list; one of the deactivated list is marked as in it;
// - every instance of either list is a live collected object that the
//   collector keeps as a root, with its node in the instance-id map;
// - an object's own list holds exactly the active instances of that object,
//   each once, and its list with descendants holds only live instances of
//   the object or of a descendant.
const char* Room_CheckInstanceLists(const CRoomRecord* room);

// The pieces of the rules above, for the wider check of the game loop
// (Files/Run/InstanceCheck.h).
// A live collected instance: its slot in the object table is its own.
bool RoomCheck_IsLiveInstance(const CInstance* instance);
// The forward links, answered by the back links, reach `last` after exactly
// `count` instances.
bool RoomCheck_ChainHolds(const CInstance* first, const CInstance* last, int32_t count);
// The same of an object's instance list and its count of nodes.
bool RoomCheck_ObjectChainHolds(const ObjectInstanceList& list);
