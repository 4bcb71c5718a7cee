// The timeline built-ins over the timeline table: queries, adding and
// deleting timelines, and adding and removing moments.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Type.h"
#include "Files/TimeLine/TimeLine.h"

namespace
{

// The handlers here turn script calls into operations on the timeline table. Existence, name and
// deletion pass the id straight to the TimeLine_ functions, while handlers that read or change a
// timeline's contents first fetch it through TimelineArg and do nothing more when that gives null.
// Queries with a fallback write it before checking anything, so an early return still leaves a
// defined answer. The handlers that clear or add moments do not touch the result.
constexpr int kArgTimeline = 0;
constexpr int kArgStep = 1;
constexpr int kArgScript = 2;
constexpr double kNoTimeline = -1.0;

constexpr const char* kDeleteMissing = "Trying to delete non-existing timeline.";
constexpr const char* kMomentAddDeprecated = "timeline_moment_add :: deprecated function\n";

// The timeline the first argument names, or null (the count checked first).
CTimeLine* TimelineArg(int argc, RValue* args, int needed)
{
    // Null covers both a failed count check and an id without a timeline, so callers can't tell
    // the two apart and treat them alike.
    if (!ResourceBuiltin_Need(argc, needed))
        return nullptr;
    return TimeLine_Get(ZkGI32(args, kArgTimeline));
}

// A method value's id (a script id, a built-in index or -1), else the value
// read as an integer.
int32_t ScriptArg(RValue* args, int index)
{
    const RValue* value = &args[index];
    // This test has to come first, because the cast of value->ptr is only meaningful for a
    // callable value.
    if (JS_IsCallable(value))
        return Method_GetIndex(static_cast<ZkObjectBase*>(value->ptr));
    return ZkGI32(args, index);
}

} // namespace

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgTimeline + 1))
        ResourceBuiltin_SetReal(result, TimeLine_Exists(ZkGI32(args, kArgTimeline)) ? 1.0 : 0.0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ResourceBuiltin_Need(argc, kArgTimeline + 1))
        ResourceBuiltin_SetString(result, TimeLine_GetName(ZkGI32(args, kArgTimeline)));
}

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, TimeLine_Add());
}

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgTimeline + 1))
        return;
    // The delete call doubles as the existence test: when it fails, the error is raised and the
    // result stays at the 0 set above.
    if (!TimeLine_Delete(ZkGI32(args, kArgTimeline)))
    {
        RaiseRuntimeError("%s", kDeleteMissing);
        return;
    }
    ResourceBuiltin_SetReal(result, 1.0);
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset -1 keeps a missing timeline distinct from an empty one, whose count is 0.
    ResourceBuiltin_SetReal(result, kNoTimeline);
    const CTimeLine* timeline = TimelineArg(argc, args, kArgTimeline + 1);
    if (timeline != nullptr)
        ResourceBuiltin_SetReal(result, timeline->GetMomentCount());
}

// The step of the last moment; 0 for an empty timeline.
void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoTimeline);
    const CTimeLine* timeline = TimelineArg(argc, args, kArgTimeline + 1);
    // With three moments this asks for index 2. An empty timeline asks for index -1, so the 0 it
    // answers depends on GetMomentTime accepting that index.
    if (timeline != nullptr)
        ResourceBuiltin_SetReal(result, timeline->GetMomentTime(timeline->GetMomentCount() - 1));
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeLine* timeline = TimelineArg(argc, args, kArgTimeline + 1);
    if (timeline != nullptr)
        timeline->Clear();
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeLine* timeline = TimelineArg(argc, args, kArgStep + 1);
    if (timeline != nullptr)
        timeline->ClearMoment(ZkGI32(args, kArgStep));
}

// A step that has a moment already: that moment runs the script from now on.
void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CTimeLine* timeline = TimelineArg(argc, args, kArgScript + 1);
    if (timeline == nullptr)
        return;
    const int32_t step = ZkGI32(args, kArgStep);
    const int32_t script = ScriptArg(args, kArgScript);
    // FindMoment answers a negative value when the step has no moment, so index 0 counts as found.
    // Choosing between the two calls keeps a repeated add on one step from making a second moment.
    if (timeline->FindMoment(step) >= 0)
        timeline->SetMomentScript(step, script);
    else
        timeline->AddScriptMoment(step, script);
}

void F_TimelineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_pConsole->Output("%s", kMomentAddDeprecated);
}
