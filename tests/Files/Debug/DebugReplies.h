// Reading the debugger's replies in tests, and building the requests the
// run-control tests send: the game-data sections that name code handles, the
// value encoding, the state reply's head and watch results; breakpoint and
// watch requests.
#pragma once

#include "tests/Files/Debug/DebugClient.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One value as the wire encodes it: the kind word and its body.
struct DebugWireValue
{
    uint32_t kind = 0;
    double number = 0; // reals, bools, int32 and int64 values
    std::string text;  // strings
    uint64_t handle = 0;
};
DebugWireValue DebugReplies_ReadValue(DebugReader* reader);
// The kind word's kind (flag bits cleared).
constexpr uint32_t DebugReplies_Kind(uint32_t kind)
{
    return kind & 0x0FFFFFFFu;
}

struct DebugGameEvent
{
    uint32_t type;
    uint32_t number;
    uint32_t codeIndex;
    uint64_t handle;
    std::string name;
};

// The sections of the game-data reply (command 2) up to the scripts.
struct DebugGameData
{
    uint32_t system = 0;                                             // 'VER_''s operating-system code
    std::map<std::string, uint32_t> codeIndexes;                     // 'CODE': by unit name
    std::map<std::string, std::vector<DebugGameEvent>> objectEvents; // 'OBJ_': by object name
    std::map<std::string, uint64_t> scriptHandles;                   // 'SCRT': by script name
    // The handle of an object's event; 0 when it has none.
    uint64_t EventHandle(const std::string& object, uint32_t type, uint32_t number) const;
};
// Nothing when a section is missing or cut short (the reason in *error).
std::optional<DebugGameData> DebugReplies_GameData(const DebugReply& reply, std::string* error);

// The head of a state reply (command 11): paused, and when paused with a
// current state, its code handle and position.
struct DebugPausedHead
{
    bool paused = false;
    uint64_t code = 0;
    uint32_t position = 0;
};
std::optional<DebugPausedHead> DebugReplies_StateHead(const DebugReply& reply);

// A watch reply (command 10): the values by tag.
std::optional<std::map<uint32_t, DebugWireValue>> DebugReplies_Watches(const DebugReply& reply);

struct DebugBreakpoint
{
    uint64_t address;
    bool on;
    std::vector<uint8_t> condition; // a compiled expression block, or none
};
std::vector<uint8_t> DebugReplies_BreakpointsBody(const std::vector<DebugBreakpoint>& breakpoints);
// A watch request's body: each expression block with its tag.
std::vector<uint8_t> DebugReplies_WatchesBody(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& watches);
// The block of an expression written in the assembler's listing; empty (and
// a test failure) when it does not assemble.
std::vector<uint8_t> DebugReplies_Expression(const std::string& listing, bool condition);
