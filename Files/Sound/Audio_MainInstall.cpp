// One call that wires the whole audio subsystem: every audio module's
// functions into the engine's service table, then the engine into the runner.
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/SoundHardware.h"

void Audio_Install()
{
    SoundHardware_InstallServices();
    AudioVoice_InstallEngineServices();
    Audio_Ogg_Install();
    Audio_Group_Install();
    Audio_InstallRunnerHooks();
}
