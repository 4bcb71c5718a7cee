// InitVLSFunctions: every family of built-in functions, registered in one
// fixed order. A built-in's id is its position in the registry, so this order
// fixes the ids of all of them. A family whose module is not built yet has no
// registrars in its row and registers nothing.
#include "Files/Run/Runner.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/VertexBuffer.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/Networking/Network.h"
#include "Files/Particle/ParticleBuiltins.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/LayerBuiltins.h"
#include "Files/Run/Run_Score.h"
#include "Files/Shader/Shader.h"

namespace
{

constexpr int kRegistrarsPerFamily = 3;

struct BuiltinFamily
{
    const char* progress;
    void (*registrars[kRegistrarsPerFamily])();
};

// Each row: the family's progress text and its registrars in their order.
constexpr BuiltinFamily kFamilies[] = {
    {"HighScore..", {HighScore_Load}},                 // the high-score table, read from its file
    {"Game..", {Game_RegisterBuiltins}},               // instance, motion and collision
    {"Math..", {Math_RegisterBuiltins}},               // math and language
    {"Graphic..", {Graphics_RegisterBuiltins}},        // drawing, surfaces, textures, display, skeletons
    {"Action..", {Action_RegisterBuiltins}},           // nothing on this platform
    {"File..", {File_RegisterBuiltins}},               // files, ini, HTTP, JSON, zip
    {"Resource..", {Resource_RegisterBuiltins}},       // assets
    {"Interaction..", {Interaction_RegisterBuiltins}}, // keyboard, mouse, platform queries
    {"3D..", {Gpu_RegisterBuiltins}},                  // matrices, GPU state, lighting
    {"Particle..", {Particles_RegisterBuiltins}},      // particles and effects
    {"Misc..", {Misc_RegisterBuiltins}},               // events, debug, reflection, dates, collector
    {"DS..", {DataStructures_RegisterBuiltins}},
    {"Sound..", {Sound_RegisterBuiltins}},     // audio
    {"Physics..", {Physics_RegisterBuiltins}}, // physics
    {"Gamepad..", {Gamepad_RegisterBuiltins}}, // gamepads; starts the devices
    {"Buffers..", {Buffer_RegisterBuiltins, VertexBuffer_RegisterBuiltins}},
    {"Networking..", {Network_RegisterBuiltins}}, // networking
    // Shaders, vertex formats, push stubs.
    {"Shaders..", {Shader_RegisterBuiltins, VertexFormat_RegisterBuiltins, InitPushFunctions}},
    // The platform family ends with the language run-time's specials; the
    // layer built-ins come last (the sequence built-ins join them when they
    // exist).
    {"Zekko..", {Platform_RegisterBuiltins, Win8_RegisterBuiltins, Layer_RegisterBuiltins}},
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
