// The fixture of the gesture tests: one object with every gesture sub-event
// (instance and global), an instance of it under window point (5, 5), the
// display at 96 dots per inch (0.1 inch is 9.6 pixels), and devices 0..9
// driven straight through the frame input. Every gesture event run is logged
// with a copy of its event data.
#pragma once

#include "tests/Files/Input/InputEventsFixture.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Input/Gestures.h"
#include "Files/Support/DsMap.h"
#include "Linux/X11Window.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace gesturetest
{

constexpr float kTestDpi = 96.0f;
constexpr int64_t kStepMicroseconds = 16000;
constexpr int32_t kOnX = 5; // inside the instance's box
constexpr int32_t kOnY = 5;

struct GestureRun
{
    int32_t number;
    std::vector<std::string> keys; // sorted
    std::map<std::string, double> data;
};

inline std::vector<GestureRun>& GestureRuns()
{
    static std::vector<GestureRun> runs;
    return runs;
}

class GestureTest : public inputtest::InputEventsTest
{
  protected:
    void SetUp() override
    {
        InputEventsTest::SetUp();
        m_dpiX = g_display.DisplayDpiX;
        m_dpiY = g_display.DisplayDpiY;
        g_display.DisplayDpiX = g_display.DisplayDpiY = kTestDpi;
        DsMutex_Init();
        InstanceIdMap_Init();
        Gestures_Shutdown();
        GestureRuns().clear();
        ReleaseAllDevices();
    }

    void TearDown() override
    {
        Gestures_Shutdown();
        ReleaseAllDevices();
        for (CInstance* instance : m_mapped)
            g_InstanceIdMap.Detach(instance->id);
        m_mapped.clear();
        GestureRuns().clear();
        g_display.DisplayDpiX = m_dpiX;
        g_display.DisplayDpiY = m_dpiY;
        Builtin_FreeAll();
        InputEventsTest::TearDown();
    }

    // Newer data; one object with the given gesture sub-events, its
    // instance under (5, 5) and in the instance-id map.
    void LoadListener(const std::vector<int32_t>& subs, uint32_t majorVersion = 2)
    {
        GameDataObject object = inputtest::Obj("gestures");
        inputtest::AddEvents(&object, kEventGesture, subs);
        LoadObjects({object});
        UseMajorVersion(majorVersion);
        CInstance* instance = Place(0, 0, 0);
        g_InstanceIdMap.Add(instance->id, instance);
        m_mapped.push_back(instance);
        SetBody(0, [](CInstance*, CInstance*) { GestureRuns().push_back(Snapshot()); });
    }

    static std::vector<int32_t> AllSubs()
    {
        std::vector<int32_t> subs;
        for (int32_t sub = 0; sub < kGestureSubEventCount; ++sub)
        {
            subs.push_back(sub);
            subs.push_back(sub + kGestureGlobalOffset);
        }
        return subs;
    }

    static GestureRun Snapshot()
    {
        GestureRun run = {Event_GetContext().number, {}, {}};
        CDS_Map* map = DsMap_Get(EventData_Get());
        if (map == nullptr)
            return run;
        for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key))
        {
            const std::string name = RValue_StringText(key);
            run.keys.push_back(name);
            run.data[name] = RValue_ToReal(&map->Find(key)->value);
        }
        std::sort(run.keys.begin(), run.keys.end());
        return run;
    }

    // The input layer's clear touches device 0 only.
    static void ReleaseAllDevices()
    {
        for (FrameMouse& mouse : g_FrameInput.mouse)
            mouse = FrameMouse{};
    }

    static void Finger(int32_t device, int32_t x, int32_t y, bool down = true)
    {
        FrameMouse& mouse = g_FrameInput.mouse[device];
        mouse.x = x;
        mouse.y = y;
        mouse.down[0] = down ? 1 : 0;
        mouse.pressed[0] = 0;
        mouse.released[0] = 0;
    }

    static void Lift(int32_t device) { Finger(device, g_FrameInput.mouse[device].x, g_FrameInput.mouse[device].y, false); }

    // One gesture phase at the next step's time; the runs it raised.
    std::vector<GestureRun> Step()
    {
        m_now += kStepMicroseconds;
        return StepAt(m_now);
    }

    std::vector<GestureRun> StepAt(int64_t now)
    {
        m_now = now;
        GestureRuns().clear();
        HandleGestures(now);
        std::vector<GestureRun> runs = GestureRuns();
        GestureRuns().clear();
        return runs;
    }

    static std::vector<int32_t> Numbers(const std::vector<GestureRun>& runs)
    {
        std::vector<int32_t> numbers;
        for (const GestureRun& run : runs)
            numbers.push_back(run.number);
        return numbers;
    }

    int64_t m_now = 0;
    float m_dpiX = 0.0f;
    float m_dpiY = 0.0f;
    std::vector<CInstance*> m_mapped;
};

} // namespace gesturetest
