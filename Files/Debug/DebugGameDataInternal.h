// What the game-data reply's files share: the sections' writers and the
// code handle and index of a code unit.
#pragma once

#include <cstdint>

class CCode;
class IBuffer;

// The u64 handle of a code unit: the address of its byte code, 0 for a unit
// without byte code (compiled code, or none).
uint64_t DebugGame_CodeHandle(const CCode* code);
// The code index of a unit, -1 (sent as 0xFFFFFFFF) for none.
int32_t DebugGame_CodeIndex(const CCode* code);

// The sections after their tags, each writing to the reply's position.
void Debug_WriteCodeList(IBuffer* reply);
void Debug_WriteObjects(IBuffer* reply);
void Debug_WriteScripts(IBuffer* reply);
void Debug_WriteNames(IBuffer* reply);
void Debug_WriteRoomCodes(IBuffer* reply);
void Debug_WriteTimelines(IBuffer* reply);
