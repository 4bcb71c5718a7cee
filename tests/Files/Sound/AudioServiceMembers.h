// The audio tables' members of one module each, as the wiring names them,
// for fixtures that run some modules for real and leave the other modules'
// members empty or to stand-ins.
#pragma once

#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

// The voices, emitters and listener in the engine's table.
inline void AudioMembers_SetVoices()
{
    AudioEngineServices& engine = g_AudioEngineServices;
    engine.listenerCreate = AudioListener_Create;
    engine.listenerApply = AudioListener_Apply;
    engine.voiceSoundId = AudioVoice_SoundIdOf;
    engine.voicesTick = AudioVoice_TickAll;
    engine.emittersTick = AudioEmitter_TickAll;
    engine.stopAllNow = AudioVoice_StopAllNow;
    engine.voicesFree = AudioVoice_FreeAll;
    engine.emittersClearVoices = AudioEmitter_ClearAllVoices;
}

// The Ogg layer in the engine's and the voice layer's tables.
inline void AudioMembers_SetOgg()
{
    AudioEngineServices& engine = g_AudioEngineServices;
    engine.oggSetup = AudioOgg_Setup;
    engine.oggTick = AudioOgg_Tick;
    engine.oggServesFromMainThread = AudioOgg_ServesFromMainThread;
    engine.oggShutdown = AudioOgg_Shutdown;
    engine.oggSuspend = AudioOgg_Suspend;
    engine.oggResume = AudioOgg_Resume;
    engine.decompressOgg = AudioOgg_Decompress;
    AudioVoiceServices& voices = g_AudioVoiceServices;
    voices.oggPlaySound = AudioOgg_PlaySound;
    voices.oggStopSound = AudioOgg_StopSound;
    voices.oggPauseSound = AudioOgg_PauseSound;
    voices.oggResumeSound = AudioOgg_ResumeSound;
    voices.oggSetPosition = AudioOgg_SetPosition;
    voices.oggProbeStream = AudioOgg_ProbeStream;
    voices.oggChannelPosition = AudioOgg_ChannelPosition;
}

// The audio-group table in the engine's and the voice layer's tables.
inline void AudioMembers_SetGroups()
{
    AudioEngineServices& engine = g_AudioEngineServices;
    engine.groupsCreate = AudioGroup_CreateNamed;
    engine.groupCount = AudioGroup_Count;
    engine.groupsCollectSounds = AudioGroup_CollectSounds;
    engine.groupAdvanceProgress = AudioGroup_AdvanceProgress;
    engine.groupsTick = AudioGroup_Tick;
    engine.groupsShutdown = AudioGroup_FreeAll;
    g_AudioVoiceServices.groupIsLoaded = AudioGroup_IsLoaded;
}
