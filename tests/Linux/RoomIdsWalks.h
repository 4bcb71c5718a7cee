// The walks the room_ids test program plays (its plan, see
// tests/games/room_ids/RoomIdsPlan.h and RoomIdsOps.h for the ops), its runs
// and what its log says of them.
#pragma once

#include "support/TestGameRun.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct IdWalk
{
    std::string name;
    std::vector<std::string> ops; // an op, or the ops of one event joined by '+'
    // The ops a fresh process runs after it loads one of the walk's records;
    // empty for the suite's usual ones.
    std::string fresh;
};

// A walk as a table writes it: its ops apart by spaces.
struct IdWalkRow
{
    const char* name;
    const char* ops;
    const char* fresh = nullptr;
};

IdWalk RoomIdsWalks_FromRow(const IdWalkRow& row);

// The ops a random walk chooses from: room moves, rooms made at run time,
// placements, creation, destruction, (de)activation, layers, saves and
// loads; or those and instance_copy, instance_change, the persistent
// variable, region and layer (de)activation, room_assign and game_restart,
// one op in four joined with the next into one event.
enum class IdWalkMix
{
    kMoves,
    kOneEvent,
};

// `count` walks "random-<seed>" (kOneEvent: "one-event-<seed>") of `ops`
// steps each, from the seeds firstSeed, firstSeed + 1, ...: every op valid
// (its rooms exist, a load follows a save of its kind), each walk the same
// on every machine.
std::vector<IdWalk> RoomIdsWalks_Random(uint32_t firstSeed, int32_t count, int32_t ops,
                                        IdWalkMix mix = IdWalkMix::kMoves);

// The plan file's text: the records row, then one row per walk.
std::string RoomIdsWalks_Plan(const std::string& recordPrefix, int32_t firstMarker, const std::vector<IdWalk>& walks);

// A walk's ops on one line, as the plan writes them.
std::string RoomIdsWalks_Text(const IdWalk& walk);

// What the log says of one walk.
struct IdWalkLog
{
    bool begun = false;
    bool done = false;
    std::vector<std::string> faults;       // "ids: FAULT ..." lines
    std::vector<std::string> badOps;       // "ids: BAD OP ..." lines
    std::vector<std::string> loadFailures; // the engine's refusals while it ran
    std::vector<std::string> stopped;      // what the program said when it stopped inside the walk
    // The engine's lines logged while each op ran (before its own line), by
    // the op's index.
    std::map<size_t, std::vector<std::string>> said;
};

// A record the log says was saved.
struct IdRecord
{
    std::string file;
    int32_t marker = 0;
    std::string walk;
};

struct IdRunLog
{
    std::map<std::string, IdWalkLog> walks;
    std::vector<IdRecord> records;
    std::string last; // the walk begun last
};

IdRunLog RoomIdsWalks_ReadLog(const std::string& output);

// Empty when the walk began, ran to its end and logged no fault, no bad op
// and no refused load; else what went wrong, every line of it.
std::string RoomIdsWalks_Failures(const IdRunLog& log, const IdWalk& walk);

// How a play names its records: <prefix><marker>.sav, the markers counting
// up from the first.
struct IdRecordNames
{
    std::string prefix;
    int32_t firstMarker = 0;
};

// What a play of walks left: every run's result, the log of all of them and
// the bytes of every record the log names.
struct IdPlay
{
    std::vector<GameRunResult> runs;
    IdRunLog log;
    std::map<std::string, std::string> records;
};

// Plays the walks on `image`, with `files` in the game's directory: one run
// of the room_ids program, or more when a run stops inside a walk (the
// engine crashed or aborted there), each later run playing the walks no run
// has begun yet, up to a bound on the runs.
IdPlay RoomIdsWalks_Play(const std::vector<uint8_t>& image, const std::vector<IdWalk>& walks,
                         const IdRecordNames& names,
                         const std::vector<std::pair<std::string, std::string>>& files = {});
