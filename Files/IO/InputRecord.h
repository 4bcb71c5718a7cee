// Capturing and replaying the frame input (see IO_Input.h), two ways:
//
// 1. The input file. With "-record <file>" every step's frame input is
//    appended raw to the file; with "-playback <file>" every step's frame
//    input is read from it instead of from the devices. The file has no
//    header: one fixed-size frame per step, native little-endian.
// 2. The replay recorder, behind the replay built-ins: selected parts of the
//    frame input recorded into a growing buffer, saved zlib-compressed in the
//    save area and played back, restoring the random generator so that the
//    game replays identically.
//
// Everything read from a file is checked before it is used: a short or
// corrupt input file ends playback, a replay whose header is damaged is
// refused, and a replay's frames end where its data ends.
//
// Main thread only.
#pragma once

#include "Files/Support/Random.h"

#include <cstdint>

class IBuffer;
struct FrameInput;

// ---------------------------------------------------------------------------
// Input file

constexpr int kInputFileFrameSize = 5146;

// Set by the command-line parser; each keeps a copy of the name (null clears
// that option). With both given the file is only read: playback wins.
void InputRecord_SetRecordFile(const char* fileName);   // "-record"
void InputRecord_SetPlaybackFile(const char* fileName); // "-playback"
// Clears both options (the parser starts every parse with clear flags).
void InputRecord_ClearOptions();

// Opens the file of the option given (closing any open one first): "w+b" to
// record, "rb" to play back, unbuffered. A file that cannot be opened leaves
// no file, and then nothing is read or written.
void InputFile_Open();
void InputFile_Close();
bool InputFile_IsRecording(); // a recording file is open
bool InputFile_IsPlaying();   // a playback file is open
// Reads one frame into g_FrameInput; does nothing once the file has no whole
// frame left.
void InputFile_ReadFrame();
// Appends g_FrameInput as one frame and flushes.
void InputFile_WriteFrame();
// The frame layout itself, for the two above.
void InputFile_EncodeFrame(const FrameInput& frame, uint8_t out[kInputFileFrameSize]);
void InputFile_DecodeFrame(const uint8_t in[kInputFileFrameSize], FrameInput* frame);

// ---------------------------------------------------------------------------
// Replay recorder

constexpr int32_t kReplayVersion = 20817;
constexpr int kReplayFlagMouse = 1;   // device 0
constexpr int kReplayFlagAllMice = 2; // all 10 devices; wins over kReplayFlagMouse
constexpr int kReplayFlagKeyboard = 4;
// Playback ends once this many bytes or fewer are left.
constexpr int kReplayEndSlack = 16;
constexpr int kReplayRecordBufferSize = 1024;
// A replay that inflates past this is refused.
constexpr int kReplayMaxBytes = 256 * 1024 * 1024;

struct InputRecorder
{
    char* name;            // read from a loaded replay; null when none
    int32_t reserved;      // written into the header
    IBuffer* pRecord;      // null when none
    IBuffer* pPlayback;    // null when none
    int32_t frameCount;    // frames recorded, or announced by a loaded replay
    int32_t countPosition; // where the frame count sits in the record buffer
    int32_t playbackLength;
    int32_t flags;
    int32_t framesHandled;
    bool playing;
    bool recording;
};

extern InputRecorder g_InputRecorder;

void InputRecorder_StartRecording(int flags);
void InputRecorder_Save(const char* fileName);
void InputRecorder_Load(const char* fileName);
void InputRecorder_StartPlayback();
void InputRecorder_RecordFrame();
void InputRecorder_PlayFrame();
void InputRecorder_StopRecording();
void InputRecorder_StopPlayback();
// Bytes of one frame record for these flags.
int InputRecorder_FrameRecordSize(int flags);
// Drops both buffers and the name and returns to idle (program end, tests).
void InputRecorder_Reset();

// Services of neighbouring subsystems, installed by them; null until then.
// Posts the asynchronous system event whose map holds
// "type" = "ReplayPlaybackStopped".
void InputRecorder_SetStopEventPoster(void (*post)());

constexpr const char* kReplayStoppedType = "ReplayPlaybackStopped";
