// A running audio engine for the recording tests: new audio switched on
// through a written OPTN chunk, no "-noaudio", the asynchronous-event locks,
// a capturing console, and every kind-73 event recorded with a copy of its
// buffer's bytes (taken while the event runs, before the buffer is deleted).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/IO/Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioRecord.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "support/CapturingConsole.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tools/gamedata/GameDataWriter.h"

namespace recordtest
{

// dataLength is the byte count the event's map states, while samples holds what the buffer really
// contained, so a test can check one against the other.
struct RecordingEvent
{
    int kind = 0;
    double bufferId = -1.0;
    double channelIndex = -1.0;
    double dataLength = -1.0;
    std::vector<int16_t> samples; // the buffer's used bytes as samples
};
// Being inline, this is one list for the whole program, whichever test file includes the header.
// SetUp empties it, so tests do not see each other's events.
inline std::vector<RecordingEvent> g_events;

// Called through the hook while Async_ProcessRequests runs. It does not filter by kind, and a
// buffer id that finds no buffer still records the event, with no samples.
inline void RecordEvent(int kind, int32_t map)
{
    RecordingEvent event;
    event.kind = kind;
    event.bufferId = AsyncTest_MapReal(map, "buffer_id");
    event.channelIndex = AsyncTest_MapReal(map, "channel_index");
    event.dataLength = AsyncTest_MapReal(map, "data_len");
    if (IBuffer* buffer = Buffer_Get(static_cast<int32_t>(event.bufferId)))
    {
        // Whole samples only: 3202 used bytes give 1601 samples, and an odd last byte would be
        // dropped. The copy below takes its size from this count, so it stays within the used
        // bytes.
        event.samples.resize(static_cast<size_t>(buffer->m_UsedSize) / sizeof(int16_t));
        std::memcpy(event.samples.data(), buffer->m_pData, event.samples.size() * sizeof(int16_t));
    }
    g_events.push_back(std::move(event));
}

class RecordFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        g_events.clear();
        Async_SetEventHook(RecordEvent);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        // Each global is saved before it is replaced, since TearDown restores from these members.
        m_savedEngine = Audio_EngineServices();
        Audio_SetEngineServices(nullptr);
        SetNewAudio(true);
        m_savedAudioOn = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true;
        Audio_ResetForTest();
    }

    void TearDown() override
    {
        Audio_ResetForTest();
        // Drains requests still queued after the reset while the hook and the capturing console
        // are in place, so they do not run in the next test.
        Async_ProcessRequests();
        Async_SetEventHook(nullptr);
        g_RunnerOptions.audioOn = m_savedAudioOn;
        SetNewAudio(false);
        Audio_SetEngineServices(&m_savedEngine);
        g_pConsole = m_savedConsole;
        // Clears the list hook for derived fixtures that set one; they need no TearDown of their
        // own for it.
        Mixer_SetSystemCaptureListHook(nullptr);
    }

    // Runs the asynchronous phase once: every posted event is raised.
    static void RunEvents() { Async_ProcessRequests(); }

    // g_pConsole points at this member during a test, so TearDown must restore the old console
    // before the fixture is destroyed.
    CapturingConsole m_console;

  private:
    // Builds a small game data image with the option on or off and puts it through the real GEN8
    // and OPTN loaders, so the setting is reached as it is for a game.
    void SetNewAudio(bool on)
    {
        GameDataOptions options;
        if (on)
            options.flags |= kGameDataOptionNewAudio;
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader{});
        writer.SetOptions(options);
        m_optionsImage = writer.Build();
        GameDataImage saved = g_GameDataImage;
        // The loaders work on the global image, which is pointed at the member's bytes for the two
        // loads and then put back.
        g_GameDataImage = {m_optionsImage.data(), uint32_t(m_optionsImage.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(Chunk(writer, "GEN8")));
        ASSERT_TRUE(Options_Load(Chunk(writer, "OPTN")));
        g_GameDataImage = saved;
        ASSERT_EQ(Options_UsesNewAudio(), on);
    }

    GameDataChunk Chunk(const CGameDataWriter& writer, const char* tag)
    {
        // Needs m_optionsImage already built. A chunk starts with its four-byte tag, then its
        // length at +4; the data follows the head. With a chunk at 100, the length is read from
        // bytes 104 to 107.
        const uint32_t at = writer.ChunkOffset(tag);
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, tag, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_optionsImage.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    tagIConsole* m_savedConsole = nullptr;
    AudioEngineServices m_savedEngine = {};
    bool m_savedAudioOn = false;
    std::vector<uint8_t> m_optionsImage;
};

} // namespace recordtest
