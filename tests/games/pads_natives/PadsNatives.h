// What the pads_natives test program and the test that runs it agree on.
//
// The program's one object, obj_probe, logs what its scripts see, one line
// per fact, each starting "pads: " or "natives: ":
//   - every step, the state of the pad it was told about (the slot of the
//     last "gamepad discovered" event, or none yet);
//   - every asynchronous system event: a gamepad event's "event_type" and
//     "pad_index", or the test library's callback event's "type" and "value";
//   - at the first step, the results of its native calls: functions of the
//     test library defined with external_define and called with
//     external_call, defines of libraries that must not load, the extension
//     package's function, and the call log of the extension's library;
// and ends the game at kPadsNativesLastStep.
//
// The pad is a replayed recording: the program installs the replay device
// source when the game data is read and plugs the recording
// kPadsNativesRecording (written by the test beside the program) at
// kPadsNativesPadPath at the steps below, one recorded frame a step from when
// the layer first reads it; it unplugs it in between. A recorded keyboard is
// plugged beside it and stays.
#pragma once

#include <cstdint>

constexpr int32_t kPadsNativesPlugStep = 2;
constexpr int32_t kPadsNativesUnplugStep = 50;
constexpr int32_t kPadsNativesReplugStep = 52;
constexpr int32_t kPadsNativesLastStep = 100;

// A closed device slot is tried again once every this many steps.
constexpr int32_t kPadsNativesRetrySteps = 32;

// Files beside the program: the pad's recording, and a keyboard's, which is
// plugged at kPadsNativesKeyboardPath at kPadsNativesPlugStep and stays.
constexpr const char* kPadsNativesRecording = "pad.evemu";
constexpr const char* kPadsNativesKeyboardRecording = "keyboard.evemu";
constexpr const char* kPadsNativesKeyboardPath = "/dev/input/event5";
constexpr int32_t kPadsNativesKeyboardSlot = 5;
constexpr const char* kPadsNativesPadPath = "/dev/input/event3";
constexpr int32_t kPadsNativesPadSlot = 3;

// Libraries the program asks for that are never loaded: an absolute name,
// one that climbs out of the bundle, and one the test puts in the save area
// only (kPadsNativesSavedLibrary).
constexpr const char* kPadsNativesSavedLibrary = "zksaved.so";
constexpr const char* kPadsNativesRefusedLibraries[] = {"/lib/x86_64-linux-gnu/libm.so.6",
                                                        "../assets/libzkfixture_linux.so", kPadsNativesSavedLibrary};

// The library external_define names (found in the bundle under a name
// variant: the test copies the test library there as kPadsNativesLibraryFile).
constexpr const char* kPadsNativesLibrary = "zkfixture.so";
constexpr const char* kPadsNativesLibraryFile = "libzkfixture_linux.so";

// The extension package: one library file (another copy of the test
// library) with an init, a final and one function scripts call, bound to
// the test library's zkfixture_ext_init, zkfixture_ext_final and
// zk_shape_nn_d.
constexpr const char* kPadsNativesPackage = "pads_natives_ext";
constexpr const char* kPadsNativesExtensionFile = "zkextension.so";
constexpr const char* kPadsNativesExtInit = "fixture_ext_init";
constexpr const char* kPadsNativesExtFinal = "fixture_ext_final";
constexpr const char* kPadsNativesExtMix = "fixture_ext_mix";
constexpr int32_t kPadsNativesExtInitId = 1;
constexpr int32_t kPadsNativesExtFinalId = 2;
constexpr int32_t kPadsNativesExtMixId = 3;

// A plain function of the test library the program defines with
// external_define and calls with external_call. Argument k is the number
// PadsNatives_Number(k) or the text PadsNatives_Text(k), as `kinds` says.
struct PadsNativesShape
{
    const char* symbol;
    const char* kinds; // one letter per argument: 'n' number, 't' text
    bool textResult;
};

inline double PadsNatives_Number(int32_t k)
{
    return 1.25 * (k + 1);
}

inline const char* PadsNatives_Text(int32_t k)
{
    constexpr const char* kTexts[] = {"alpha", "beta", "gamma", "delta"};
    return kTexts[k % 4];
}

// The shapes the program calls: numbers, texts, mixes of both, both kinds of
// result, and 16 doubles.
constexpr PadsNativesShape kPadsNativesShapes[] = {
    {"zk_shape_nn_d", "nn", false},
    {"zk_shape_0_d", "", false},
    {"zk_shape_tn_s", "tn", true},
    {"zk_shape_ntnt_d", "ntnt", false},
    {"zk_shape_tttt_s", "tttt", true},
    {"zk_doubles_5_d", "nnnnn", false},
    {"zk_doubles_16_s", "nnnnnnnnnnnnnnnn", true},
};

// A function of the test library found only under its runner-signature
// name; the program calls it, and the extension function, with these two
// numbers.
constexpr const char* kPadsNativesRunnerFunction = "zk_runner_sum";
constexpr double kPadsNativesCallFirst = 7.0;
constexpr double kPadsNativesCallSecond = 8.0;

// Defining it calls it at once: from a thread of its own it posts a system
// event whose map holds "type" = "zktest_callback" (the program logs it).
constexpr const char* kPadsNativesRegisterCallbacks = "RegisterCallbacks";

// The test library's call log, a text (see tests/native/NativeRecord.h).
constexpr const char* kPadsNativesLogFunction = "zktest_log";
