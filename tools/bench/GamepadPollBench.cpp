// Gamepad poll benchmark: microseconds per Gamepad_Poll
//  - with no devices (the replay source with nothing plugged in: a poll tries
//    one closed slot's path),
//  - through the real source on this machine (whatever /dev/input holds),
//  - with four replayed pads, each sent a button, a stick move and a report
//    every poll (the sending is part of the figure).
//
// Usage: gamepad_poll_bench [polls]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/Linux/GamepadSource.h"
#include "Files/IO/Linux/GamepadSourceReplay.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsMap.h"

namespace
{

constexpr int kDefaultPolls = 200000;
// Polls made before the clock starts, so one-off work in the first polls after Gamepad_Init stays
// out of the figure.
constexpr int kWarmUpPolls = 1000;
constexpr int kPadCount = 4;
constexpr double kMicrosPerSecond = 1e6;

// A pad of the tests' kind: 11 buttons, six axes, one hat.
constexpr const char* kPadRecording = "N: Bench Pad\n"
                                      "I: 0003 1209 5b00 0001\n"
                                      "B: 00 0b 00 00 00 00 00 00 00\n"
                                      "B: 01 00 00 00 00 00 00 00 00\n"
                                      "B: 01 00 00 00 00 00 00 00 00\n"
                                      "B: 01 00 00 00 00 00 00 00 00\n"
                                      "B: 01 00 00 00 00 00 00 00 00\n"
                                      "B: 01 00 00 00 00 00 00 db 7c\n"
                                      "B: 03 3f 00 03 00 00 00 00 00\n"
                                      "A: 00 -32768 32767 16 128 0\n"
                                      "A: 01 -32768 32767 16 128 0\n"
                                      "A: 02 0 255 0 0 0\n"
                                      "A: 03 -32768 32767 16 128 0\n"
                                      "A: 04 -32768 32767 16 128 0\n"
                                      "A: 05 0 255 0 0 0\n"
                                      "A: 10 -1 1 0 0 0\n"
                                      "A: 11 -1 1 0 0 0\n";

// Swallows console output while the runs are timed, so that printing adds nothing to the cost of a
// poll.
struct SilentConsole : tagIConsole
{
    void Output(const char*, ...) override {}
};

// Plugging and sending both build their paths here, so slot 2 is "/dev/input/event2" in both
// places and the events reach the pad that was plugged.
std::string PathOf(int slot)
{
    return "/dev/input/event" + std::to_string(slot);
}

// Calls beforePoll ahead of each poll, inside the timed stretch as well, so its cost is counted.
// The index it receives starts again at 0 after the warm-up. polls must be above 0, since the
// total is divided by it.
template <typename Step> double MicrosPerPoll(int polls, Step&& beforePoll)
{
    for (int i = 0; i < kWarmUpPolls; ++i)
    {
        beforePoll(i);
        Gamepad_Poll();
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < polls; ++i)
    {
        beforePoll(i);
        Gamepad_Poll();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // The connection events are raised and their maps freed outside the timing.
    Async_ProcessRequests();
    // For example, 0.5 s spent over 200000 polls gives 2.5 microseconds per poll.
    return spent.count() * kMicrosPerSecond / polls;
}

// One full life of the gamepad code on one source. The source is set before Gamepad_Init and taken
// out only after Gamepad_Shutdown, so it must stay alive for the whole call. feed is null when
// nothing is to be sent; otherwise it is the same object as source.
double Run(GamepadSource* source, int polls, GamepadReplaySource* feed)
{
    Gamepad_SetDeviceSource(source);
    Gamepad_Init();
    const double micros = MicrosPerPoll(polls,
                                        [feed](int i)
                                        {
                                            if (feed == nullptr)
                                                return;
                                            // Three events for each of four pads, so twelve are
                                            // queued ahead of every poll.
                                            for (int pad = 0; pad < kPadCount; ++pad)
                                            {
                                                const std::string path = PathOf(pad);
                                                // Alternates 0 and 1 with the poll index, so the
                                                // button changes state at every poll instead of
                                                // repeating a value.
                                                feed->Send(path, EV_KEY, BTN_SOUTH, i & 1);
                                                // Sweeps the stick through the range the recording
                                                // declares, -32768 to 32767: poll 0 sends -32768,
                                                // poll 1 sends -32731, and poll 1772 has wrapped
                                                // round to -32740.
                                                feed->Send(path, EV_ABS, ABS_X, (i * 37) % 65536 - 32768);
                                                // In evdev a SYN_REPORT closes the group of events
                                                // before it, so the button and the stick move arrive
                                                // as one report.
                                                feed->Send(path, EV_SYN, SYN_REPORT, 0);
                                            }
                                        });
    Gamepad_Shutdown();
    Gamepad_SetDeviceSource(nullptr);
    return micros;
}

} // namespace

int main(int argc, char** argv)
{
    const int polls = argc > 1 ? atoi(argv[1]) : kDefaultPolls;
    // Text that is not a number reads as 0 and ends here too, which keeps the division in
    // MicrosPerPoll valid.
    if (polls <= 0)
    {
        fprintf(stderr, "usage: gamepad_poll_bench [polls]\n");
        return 1;
    }
    // The connection events carry maps, so the map lock and its hooks are set up before any run
    // can raise one.
    DsMutex_Init();
    Wire_DsLockHooks();
    Async_Init();
    static SilentConsole silent;
    // Kept so that both ways out below can put the original console back.
    tagIConsole* console = g_pConsole;
    g_pConsole = &silent;

    GamepadReplaySource empty;
    const double none = Run(&empty, polls, nullptr);
    const double real = Run(GamepadSource_Real(), polls, nullptr);
    GamepadReplaySource pads;
    for (int pad = 0; pad < kPadCount; ++pad)
    {
        // All pads are plugged before Run, so they are already present when Gamepad_Init is
        // called. Each has the same recording under its own path.
        std::string error;
        if (!pads.Plug(PathOf(pad), kPadRecording, &error))
        {
            g_pConsole = console;
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // The same object is passed twice: as the source that is polled and as the feed that receives
    // the events.
    const double four = Run(&pads, polls, &pads);

    g_pConsole = console;
    printf("polls: %d\n", polls);
    printf("no devices (replay):      %.3f us/poll\n", none);
    printf("real source (this host):  %.3f us/poll\n", real);
    printf("four replayed pads:       %.3f us/poll\n", four);
    return 0;
}
