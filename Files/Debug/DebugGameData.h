// The debugger's static description of the game (command 2), the debug
// companion file reply (command 21) and the text form of a value.
#pragma once

#include <cstdint>

class IBuffer;
class zkSocket;
struct RValue;
struct tagIConsole;

// Section tags (first character in the most significant byte).
constexpr uint32_t kDebugTagVersion = 0x5645525Fu;   // 'VER_'
constexpr uint32_t kDebugTagCode = 0x434F4445u;      // 'CODE'
constexpr uint32_t kDebugTagObjects = 0x4F424A5Fu;   // 'OBJ_'
constexpr uint32_t kDebugTagScripts = 0x53435254u;   // 'SCRT'
constexpr uint32_t kDebugTagNames = 0x46554E43u;     // 'FUNC'
constexpr uint32_t kDebugTagRooms = 0x43434F44u;     // 'CCOD'
constexpr uint32_t kDebugTagTimelines = 0x544D4C4Eu; // 'TMLN'

void Debug_SendGameData(zkSocket* connection, IBuffer* reply);
void Debug_SendZkDebug(zkSocket* connection, IBuffer* reply);
void Debug_FormatRValue(const RValue* value, tagIConsole* printer);
void Debug_WriteByteBlock(IBuffer* buffer, const uint8_t* bytes, int length);
int Debug_MarkIndexSent(int32_t index);
// Forgets every mark; the debugger's shutdown (Debugger_DestroyInterface)
// calls it.
void Debug_FreeSentMarks();

// interface settled
