// The validator of every place an instance's state lives (see
// Platform/Assert.h): its flags, its room's lists, its object's lists, the
// instance-id map, the cached lists of the activation commands, its layer's
// element and the pending lists of the game loop. The step runs it around
// every flush, room moves and saved-game loads run it when they are done,
// and saves before they write, in builds with assertions; tests and the test
// games run it where they like.
//
// The rules:
// - every room list of every live room is a chain of its count of live,
//   rooted instances, and no instance is held by two room lists or twice by
//   one; no room resource holds an instance;
// - an instance of the current room's active list is not marked as in the
//   deactivated list, one of the deactivated list is; an instance whose
//   deactivated flag does not answer its list waits in the pending
//   activation list for the flush that moves it (after a flush, none);
// - an instance marked destroyed is counted for deletion, and once the step
//   has deleted them (the settled point) none is left in a list;
// - a room at rest holds no pending change: its lists answer the flags, and
//   no instance of it is marked destroyed;
// - each object's own list holds exactly the current room's active-list
//   instances registered with it (an instance whose object change waits for
//   the flush stays registered with its old object), each once;
// - the id map names exactly the current room's instances, each once and
//   under its own id;
// - a cached list that is not stale names exactly what a rebuild would;
// - a layer element of a live room names an instance of that room under its
//   id; a room resource's element names no instance;
// - every instance of a pending list belongs to the current room.
// Without a current room (before the first room starts, or a step run on a
// stand-in room) only the rooms at rest and the room resources are checked.
#pragma once

enum class InstanceCheckPoint
{
    // Anywhere in a step: events may have left changes for the flush.
    BetweenFlushes,
    // Right after a flush of the pending lists: marked instances may still
    // wait for the step's deletion.
    Flushed,
    // After the step, a room move or a load: nothing waits.
    Settled,
};

// Null when every rule holds, else the first rule found broken, naming the
// instance (its id) where there is one. The text lives until the next call.
const char* Run_CheckInstances(InstanceCheckPoint point = InstanceCheckPoint::BetweenFlushes);
