/*
 * Turns walks of ops into the plan text the room_ids program plays, runs the program and reads its
 * log back into a verdict for each walk. Walks come from table rows or from RandomWalk, which
 * draws ops by weight and tracks what has been made and saved so that an op has what it needs. A
 * play writes the plan, runs it, reads the log line by line and merges the result into one IdPlay.
 * When a run stops inside a walk, the next run gets the walks that have not begun, with record
 * markers moved on. The failure text is then built from the merged log.
 */
#include "tests/Linux/RoomIdsWalks.h"

#include <random>
#include <sstream>

namespace
{

// A random walk makes at most this many rooms (room_add, room_duplicate).
constexpr int32_t kMaxMadeRooms = 3;
// The plan's file in the save area; the program's arguments.
constexpr const char* kPlanFile = "plan.txt";
constexpr const char* kVirtualClock = "-virtualclock";
// A run saves at most this many records: the files read back after it.
constexpr int32_t kRecordsPerRun = 200;
// A play that keeps stopping ends after this many runs.
constexpr size_t kMaxRunsPerPlay = 16;
// The lines of a stopped run's standard error shown with its walk.
constexpr size_t kStopLines = 6;
const char* const kDataRooms[] = {"a", "b", "c", "d"};
const char* const kObjects[] = {"plain", "pers"};

// The chance of an op is its weight over the sum of its table, so adding a row or changing a
// weight shifts the picks, and with them the walks that existing seeds give.
struct OpWeight
{
    const char* kind;
    uint32_t weight;
};

// Moves are the most common op: the rules break on the way between rooms.
const OpWeight kWeights[] = {
    {"goto", 6},     {"restart", 1},   {"dup", 2},   {"add", 1},      {"persist", 1}, {"place", 2},
    {"create", 3},   {"destroy", 2},   {"deact", 2}, {"deactall", 1}, {"act", 1},     {"actall", 1},
    {"newlayer", 1}, {"droplayer", 1}, {"save", 1},  {"bsave", 1},    {"load", 1},    {"bload", 1},
};

// The one-event walks add the built-ins that change an instance's lists
// beside them, and join ops into one event.
const OpWeight kOneEventWeights[] = {
    {"goto", 6},     {"restart", 1},   {"dup", 2},         {"add", 1},         {"assign", 1}, {"persist", 1},
    {"place", 2},    {"create", 3},    {"createon", 2},    {"destroy", 2},     {"copy", 2},   {"change", 2},
    {"persvar", 1},  {"deact", 2},     {"deactall", 1},    {"deactregion", 1}, {"act", 1},    {"actall", 1},
    {"newlayer", 1}, {"droplayer", 1}, {"actlayer", 1},    {"deactlayer", 1},  {"save", 1},   {"bsave", 1},
    {"load", 1},     {"bload", 1},     {"gamerestart", 1},
};
// One op in this many shares its event with the next.
constexpr uint32_t kJoinOneIn = 4;
constexpr const char* kJoin = "+";

// One walk's choices. Only the engine's raw numbers are used (modulo), not
// the standard distributions, whose results differ between libraries.
class RandomWalk
{
  public:
    RandomWalk(uint32_t seed, IdWalkMix mix) : m_random(seed), m_mix(mix) {}

    // The next op, or ops joined into one event.
    std::string NextStep()
    {
        std::string step = NextOp();
        // The mix is tested first, so a kMoves walk spends no draw here. Each further op has the
        // same one in four chance, so an event can hold three ops or more.
        while (m_mix == IdWalkMix::kOneEvent && Below(kJoinOneIn) == 0)
            step += kJoin + NextOp();
        return step;
    }

  private:
    std::string NextOp()
    {
        std::string kind = Kind();
        // The checks below swap an op that cannot run yet for the one that makes it possible. An
        // assign needs a made room as its target, and Op would otherwise take a remainder by zero.
        if (kind == "assign" && m_made == 0)
            kind = "add";
        // At the limit a room-making op becomes a move, which keeps the made rooms within n0 to
        // n2.
        if ((kind == "dup" || kind == "add") && m_made >= kMaxMadeRooms)
            kind = "goto";
        // A load needs an earlier save of its own kind; a buffer save does not count for a file
        // load, nor the other way round.
        if (kind == "load" && !m_saved)
            kind = "save";
        if (kind == "bload" && !m_bufferSaved)
            kind = "bsave";
        return Op(kind);
    }

    uint32_t Below(uint32_t count) { return m_random() % count; }

    // Picks a number below the sum of the weights and walks down the table, taking each weight off
    // until the rest falls inside a row. In kWeights, a pick of 7 leaves 1 after goto (6) and 0
    // after restart (1), so it gives dup.
    template <size_t N> std::string KindOf(const OpWeight (&weights)[N])
    {
        uint32_t total = 0;
        for (const OpWeight& w : weights)
            total += w.weight;
        uint32_t pick = Below(total);
        for (const OpWeight& w : weights)
        {
            if (pick < w.weight)
                return w.kind;
            pick -= w.weight;
        }
        // The pick is below the total, so the loop has already returned; this line only gives the
        // function a value on its last path.
        return weights[0].kind;
    }

    std::string Kind() { return m_mix == IdWalkMix::kOneEvent ? KindOf(kOneEventWeights) : KindOf(kWeights); }

    // Chooses evenly among the data rooms and the rooms made so far. With two made, the pick is 0
    // to 5: 0 to 3 are a to d, 4 is n0 and 5 is n1.
    std::string Room()
    {
        const uint32_t data = uint32_t(std::size(kDataRooms));
        const uint32_t pick = Below(data + uint32_t(m_made));
        return pick < data ? kDataRooms[pick] : "n" + std::to_string(pick - data);
    }

    std::string Object() { return kObjects[Below(uint32_t(std::size(kObjects)))]; }

    // Writes the op with its arguments and records its effect on the walk's state. NextOp must
    // have settled the kind before, since nothing here checks whether the op can run.
    std::string Op(const std::string& kind)
    {
        if (kind == "goto" || kind == "dup")
        {
            // The room is drawn before the count goes up, so a dup cannot name the room it is
            // about to make.
            const std::string op = kind + ":" + Room();
            m_made += kind == "dup" ? 1 : 0;
            return op;
        }
        if (kind == "persist")
            return kind + ":" + Room() + ":" + (Below(2) != 0 ? "1" : "0");
        if (kind == "place")
            return kind + ":" + Room() + ":" + Object();
        if (kind == "create" || kind == "destroy" || kind == "deact" || kind == "act" || kind == "createon" ||
            kind == "copy")
            return kind + ":" + Object();
        if (kind == "change")
            return kind + ":" + Object() + ":" + Object();
        if (kind == "persvar")
            return kind + ":" + Object() + ":" + (Below(2) != 0 ? "1" : "0");
        if (kind == "assign")
            return kind + ":n" + std::to_string(Below(uint32_t(m_made))) + ":" + Room();
        // Kinds that take no arguments end here, and three of them change what later ops may do:
        // add makes a room, save and bsave allow their loads.
        m_made += kind == "add" ? 1 : 0;
        m_saved = m_saved || kind == "save";
        m_bufferSaved = m_bufferSaved || kind == "bsave";
        return kind;
    }

    std::mt19937 m_random;
    IdWalkMix m_mix;
    // Counts rooms as their ops are chosen; the next one made is named n followed by this number.
    int32_t m_made = 0;
    bool m_saved = false;
    bool m_bufferSaved = false;
};

// The walk name a log line gives after `prefix`, up to the next space.
std::string NameAfter(const std::string& line, const std::string& prefix)
{
    // The line must start with the prefix, which the callers have checked. "ids: walk random-7
    // done: ..." gives "random-7"; with no later space the name runs to the end of the line.
    const size_t end = line.find(' ', prefix.size());
    return line.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
}

bool StartsWith(const std::string& line, const std::string& prefix)
{
    // A line shorter than the prefix compares as unequal, so no length check is needed.
    return line.compare(0, prefix.size(), prefix) == 0;
}

void ReadRecord(const std::string& line, IdRunLog* log)
{
    IdRecord record;
    std::istringstream words(line);
    std::string ids, saved, score, walk;
    // Fields are taken by position: the third, fifth and seventh words are kept and the others are
    // read only to step over them.
    words >> ids >> saved >> record.file >> score >> record.marker >> walk >> record.walk;
    log->records.push_back(record);
}

// Where the reading of a log stands: the walk it is in and the engine's
// lines since the program's last line.
struct LogReading
{
    // Engine lines carry no walk name, so a refused load is charged to this walk.
    std::string current;
    std::vector<std::string> engine;
};

// The index of the op a "walk <name> op <i> ..." line names, after `prefix`.
size_t OpIndex(const std::string& line, const std::string& prefix)
{
    const std::string op = " op ";
    const size_t at = line.find(op, prefix.size());
    // The number ends at the first character that is not a digit: "ids: walk random-7 op 12
    // goto:a" gives 12.
    return at == std::string::npos ? 0 : size_t(std::stoul(line.substr(at + op.size())));
}

void ReadWalkLine(const std::string& line, const std::string& prefix, LogReading* reading, IdRunLog* log)
{
    const std::string name = NameAfter(line, prefix);
    if (line.find(" begins: ") != std::string::npos)
    {
        reading->current = name;
        log->last = name;
        // The name and its entry are set together, which lets PlayOnce look up the last walk with
        // at().
        log->walks[name].begun = true;
    }
    else if (line.find(" done: ") != std::string::npos)
        log->walks[name].done = true;
    else if (line.compare(prefix.size() + name.size(), 4, " op ") == 0)
        log->walks[name].said[OpIndex(line, prefix)] = reading->engine;
}

void ReadLine(const std::string& line, LogReading* reading, IdRunLog* log)
{
    const std::string walk = "ids: walk ";
    const std::string fault = "ids: FAULT walk ";
    const std::string bad = "ids: BAD OP walk ";
    const std::string* current = &reading->current;
    // There is no else after this test: an engine line is kept for the next op and still goes on
    // to the check for a refused load below.
    if (!StartsWith(line, "ids: "))
        reading->engine.push_back(line);
    if (StartsWith(line, walk))
        ReadWalkLine(line, walk, reading, log);
    else if (StartsWith(line, fault))
        log->walks[NameAfter(line, fault)].faults.push_back(line);
    else if (StartsWith(line, bad))
        log->walks[NameAfter(line, bad)].badOps.push_back(line);
    else if (StartsWith(line, "ids: saved "))
        ReadRecord(line, log);
    else if (line.find("Game load failed") != std::string::npos)
        log->walks[*current].loadFailures.push_back(line);
    // Must come last, because ReadWalkLine copies these lines into the op's entry. Any line of the
    // program empties the list, so an op gets just the engine lines since the program line before
    // it.
    if (StartsWith(line, "ids: "))
        reading->engine.clear();
}

std::string RecordFile(const IdRecordNames& names, int32_t marker)
{
    return names.prefix + std::to_string(marker) + ".sav";
}

// Keeps the order of the walks. A walk that stopped halfway counts as begun, so it is not played
// again and cannot stop the next run too.
std::vector<IdWalk> NotBegun(const std::vector<IdWalk>& walks, const IdRunLog& log)
{
    std::vector<IdWalk> left;
    for (const IdWalk& walk : walks)
    {
        const auto found = log.walks.find(walk.name);
        if (found == log.walks.end() || !found->second.begun)
            left.push_back(walk);
    }
    return left;
}

// The first lines of what the run wrote to standard error, and the signal
// that ended it.
std::vector<std::string> StopLines(const GameRunResult& run)
{
    std::vector<std::string> lines;
    if (run.signal != 0)
        lines.push_back("ended by signal " + std::to_string(run.signal));
    std::istringstream errors(run.errors);
    std::string line;
    // The signal's line counts towards the limit, so a run ended by a signal shows at most five
    // lines of its errors. Blank lines are skipped without counting.
    while (lines.size() < kStopLines && std::getline(errors, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// One run of the walks; its log goes into the play's.
void PlayOnce(const std::vector<uint8_t>& image, const std::vector<IdWalk>& walks, const IdRecordNames& names,
              const std::vector<std::pair<std::string, std::string>>& files, IdPlay* play)
{
    TestGameRunSetup setup;
    setup.arguments = {kVirtualClock};
    setup.files = files;
    setup.files.push_back(
        {std::string(kTestGameSaveArea) + kPlanFile, RoomIdsWalks_Plan(names.prefix, names.firstMarker, walks)});
    // Which records a walk will save is not known before the run, so each name the run may use is
    // asked for.
    for (int32_t i = 0; i < kRecordsPerRun; ++i)
        setup.savedFiles.push_back(RecordFile(names, names.firstMarker + i));
    TestGameRun run = TestGame_Run("room_ids", image, setup);
    const IdRunLog log = RoomIdsWalks_ReadLog(run.result.output);
    for (const auto& [name, walk] : log.walks)
        play->log.walks[name] = walk;
    // A last walk without its done line is where the run stopped. This follows the merge above,
    // which would otherwise overwrite the lines set here.
    if (!log.last.empty() && !log.walks.at(log.last).done)
        play->log.walks[log.last].stopped = StopLines(run.result);
    for (const IdRecord& record : log.records)
    {
        play->log.records.push_back(record);
        play->records[record.file] = run.savedFiles[record.file];
    }
    play->runs.push_back(run.result);
}

void AppendLines(std::string* text, const char* title, const std::vector<std::string>& lines)
{
    // Writing no title for an empty list is what lets RoomIdsWalks_Failures take empty text to
    // mean success.
    if (lines.empty())
        return;
    *text += std::string("  ") + title + ":\n";
    for (const std::string& line : lines)
        *text += "    " + line + "\n";
}

} // namespace

IdWalk RoomIdsWalks_FromRow(const IdWalkRow& row)
{
    IdWalk walk{row.name, {}, row.fresh != nullptr ? row.fresh : ""};
    std::istringstream ops(row.ops);
    std::string op;
    // Splits at white space only, so ops joined by "+" stay together as one step.
    while (ops >> op)
        walk.ops.push_back(op);
    return walk;
}

std::vector<IdWalk> RoomIdsWalks_Random(uint32_t firstSeed, int32_t count, int32_t ops, IdWalkMix mix)
{
    const std::string prefix = mix == IdWalkMix::kOneEvent ? "one-event-" : "random-";
    std::vector<IdWalk> walks;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t seed = firstSeed + uint32_t(i);
        // Each walk has a generator of its own, so a failing "random-7" can be played alone from
        // first seed 7 with a count of 1 and the same mix and number of steps.
        RandomWalk random(seed, mix);
        IdWalk walk{prefix + std::to_string(seed), {}, ""};
        for (int32_t op = 0; op < ops; ++op)
            walk.ops.push_back(random.NextStep());
        walks.push_back(walk);
    }
    return walks;
}

std::string RoomIdsWalks_Text(const IdWalk& walk)
{
    std::string text;
    for (const std::string& op : walk.ops)
        text += (text.empty() ? "" : " ") + op;
    return text;
}

std::string RoomIdsWalks_Plan(const std::string& recordPrefix, int32_t firstMarker, const std::vector<IdWalk>& walks)
{
    // Two walks might give "records r 0", "walk random-7 goto:a dup:b" and "walk random-8 save",
    // one per line. Names must hold no space, since the log reader ends a name at the first one.
    std::string plan = "records " + recordPrefix + " " + std::to_string(firstMarker) + "\n";
    for (const IdWalk& walk : walks)
        plan += "walk " + walk.name + " " + RoomIdsWalks_Text(walk) + "\n";
    return plan;
}

IdRunLog RoomIdsWalks_ReadLog(const std::string& output)
{
    IdRunLog log;
    LogReading reading;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        ReadLine(line, &reading, &log);
    return log;
}

std::string RoomIdsWalks_Failures(const IdRunLog& log, const IdWalk& walk)
{
    const auto found = log.walks.find(walk.name);
    // A walk can be absent from the log, or present without having begun; both are reported alike,
    // without its ops.
    if (found == log.walks.end() || !found->second.begun)
        return "walk " + walk.name + " never began\n";
    const IdWalkLog& w = found->second;
    std::string text;
    if (!w.done)
        text += "  it did not run to its end\n";
    AppendLines(&text, "the program stopped", w.stopped);
    AppendLines(&text, "faults", w.faults);
    AppendLines(&text, "bad ops", w.badOps);
    AppendLines(&text, "refused loads", w.loadFailures);
    if (text.empty())
        return text;
    return "walk " + walk.name + ": " + RoomIdsWalks_Text(walk) + "\n" + text;
}

IdPlay RoomIdsWalks_Play(const std::vector<uint8_t>& image, const std::vector<IdWalk>& walks,
                         const IdRecordNames& names, const std::vector<std::pair<std::string, std::string>>& files)
{
    IdPlay play;
    IdRecordNames next = names;
    // If walks A, B and C are played and the first run stops in B, the second run plays only C,
    // and the log keeps what was said of A and B.
    for (std::vector<IdWalk> left = walks; !left.empty() && play.runs.size() < kMaxRunsPerPlay;)
    {
        PlayOnce(image, left, next, files, &play);
        const std::vector<IdWalk> after = NotBegun(left, play.log);
        // A run that began none of its walks would begin none again.
        if (after.size() == left.size())
            break;
        left = after;
        // Moves past the markers the last run could use, so records of different runs do not share
        // a file name: a first marker of 0 gives 0 to 199, then 200 to 399.
        next.firstMarker += kRecordsPerRun;
    }
    return play;
}
