// Timelines: lists of moments, each a step number with code to run. An
// instance given a timeline runs the moments it passes (the step's timeline
// phase); the timeline built-ins create, fill, clear and delete timelines.
//
// The timeline table is global and used on the main thread only. A slot may
// be empty (a deleted timeline or an empty entry of the game data); a
// timeline's index is its slot number, and new timelines always go at the
// end, so an index never names another timeline later.
#pragma once

#include <cstdint>

struct CEventHandler;
struct GameDataChunk;
struct TimelineMomentEvent;

// ---- Limits and names ------------------------------------------------------------------------

// What TimeLine_GetName answers for an index without a timeline.
constexpr char kTimeLineUndefinedName[] = "<undefined>";
// The name pattern of timelines added at run time, and room for it.
constexpr char kTimeLineNewNameFormat[] = "__newtimeline%d";
constexpr int32_t kTimeLineNewNameSize = 128;

// ---- Moments ---------------------------------------------------------------------------------

// A moment's code: nothing, an event handler that the timeline owns (code
// from the game data), or a script id as timeline_moment_add_script gives it.
struct TimeLineMomentCode
{
    enum class Kind : uint8_t
    {
        None,
        Handler,
        Script,
    };
    Kind kind = Kind::None;
    CEventHandler* handler = nullptr; // Kind::Handler
    int32_t script = -1;              // Kind::Script

    static TimeLineMomentCode ForHandler(CEventHandler* h) { return {Kind::Handler, h, -1}; }
    static TimeLineMomentCode ForScript(int32_t id) { return {Kind::Script, nullptr, id}; }
};

// ---- One timeline ------------------------------------------------------------------------------

// The moments are two parallel arrays, times and codes, with one count: moment
// k is (times[k], codes[k]). Changes keep the steps ascending, one moment a
// step; moments loaded from the game data are taken in their stored order.
class CTimeLine
{
  public:
    CTimeLine();
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetMomentCount() const { return count; }
    // Moment k's code; Kind::None outside [0, count).
    TimeLineMomentCode GetEvent(int32_t k) const;
    // Moment k's step; 0 outside [0, count).
    int32_t GetMomentTime(int32_t k) const;
    // The moment with exactly that step, or -1.
    int32_t FindMoment(int32_t step) const;
    // The first moment whose step is >= position; the count when none is
    // (0 without moments).
    int32_t FirstMomentFrom(double position) const;
    // The last moment whose step is <= position; -1 when none is.
    int32_t LastMomentUpTo(double position) const;

    // Inserts a moment running the script at its sorted place; nothing when a
    // moment has that step already. False when out of memory.
    bool AddScriptMoment(int32_t step, int32_t script);
    // The moment with that step runs the script from now on (its previous
    // code is freed); nothing without such a moment.
    void SetMomentScript(int32_t step, int32_t script);
    // Frees every moment's code and empties both arrays.
    void Clear();
    // Removes the moment with that step, if there is one; the rest keep
    // their pairing and order.
    void ClearMoment(int32_t step);

    // Loaders only: empties the timeline and makes room for `capacity`
    // moments, then appends moments in ascending step order (the timeline
    // takes the handler, which may be null). False when out of memory.
    bool ReserveForLoad(int32_t capacity);
    void AppendLoaded(int32_t step, CEventHandler* handler);

  private:
    bool Grow(int32_t needed);
    bool InsertAt(int32_t index, int32_t step, const TimeLineMomentCode& code);

    CTimeLine* self; // set at creation, as the debugger expects
    int32_t count;
    int32_t capacity;
    int32_t* times;             // engine allocator
    TimeLineMomentCode* events; // engine allocator
};

// Frees a moment code's handler and its code unit (a script holds nothing).
void TimeLineMomentCode_Free(TimeLineMomentCode* code);

// ---- The timeline table ----------------------------------------------------------------------

// Frees both tables and starts them anew, empty.
void TimeLine_Init();
// The TMLN chunk: {count, count offsets of timeline records (0: empty
// slot)}; a record is {name offset, moment count n, n x {step, offset of the
// moment's code record (0: none)}}; a code record is one word, the code id.
// Every count and offset is checked against the image; a bad one fails the
// load (the console names the chunk) and leaves the table empty. Names point
// into the image.
bool TimeLine_Load(const GameDataChunk& chunk);
// Appends an empty timeline named "__newtimeline<index>"; its index, -1 when
// out of memory.
int32_t TimeLine_Add();
// The timeline, or null for an index outside the table or an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// Its name, or "<undefined>".
const char* TimeLine_GetName(int32_t index);
// The lowest index whose timeline exists and whose name equals `name`
// exactly, or -1.
int32_t TimeLine_Find(const char* name);
// The number of slots, and of slots holding a timeline.
int32_t TimeLine_Count();
int32_t TimeLine_CountLive();
// The game's preparation step for timelines: their code units are bound when
// they are loaded, so nothing is left to do; always true.
bool TimeLine_PrepareAll();
// Frees the timeline and its name; the slot stays, empty. False when no
// timeline is there.
bool TimeLine_Delete(int32_t index);
// Frees both tables and leaves them absent.
void TimeLine_FreeAll();

// ---- Hooks of the event dispatch, the step and the asset lookups ----------------------------

// Moment k of a timeline as the event dispatch runs it; false when the
// timeline or the moment does not exist.
bool TimeLine_GetMoment(int32_t index, int32_t moment, TimelineMomentEvent* out);
// The moment count (0 without a timeline) and moment k's step.
int32_t TimeLine_MomentCountOf(int32_t index);
int32_t TimeLine_MomentTimeOf(int32_t index, int32_t moment);
// The name, or null when no timeline is there.
const char* TimeLine_NameOrNull(int32_t index);

// interface settled
