// The plan of the room_ids test program: a text file the test writes into
// the save area, one row a line, words apart by spaces:
//
//   records <file prefix> <first marker>   the run saves its records as
//                                          <prefix><marker>.sav, the markers
//                                          counting up from the first
//   walk <name> <op> <op> ...              one walk, its ops in order
//
// An op is a word with its arguments after colons ("goto:b", "place:n0:pers");
// RoomIdsOps.h lists them. Ops joined by '+' ("deact:plain+save") share one
// event: they run one after the other in the same Begin Step. Blank lines and
// lines starting with "#" are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kRoomIdsPlanFile = "plan.txt";

struct PlanOp
{
    std::string text;               // as written
    std::vector<std::string> parts; // the name, then the arguments
    bool sharesEvent = false;       // the next op runs in the same event
};

struct PlanWalk
{
    std::string name;
    std::vector<PlanOp> ops; // those of one event stand together, joined
};

struct RoomIdsPlan
{
    std::string recordPrefix = "rec-";
    int32_t firstMarker = 1000;
    std::vector<PlanWalk> walks;
    std::string error; // empty when the whole file was read
};

// The plan in the save area's file `name`.
RoomIdsPlan RoomIdsPlan_Read(const char* name);
