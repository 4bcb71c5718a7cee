// The compiled units of the particles test program. Its scripts call the
// particle built-ins by name, as compiled code calls them, and log what they
// read as "particles: ..." lines. Two games share the program:
//
// With layers (obj_control's Control_* units): room 0 holds the layers
// "Instances" (0) and "Keep" (10), room 1 the layers "Instances" (0) and
// "Keep" (20); each room places one obj_control. The first step makes the
// types and systems below, the second logs the moved system's layer, the
// fourth freezes the emitter's system, the tenth logs the counts and goes to
// room 1, whose first step logs what came across. The screen is saved as
// room0.png on the second frame and as room1.png on room 1's second frame,
// which ends the game.
//
// Without layers (obj_legacy's Legacy_* units): one red disk in a system at
// depth 0, between obj_far (depth 10) and obj_near (depth -10); the screen is
// saved as screen.png on the second frame.
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

// Colours as the scripts give them, 0xBBGGRR.
constexpr double kRed = 255.0;
constexpr double kGreen = 65280.0;
constexpr double kBlue = 16711680.0;
constexpr double kCyan = 16776960.0;
constexpr double kYellow = 65535.0;

constexpr double kShapeDisk = 1.0;
constexpr double kBigDisk = 0.5;    // 32 pixels across
constexpr double kSmallDisk = 0.25; // 16 pixels across
constexpr double kShortLife = 6.0;
constexpr double kStreamLife = 4.0;
constexpr double kLongLife = 1000.0;
constexpr double kSeed = 7.0;
constexpr double kEffectFlare = 8.0;
constexpr double kEffectLarge = 2.0;
constexpr double kMovedDepth = -30.0;
constexpr double kSystemsLooked = 32.0;

// Steps of the game with layers, counted over both rooms.
constexpr int32_t kDepthLogStep = 2;
constexpr int32_t kFreezeStep = 4;
constexpr int32_t kFrozenFirstStep = 5;
constexpr int32_t kFrozenLastStep = 9;
constexpr int32_t kRoomChangeStep = 10;
constexpr int32_t kSavedFrame = 2;

struct Systems
{
    double shortLived = -1.0;    // one red disk at (40, 40)
    double streamed = -1.0;      // a green stream over (100..120, 20..40)
    double drawnByScript = -1.0; // automatic draw off, drawn by the Draw event: cyan at (40, 110)
    double undrawn = -1.0;       // automatic draw off, never drawn: cyan at (100, 110)
    double moved = -1.0;         // moved to depth -30
    double kept = -1.0;          // persistent on "Keep": blue at (180, 110)
    double dropped = -1.0;       // not persistent on "Keep": blue at (180, 40)
};

Systems s_Systems;
int32_t s_Step = 0;
int32_t s_FirstRoomFrames = 0;
int32_t s_SecondRoomFrames = 0;
bool s_InSecondRoom = false;
double s_FrozenFirst = -1.0;
double s_Emitter = -1.0;

double DiskType(double colour, double size, double life)
{
    const double type = Number("part_type_create", {});
    Call("part_type_shape", {type, kShapeDisk});
    Call("part_type_colour1", {type, colour});
    Call("part_type_alpha1", {type, 1.0});
    Call("part_type_size", {type, size, size, 0.0, 0.0});
    Call("part_type_life", {type, life, life});
    return type;
}

double SystemWith(double type, double x, double y)
{
    const double system = Number("part_system_create", {});
    Call("part_particles_create", {system, x, y, type, 1.0});
    return system;
}

double LayerSystemWith(bool persistent, double type, double x, double y)
{
    const double system = Number("part_system_create_layer", {"Keep", persistent ? 1.0 : 0.0});
    Call("part_particles_create", {system, x, y, type, 1.0});
    return system;
}

bool Ours(double system)
{
    const Systems& s = s_Systems;
    for (double own : {s.shortLived, s.streamed, s.drawnByScript, s.undrawn, s.moved, s.kept, s.dropped})
        if (own == system)
            return true;
    return false;
}

// The particles of the systems the game did not make: the effects' own.
double EffectParticles()
{
    double count = 0.0;
    for (double i = 0.0; i < kSystemsLooked; ++i)
        if (!Ours(i) && Number("part_system_exists", {i}) == 1.0)
            count += Number("part_particles_count", {i});
    return count;
}

double LayerDepthOf(double system)
{
    return Number("layer_get_depth", {Number("part_system_get_layer", {system})});
}

void MakeStream()
{
    const double type = DiskType(kGreen, kSmallDisk, kStreamLife);
    s_Systems.streamed = Number("part_system_create", {});
    s_Emitter = Number("part_emitter_create", {s_Systems.streamed});
    const double emitter = s_Emitter;
    Call("part_emitter_region", {s_Systems.streamed, emitter, 100.0, 120.0, 20.0, 40.0, 0.0, 0.0});
    Call("part_emitter_stream", {s_Systems.streamed, emitter, type, 2.0});
}

void Setup()
{
    Call("random_set_seed", {kSeed});
    Systems& s = s_Systems;
    s.shortLived = SystemWith(DiskType(kRed, kBigDisk, kShortLife), 40.0, 40.0);
    g_pConsole->Output("particles: count after creation %g\n", Number("part_particles_count", {s.shortLived}));
    MakeStream();

    const double cyan = DiskType(kCyan, kBigDisk, kLongLife);
    s.drawnByScript = SystemWith(cyan, 40.0, 110.0);
    Call("part_system_automatic_draw", {s.drawnByScript, 0.0});
    s.undrawn = SystemWith(cyan, 100.0, 110.0);
    Call("part_system_automatic_draw", {s.undrawn, 0.0});

    s.moved = Number("part_system_create", {});
    Call("part_system_depth", {s.moved, kMovedDepth});
    g_pConsole->Output("particles: moved system's layer depth in its step %g\n", LayerDepthOf(s.moved));

    const double blue = DiskType(kBlue, kBigDisk, kLongLife);
    s.kept = LayerSystemWith(true, blue, 180.0, 110.0);
    s.dropped = LayerSystemWith(false, blue, 180.0, 40.0);
    g_pConsole->Output("particles: on Keep %s %s\n",
                       Text("layer_get_name", {Number("part_system_get_layer", {s.kept})}).c_str(),
                       Text("layer_get_name", {Number("part_system_get_layer", {s.dropped})}).c_str());

    Call("effect_create_above", {kEffectFlare, 280.0, 80.0, kEffectLarge, kYellow});
}

void FirstRoomStep()
{
    const Systems& s = s_Systems;
    if (s_Step == 1)
        Setup();
    else if (s_Step == kDepthLogStep)
        g_pConsole->Output("particles: moved system's layer depth after its step %g\n", LayerDepthOf(s.moved));
    else if (s_Step == kFreezeStep)
    {
        g_pConsole->Output("particles: stream count %g\n", Number("part_particles_count", {s.streamed}));
        // Frozen, the stream's last particles stay; running, they would die
        // within their life with the stream stopped.
        Call("part_system_automatic_update", {s.streamed, 0.0});
        Call("part_emitter_stream", {s.streamed, s_Emitter, 0.0, 0.0});
    }
    else if (s_Step == kFrozenFirstStep)
        s_FrozenFirst = Number("part_particles_count", {s.streamed});
    else if (s_Step == kFrozenLastStep)
        g_pConsole->Output("particles: frozen stream count %g then %g\n", s_FrozenFirst,
                           Number("part_particles_count", {s.streamed}));
    else if (s_Step == kRoomChangeStep)
    {
        g_pConsole->Output("particles: count after %d steps %g\n", s_Step - 1,
                           Number("part_particles_count", {s.shortLived}));
        g_pConsole->Output("particles: effect particles before the room change %g\n", EffectParticles());
        Call("room_goto", {1.0});
    }
}

void SecondRoomStep()
{
    const Systems& s = s_Systems;
    const double layer = Number("part_system_get_layer", {s.kept});
    g_pConsole->Output("particles: next room dropped exists %g, kept exists %g count %g on %s depth %g\n",
                       Number("part_system_exists", {s.dropped}), Number("part_system_exists", {s.kept}),
                       Number("part_particles_count", {s.kept}), Text("layer_get_name", {layer}).c_str(),
                       Number("layer_get_depth", {layer}));
    g_pConsole->Output("particles: effect particles after the room change %g\n", EffectParticles());
}

void Control_Step(CInstance*, CInstance*)
{
    ++s_Step;
    if (s_Step <= kRoomChangeStep)
        FirstRoomStep();
    else if (!s_InSecondRoom)
    {
        s_InSecondRoom = true;
        SecondRoomStep();
    }
}

void Control_Draw(CInstance*, CInstance*)
{
    if (s_Systems.drawnByScript >= 0.0)
        Call("part_system_drawit", {s_Systems.drawnByScript});
}

void Control_DrawGUIEnd(CInstance*, CInstance*)
{
    if (!s_InSecondRoom)
    {
        if (++s_FirstRoomFrames == kSavedFrame)
        {
            Call("screen_save", {"room0.png"});
            g_pConsole->Output("particles: saved room 0\n");
        }
        return;
    }
    if (++s_SecondRoomFrames == kSavedFrame)
    {
        Call("screen_save", {"room1.png"});
        g_pConsole->Output("particles: saved room 1\n");
        EndGame(0.0);
    }
}

// ---- Without layers -------------------------------------------------------------------

void Legacy_Step(CInstance*, CInstance*)
{
    if (++s_Step != 1)
        return;
    Call("random_set_seed", {kSeed});
    const double system = SystemWith(DiskType(kRed, kBigDisk, kLongLife), 48.0, 42.0);
    Call("part_system_depth", {system, 0.0});
    g_pConsole->Output("particles: legacy count %g\n", Number("part_particles_count", {system}));
}

void Legacy_DrawGUIEnd(CInstance*, CInstance*)
{
    if (++s_FirstRoomFrames == kSavedFrame)
        SaveScreenAndEnd();
}

ZK_EVENT_UNIT(Control_Step)
ZK_EVENT_UNIT(Control_Draw)
ZK_EVENT_UNIT(Control_DrawGUIEnd)
ZK_EVENT_UNIT(Legacy_Step)
ZK_EVENT_UNIT(Legacy_DrawGUIEnd)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Control_Step), ZK_UNIT_ROW(Control_Draw),      ZK_UNIT_ROW(Control_DrawGUIEnd),
    ZK_UNIT_ROW(Legacy_Step),  ZK_UNIT_ROW(Legacy_DrawGUIEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "particles");
}
