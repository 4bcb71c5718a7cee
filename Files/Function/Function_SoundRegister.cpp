// The sound family's registration table. Its order fixes the functions' ids.
#include "Files/Function/Function_Sound.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_SoundInternal.h"

#include <cstdint>

namespace
{

// One built-in as the script sees it: the name it is called by, the function that runs, and the
// argument count given at registration. Rows hold only constants, so the whole table can be
// constexpr and needs no setup before it is walked.
struct SoundRow
{
    // Points at a string literal, which lives as long as the program, so the pointer stays valid
    // after registration whether or not the registry makes its own copy.
    const char* name;
    // A plain function pointer. Each handler named in the table must be declared in the internal
    // header with exactly this type, or the table does not compile.
    BuiltinHandler handler;
    // Handed on to the registry unchanged. Handlers that read through BuiltinArgs name a size of
    // their own, as audio_create_buffer_sound does with 6 here and BuiltinArgs<6> in its body, or
    // audio_queue_sound with 4 and BuiltinArgs<4>. Nothing ties the two numbers together at
    // compile time, so change both when a function gains or loses an argument.
    int32_t argumentCount;
};

// Rows left out because their operations are not part of this engine yet are
// marked where they would stand, so the order of the rest stays visible.
constexpr SoundRow kSoundRows[] = {
    {"MCI_command", F_MciCommand, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 0},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    // Not registered yet: audio_start_recording (1), audio_stop_recording (1),
    // audio_get_recorder_count (0), audio_get_recorder_info (1) -- recording.
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 0},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    // Not registered yet: audio_create_sync_group (1), audio_destroy_sync_group
    // (1), audio_play_in_sync_group (4), audio_start_sync_group (1),
    // audio_pause_sync_group (1), audio_resume_sync_group (1),
    // audio_stop_sync_group (1), audio_sync_group_get_track_pos (1),
    // audio_sync_group_debug (1), audio_sync_group_is_playing (1) -- sync
    // groups; audio_create_stream (1), audio_destroy_stream (1) -- file
    // streams; audio_debug (1) -- the audio debug overlay.
};

} // namespace

// Registers the whole family in one pass, from MCI_command down to audio_get_listener_count. As
// the order fixes the ids, moving a row, or putting one in or taking one out in the middle,
// changes the place of the rows after it. A handler can be swapped for another without disturbing
// the order, since only its pointer in the row changes.
void Sound_RegisterBuiltins()
{
    // The range loop takes its length from the array, so a new row is picked up with no count to
    // update. The last argument is 0 for each row; a function that needs another value there would
    // need a further field in SoundRow.
    for (const SoundRow& row : kSoundRows)
        Builtin_Register(row.name, row.handler, row.argumentCount, 0);
}
