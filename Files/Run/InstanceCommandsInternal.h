// Shared by the files of the instance commands: the room they work on, the
// liveness test and the services table.
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Run/InstanceCommands.h"

#include <cstdint>

class CRoomRecord;

// The room being played, or null.
CRoomRecord* Commands_Room();
// Neither destroyed nor deactivated.
inline bool Commands_IsLive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) == 0;
}
// A CInstance record (object kind 1); raises "not an instance" otherwise.
bool Commands_CheckInstance(const CInstance* instance);
const InstanceCommandServices& Commands_Services();
// Marks the cache of the instance's side (deactivated or active) stale.
void InstanceCache_MarkSideStale(const CInstance* instance);
// Resets and frees the caches (InstanceCommands_Reset / _Free).
void InstanceCache_Reset();
void InstanceCache_Free();
// Null when each cache that is not stale holds what a rebuild would, else
// the rule broken (Files/Run/InstanceCheck.h).
const char* InstanceCache_Check();
// Resets the game-end state.
void GameEndState_Reset();
