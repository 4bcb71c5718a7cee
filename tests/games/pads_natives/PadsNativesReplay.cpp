/*
 * Feeds recorded devices to the gamepad layer: one replay source is installed there, and the step
 * schedule then plugs and unplugs recordings on that same source.
 */
#include "games/pads_natives/PadsNativesReplay.h"

#include "Files/Base/Console.h"
#include "Files/IO/Linux/GamepadSourceReplay.h"
#include "games/pads_natives/PadsNatives.h"

#include <string>

namespace
{

GamepadReplaySource& Replay()
{
    // Static, because the gamepad layer is handed its address and the schedule needs the same
    // object at later steps.
    static GamepadReplaySource replay;
    return replay;
}

void Plug(const char* path, const char* recording)
{
    std::string error;
    if (!Replay().PlugFile(path, recording, &error))
    {
        g_pConsole->Output("pads: cannot plug %s: %s\n", recording, error.c_str());
        return;
    }
    Replay().SetAutoStep(path, true);
}

} // namespace

void PadsNativesReplay_Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Gamepad_SetDeviceSource(&Replay());
}

void PadsNativesReplay_AtStep(int32_t step)
{
    // Step 2 plugs keyboard and pad; step 52 plugs only the pad, as the keyboard was never
    // unplugged.
    if (step == kPadsNativesPlugStep)
        Plug(kPadsNativesKeyboardPath, kPadsNativesKeyboardRecording);
    if (step == kPadsNativesPlugStep || step == kPadsNativesReplugStep)
        Plug(kPadsNativesPadPath, kPadsNativesRecording);
    else if (step == kPadsNativesUnplugStep)
        Replay().Unplug(kPadsNativesPadPath);
}
