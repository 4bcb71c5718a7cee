/*
 * Turns the plan's text into walks of ops. RoomIdsPlan_Read hands each line to ReadRow, which adds
 * to one plan; the first row it rejects sets the error and ends the reading, so the rows before it
 * stay in the plan.
 */
#include "games/room_ids/RoomIdsPlan.h"

#include "Files/IO/LoadSave.h"

#include <fstream>
#include <sstream>

namespace
{

// Joins the ops of one event in a word of the plan.
constexpr char kJoin = '+';

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // A separator at the end adds no empty part: "goto:" gives just "goto", while "a::b" keeps the
    // empty middle.
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

PlanWalk ReadWalk(std::istringstream& words)
{
    PlanWalk walk;
    words >> walk.name;
    std::string word;
    while (words >> word)
    {
        // "deact:plain+save" becomes the ops "deact:plain" and "save", both marked as sharing at
        // first.
        for (const std::string& op : Split(word, kJoin))
            walk.ops.push_back(PlanOp{op, Split(op, ':'), true});
        // The last op of a word ends its event. A word is never empty, so back() has an op.
        walk.ops.back().sharesEvent = false;
    }
    return walk;
}

// One row into the plan; false (with the plan's error set) on a row it
// does not know.
bool ReadRow(const std::string& line, RoomIdsPlan* plan)
{
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#')
        return true;
    if (kind == "records")
    {
        if (words >> plan->recordPrefix >> plan->firstMarker)
            return true;
    }
    else if (kind == "walk")
    {
        plan->walks.push_back(ReadWalk(words));
        if (!plan->walks.back().name.empty())
            return true;
    }
    plan->error = "unknown row: " + line;
    return false;
}

} // namespace

RoomIdsPlan RoomIdsPlan_Read(const char* name)
{
    RoomIdsPlan plan;
    std::ifstream in(std::string(GetSavePrefix()) + name);
    if (!in)
    {
        plan.error = std::string("no plan file ") + name;
        return plan;
    }
    std::string line;
    while (std::getline(in, line) && ReadRow(line, &plan))
    {
    }
    return plan;
}
