// The instance built-ins: create, copy, change, destroy, count, find,
// deactivate and activate, over the instance commands.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Run/InstanceCommands.h"

namespace
{

// Argument positions.
constexpr int kArgX = 0;
constexpr int kArgY = 1;
constexpr int kArgDepth = 2;
// Shares position 2 with kArgDepth: the two create built-ins have the same layout and differ only
// in how this argument is taken.
constexpr int kArgLayer = 2;
constexpr int kArgCreateObject = 3;
constexpr int kArgTarget = 0;
constexpr int kArgFindIndex = 1;
constexpr int kArgCopyEvents = 0;
constexpr int kArgChangeObject = 0;
constexpr int kArgChangeEvents = 1;
constexpr int kArgDestroyEvent = 1;
constexpr int kArgPositionObject = 2;
// The highest position in the position-change layout, so the handler requires 3 + 1 = 4 arguments.
constexpr int kArgPositionEvents = 3;
constexpr int kArgIdIndex = 0;
constexpr int kArgNotMe = 0;
constexpr int kArgLeft = 0;
constexpr int kArgTop = 1;
constexpr int kArgWidth = 2;
constexpr int kArgHeight = 3;
constexpr int kArgInside = 4;
// Used only by deactivation, which therefore needs six arguments where activation stops at
// kArgInside and needs five.
constexpr int kArgRegionNotMe = 5;

// instance_destroy without a target destroys self, with its Destroy event.
constexpr int32_t kDestroyDefaultTarget = -1;
constexpr bool kDestroyDefaultEvent = true;

// The caller supplies the value for a null instance because the create built-ins disagree:
// creating by depth reports kCommandFailed, creating on a layer kCommandNoInstance.
double IdOf(const CInstance* instance, int32_t none)
{
    return instance != nullptr ? instance->id : none;
}

} // namespace

// Defined outside the unnamed namespace because the collision and grid handlers store their
// results through it too.
void GameBuiltin_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    // Counts are written as the highest position used plus one: the index is argument 1, so two
    // arguments are needed.
    if (!GameBuiltin_Have(argc, kArgFindIndex + 1))
        return;
    // Read in script order into locals; the command is then given self and other first, ahead of
    // both.
    const int32_t target = ZkGI32(args, kArgTarget);
    const int32_t n = ZkGI32(args, kArgFindIndex);
    GameBuiltin_SetReal(result, Command_InstanceFind(self, other, target, n));
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // A missing argument answers 0, the same as an instance that does not exist.
    GameBuiltin_SetReal(result, 0.0);
    if (!GameBuiltin_Have(argc, kArgTarget + 1))
        return;
    GameBuiltin_SetReal(result, Command_InstanceExists(self, other, ZkGI32(args, kArgTarget)) ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, 0.0);
    if (!GameBuiltin_Have(argc, kArgTarget + 1))
        return;
    GameBuiltin_SetReal(result, Command_InstanceCount(self, other, ZkGI32(args, kArgTarget)));
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored first so that too few arguments and a null instance from the command give the script
    // the same value.
    GameBuiltin_SetReal(result, kCommandFailed);
    if (!GameBuiltin_Have(argc, kArgCreateObject + 1))
        return;
    const float x = ZkGF(args, kArgX);
    const float y = ZkGF(args, kArgY);
    const int32_t depth = ZkGI32(args, kArgDepth);
    // The object is the last script argument but the first parameter of the command, so the order
    // changes between here and the call.
    const int32_t object = ZkGI32(args, kArgCreateObject);
    GameBuiltin_SetReal(result, IdOf(Command_InstanceCreateDepth(object, depth, nullptr, x, y), kCommandFailed));
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    if (!GameBuiltin_Have(argc, kArgCreateObject + 1))
        return;
    const float x = ZkGF(args, kArgX);
    const float y = ZkGF(args, kArgY);
    // The kind of the value picks the lookup: a string is taken as a layer name, anything else as
    // a layer id. The count check above must come first, since this looks directly at args[2].
    const bool byName = RValue_Kind(&args[kArgLayer]) == kRValueString;
    // Only the reader that fits the kind is run. The other variable gets a placeholder, null or 0,
    // which is not used because the call below branches on the same flag.
    const char* layerName = byName ? ZkGS(args, kArgLayer) : nullptr;
    const int32_t layerId = byName ? 0 : ZkGI32(args, kArgLayer);
    const int32_t object = ZkGI32(args, kArgCreateObject);
    CInstance* instance = byName ? Command_InstanceCreateLayerByName(object, layerName, nullptr, x, y)
                                 : Command_InstanceCreateLayer(object, layerId, nullptr, x, y);
    GameBuiltin_SetReal(result, IdOf(instance, kCommandNoInstance));
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandFailed);
    if (!GameBuiltin_Have(argc, kArgCopyEvents + 1))
        return;
    // The command's return value is stored directly, without IdOf, so its own failure value
    // reaches the script unchanged.
    GameBuiltin_SetReal(result, Command_InstanceCopy(self, ZkGB(args, kArgCopyEvents)));
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Object and flag are both required; with one missing, self is left as it is.
    if (!GameBuiltin_Have(argc, kArgChangeEvents + 1))
        return;
    const int32_t object = ZkGI32(args, kArgChangeObject);
    Command_InstanceChange(self, object, ZkGB(args, kArgChangeEvents));
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // There is no minimum count here, as both arguments are optional. No arguments give target -1
    // with the event, one gives that target with the event, and two let the script set the flag.
    const int32_t target = argc > kArgTarget ? ZkGI32(args, kArgTarget) : kDestroyDefaultTarget;
    // Tested apart from the target, so the flag can be given only together with a target in front
    // of it.
    const bool runDestroyEvent = argc > kArgDestroyEvent ? ZkGB(args, kArgDestroyEvent) : kDestroyDefaultEvent;
    Command_InstanceDestroy(self, other, target, runDestroyEvent);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgY + 1))
        return;
    // Converted one after the other into locals, which keeps x before y; as call arguments their
    // order would be unspecified.
    const auto arg0 = ZkGF(args, kArgX);
    const auto arg1 = ZkGF(args, kArgY);
    Command_PositionDestroy(arg0, arg1);
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgPositionEvents + 1))
        return;
    const float x = ZkGF(args, kArgX);
    const float y = ZkGF(args, kArgY);
    const int32_t object = ZkGI32(args, kArgPositionObject);
    // The script order is x, y, object, events, while the command takes object and events first.
    Command_PositionChange(object, ZkGB(args, kArgPositionEvents), x, y);
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    if (!GameBuiltin_Have(argc, kArgIdIndex + 1))
        return;
    GameBuiltin_SetReal(result, Command_InstanceIdGet(ZkGI32(args, kArgIdIndex)));
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgNotMe + 1))
        return;
    // self is passed along with the not-me flag because the command needs to know which instance
    // the flag refers to.
    Command_InstanceDeactivateAll(self, ZkGB(args, kArgNotMe));
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgTarget + 1))
        return;
    Command_InstanceDeactivateObject(self, other, ZkGI32(args, kArgTarget));
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // All six arguments are required, so leaving out the not-me flag makes the call do nothing.
    if (!GameBuiltin_Have(argc, kArgRegionNotMe + 1))
        return;
    const float left = ZkGF(args, kArgLeft);
    const float top = ZkGF(args, kArgTop);
    // The region is passed on as a corner with a width and height, not as two corners; a script
    // wanting x 10 to 50 passes left 10 and width 40.
    const float width = ZkGF(args, kArgWidth);
    const float height = ZkGF(args, kArgHeight);
    const bool inside = ZkGB(args, kArgInside);
    const bool notMe = ZkGB(args, kArgRegionNotMe);
    Command_InstanceDeactivateRegion(self, left, top, width, height, inside, notMe);
}

// Takes no arguments and ignores any given, so no count check is needed.
void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_InstanceActivateAll();
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgTarget + 1))
        return;
    Command_InstanceActivateObject(self, other, ZkGI32(args, kArgTarget));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Five arguments are enough here, as there is no not-me flag and self is not passed to the
    // command.
    if (!GameBuiltin_Have(argc, kArgInside + 1))
        return;
    const float left = ZkGF(args, kArgLeft);
    const float top = ZkGF(args, kArgTop);
    const float width = ZkGF(args, kArgWidth);
    const float height = ZkGF(args, kArgHeight);
    Command_InstanceActivateRegion(left, top, width, height, ZkGB(args, kArgInside));
}
