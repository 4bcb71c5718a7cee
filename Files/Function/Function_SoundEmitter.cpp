// The audio built-ins of emitters, falloff, the listener, the master gain
// and the listener masks.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Sound/AudioEmitter.h"

using namespace soundbuiltins;

namespace
{

// The listener the listener rows without an index work on.
constexpr int32_t kDefaultListener = 0;

// Which of an emitter's three values a getter answers.
enum class Axis
{
    // The enumerators serve as template arguments below, so the choice of component is fixed at
    // compile time for each getter.
    X,
    Y,
    Z
};

// Maps an axis to its place in the engine's three-float array: X is 0, Y is 1 and Z is 2.
double Pick(Axis axis, const float (&v)[3])
{
    switch (axis)
    {
    case Axis::X:
        return v[0];
    case Axis::Y:
        return v[1];
    // Z leaves the switch for the return below, which gives the function a return value on every
    // path.
    case Axis::Z:
        break;
    }
    return v[2];
}

// Fetches the whole position and keeps one component. A script that wants x, y and z therefore
// makes three separate engine queries, one for each getter.
template <Axis A> void EmitterPositionPart(RValue& result, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // Zeroed so that a component the engine call does not write is answered as 0 and not as an
    // undefined value.
    float v[3] = {0.0f, 0.0f, 0.0f};
    Audio_EmitterGetPosition(ZkGI32(a, 0), v);
    SetReal(result, Pick(A, v));
}

// The velocity twin of EmitterPositionPart; a change to how one handles its guard or defaults
// usually belongs in both.
template <Axis A> void EmitterVelocityPart(RValue& result, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    float v[3] = {0.0f, 0.0f, 0.0f};
    Audio_EmitterGetVelocity(ZkGI32(a, 0), v);
    SetReal(result, Pick(A, v));
}

} // namespace

// ---- Emitters and falloff ---------------------------------------------------------------

void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    // The new emitter's number goes back as a real, and scripts pass it as the first argument to
    // the other emitter built-ins.
    SetReal(result, Audio_CreateEmitter());
}

void F_AudioEmitterFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The number is not checked with Audio_EmitterExists before it is handed over.
    Audio_FreeEmitter(ZkGI32(a, 0));
}

void F_AudioEmitterExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, Audio_EmitterExists(ZkGI32(a, 0)));
}

void F_AudioEmitterPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    // The emitter and the coordinates are converted in argument order before the engine is called,
    // so an argument that fails to convert leaves the emitter's position unchanged.
    const int32_t emitter = ZkGI32(a, 0);
    const double x = ZkGR(a, 1);
    const double y = ZkGR(a, 2);
    const double z = ZkGR(a, 3);
    // Coordinates are narrowed to float, which holds whole numbers exactly only up to 16777216;
    // far larger positions lose their fine steps.
    Audio_EmitterPosition(emitter, float(x), float(y), float(z));
}

void F_AudioEmitterVelocity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    const int32_t emitter = ZkGI32(a, 0);
    const double vx = ZkGR(a, 1);
    const double vy = ZkGR(a, 2);
    const double vz = ZkGR(a, 3);
    // The components are passed in the units the script gave; no scaling by frame or time is done
    // here.
    Audio_EmitterVelocity(emitter, float(vx), float(vy), float(vz));
}

void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    // Read on its own line so the emitter is converted before the gain; inside the call the order
    // would be open.
    const int32_t emitter = ZkGI32(a, 0);
    Audio_EmitterGain(emitter, float(ZkGR(a, 1)));
}

void F_AudioEmitterPitch(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    const int32_t emitter = ZkGI32(a, 0);
    Audio_EmitterPitch(emitter, ZkGF(a, 1));
}

void F_AudioEmitterFalloff(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    const int32_t emitter = ZkGI32(a, 0);
    // Three numbers follow the emitter: reference, maximum and factor, in the same order
    // F_AudioPlaySoundAt uses. Nothing here checks that the maximum is above the reference.
    const double reference = ZkGR(a, 1);
    const double maximum = ZkGR(a, 2);
    const double factor = ZkGR(a, 3);
    Audio_EmitterFalloff(emitter, float(reference), float(maximum), float(factor));
}

void F_AudioEmitterGetGain(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_EmitterGetGain(ZkGI32(a, 0)));
}

void F_AudioEmitterGetPitch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_EmitterGetPitch(ZkGI32(a, 0)));
}

void F_AudioEmitterGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The guard and the argument reading are in the template, so this wrapper and the five after
    // it hold nothing but the choice of axis.
    EmitterPositionPart<Axis::X>(result, argc, args);
}

void F_AudioEmitterGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EmitterPositionPart<Axis::Y>(result, argc, args);
}

void F_AudioEmitterGetZ(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EmitterPositionPart<Axis::Z>(result, argc, args);
}

void F_AudioEmitterGetVx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EmitterVelocityPart<Axis::X>(result, argc, args);
}

void F_AudioEmitterGetVy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EmitterVelocityPart<Axis::Y>(result, argc, args);
}

void F_AudioEmitterGetVz(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EmitterVelocityPart<Axis::Z>(result, argc, args);
}

void F_AudioFalloffSetModel(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The model number is passed on as an integer without a range check, and it applies to no
    // particular emitter or sound in this call.
    Audio_SetFalloffModel(ZkGI32(a, 0));
}

// ---- The listener and the master gain ---------------------------------------------------

namespace
{

// (listener, x, y, z) starting at argument `first`.
void ListenerTriple(int32_t listener, const RValue* a, int first, void (*operation)(int32_t, double, double, double))
{
    // The start index lets one helper serve both argument layouts: 0 when the script gives only x,
    // y, z, and 1 when a listener number stands in front, so the values come from arguments 1, 2
    // and 3. The caller's BuiltinArgs view must cover first + 2.
    const double x = ZkGR(a, first);
    const double y = ZkGR(a, first + 1);
    const double z = ZkGR(a, first + 2);
    // The operation is passed in by the caller, position or velocity, and takes doubles, so
    // nothing is narrowed at this point, unlike the emitter calls.
    operation(listener, x, y, z);
}

// (listener, at x, at y, at z, up x, up y, up z) starting at argument `first`.
void ListenerOrientation(int32_t listener, const RValue* a, int first)
{
    // Two directions of three numbers each: v[0] to v[2] are the at vector and v[3] to v[5] the up
    // vector. With first = 1 the loop reads arguments 1 to 6, which is why the indexed handler
    // needs a view of seven.
    constexpr int kOrientationValues = 6;
    double v[kOrientationValues];
    for (int i = 0; i < kOrientationValues; ++i)
        v[i] = ZkGR(a, first + i);
    Audio_ListenerOrientation(listener, v[0], v[1], v[2], v[3], v[4], v[5]);
}

} // namespace

// Works on listener 0; F_AudioListenerSetPosition is the form that lets the script choose.
void F_AudioListenerPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    ListenerTriple(kDefaultListener, a, 0, Audio_ListenerPosition);
}

void F_AudioListenerVelocity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    ListenerTriple(kDefaultListener, a, 0, Audio_ListenerVelocity);
}

void F_AudioListenerOrientation(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    // Six values and no listener number, so reading starts at 0.
    const BuiltinArgs<6> a(argc, args);
    ListenerOrientation(kDefaultListener, a, 0);
}

void F_AudioListenerSetPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    // The listener number is converted while the call is being set up, before the helper reads the
    // three values, so the arguments are still converted from left to right.
    ListenerTriple(ZkGI32(a, 0), a, 1, Audio_ListenerPosition);
}

void F_AudioListenerSetVelocity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    ListenerTriple(ZkGI32(a, 0), a, 1, Audio_ListenerVelocity);
}

void F_AudioListenerSetOrientation(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<7> a(argc, args);
    // Argument 0 is the listener, so the at and up vectors start at argument 1.
    ListenerOrientation(ZkGI32(a, 0), a, 1);
}

void F_AudioListenerGetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The engine's answer is passed back as a number; this handler builds no map or array of its
    // own.
    SetReal(result, Audio_ListenerGetData(ZkGI32(a, 0)));
}

void F_AudioMasterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The one-argument form sets the gain of listener 0 only. The gain stays a double and is not
    // limited to a range here.
    Audio_SetMasterGain(kDefaultListener, ZkGR(a, 0));
}

void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    // The listener number comes first and is read into a local, so it is converted ahead of the
    // gain.
    const int32_t listener = ZkGI32(a, 0);
    Audio_SetMasterGain(listener, ZkGR(a, 1));
}

void F_AudioGetMasterGain(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetMasterGain(ZkGI32(a, 0)));
}

void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    SetReal(result, Audio_ListenerCount());
}

// Registered without arguments but reads its first one; a call that passes
// none asks about the default listener.
void F_AudioGetListenerInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    // The arguments are tested and read directly, without a BuiltinArgs view, because this handler
    // has to know whether the caller really passed one. The null test guards the read when there
    // is no argument array.
    const int32_t listener = argc > 0 && args != nullptr ? ZkGI32(args, 0) : kDefaultListener;
    SetReal(result, Audio_ListenerInfo(listener));
}

// ---- Listener masks ---------------------------------------------------------------------

void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    // The mask goes back to the script as a real; a double holds any 32-bit integer exactly, so no
    // bit of such a mask is lost.
    SetReal(result, Audio_GetListenerMask());
}

void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The mask is read as a 32-bit integer, so a fractional part cannot survive the conversion.
    // This is the general mask; the sound and emitter forms below take an id first.
    Audio_SetListenerMask(ZkGI32(a, 0));
}

void F_AudioSoundGetListenerMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_SoundGetListenerMask(ZkGI32(a, 0)));
}

void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    // The id is read before the mask and passed on without a check that it names something.
    const int32_t handle = ZkGI32(a, 0);
    Audio_SoundSetListenerMask(handle, ZkGI32(a, 1));
}

void F_AudioEmitterGetListenerMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_EmitterGetListenerMask(ZkGI32(a, 0)));
}

void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    // Same layout as the sound form: the id first, the mask second, both 32-bit integers.
    const int32_t emitter = ZkGI32(a, 0);
    Audio_EmitterSetListenerMask(emitter, ZkGI32(a, 1));
}
