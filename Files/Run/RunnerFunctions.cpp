// InitVLSFunctions: every family of built-in functions, registered in one
// fixed order. A built-in's id is its position in the registry, so this order
// fixes the ids of all of them. A family whose module is not built yet has no
// registrars in its row and registers nothing.
#include "Files/Run/Runner.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Shader/Shader.h"

namespace
{

constexpr int kRegistrarsPerFamily = 3;

void RegisterCallstack()
{
    Builtin_Register("debug_get_callstack", debug_get_callstack, kDebugCallstackArgCount, 0);
}

struct BuiltinFamily
{
    const char* progress;
    void (*registrars[kRegistrarsPerFamily])();
};

// Each row: the family's progress text and its registrars in their order.
constexpr BuiltinFamily kFamilies[] = {
    {"HighScore..", {}},             // the high-score table, read from its file
    {"Game..", {Game_RegisterBuiltins}}, // instance, motion and collision
    {"Math..", {}},                  // math and language
    {"Graphic..", {Graphics_RegisterBuiltins}},               // drawing, surfaces, textures, display, skeletons
    {"Action..", {}},                // nothing on this platform
    {"File..", {}},                  // files, ini, JSON, zip
    {"Resource..", {Resource_RegisterBuiltins}},              // assets
    {"Interaction..", {}},           // message dialogs, platform queries
    {"3D..", {Gpu_RegisterBuiltins}},                    // matrices, GPU state, lighting
    {"Particle..", {}},              // particles
    {"Misc..", {Event_RegisterBuiltins, RegisterCallstack, Event_RegisterAlarmBuiltins}}, // events, call stack, alarms
    {"DS..", {DataStructures_RegisterBuiltins}},
    {"Sound..", {}},                          // audio
    {"Physics..", {}},                        // physics
    {"Gamepad..", {}},                        // gamepads
    {"Buffers..", {Buffer_RegisterBuiltins}}, // then the vertex buffers
    {"Networking..", {}},                     // networking
    {"Shaders..", {Shader_RegisterBuiltins}}, // shaders, then vertex formats, push-notification stubs
    // The platform and runner family ends with the language run-time's
    // specials; its other built-ins, the other platforms' stubs and the
    // layer and sequence built-ins follow when they exist.
    {"Zekko..", {Special_RegisterBuiltins}},
};

} // namespace

void InitVLSFunctions()
{
    for (const BuiltinFamily& family : kFamilies)
    {
        g_pStartupConsole->Output("%s", family.progress);
        for (void (*registrar)() : family.registrars)
        {
            if (registrar != nullptr)
                registrar();
        }
    }
    g_pStartupConsole->Output("Fini\n");
}
