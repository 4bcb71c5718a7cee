// The fixture of the keyboard- and mouse-event tests: objects whose events
// all record into one log, instances with a 10 x 10 box sprite (so the
// point test is the box), and the frame input state driven either directly
// or through the input layer's own update.
#pragma once

#include "tests/Files/Run/EventTestSupport.h"
#include "tests/support/GameDataChunkAt.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/IO/IO_Input.h"
#include "Files/Input/InputEvents.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace inputtest
{

using eventtest::Obj;
using eventtest::On;

constexpr int32_t kBoxSize = 10;

// An object whose listed events of one type all run unit 0.
inline void AddEvents(GameDataObject* object, int32_t type, const std::vector<int32_t>& numbers)
{
    for (int32_t number : numbers)
        object->events[size_t(type)].push_back(On(number, 0));
}

class InputEventsTest : public eventtest::EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        // The default key map, and the input layer's first snapshot (which
        // takes the live layer from the frame) out of the way.
        IO_KeyMapReset();
        IO_Clear();
        IO_Update();
        Sprite_Init();
        m_savedLoop = InstanceLoop_Services();
        Wire_InstanceLoopServices();
        m_sprite = Sprite_AddEmpty();
        ASSERT_GE(m_sprite, 0);
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->width = kBoxSize;
        sprite->height = kBoxSize;
        sprite->frameCount = 1;
        sprite->bboxMode = kSpriteBBoxManual;
        sprite->bboxLeft = 0;
        sprite->bboxTop = 0;
        sprite->bboxRight = kBoxSize - 1;
        sprite->bboxBottom = kBoxSize - 1;
    }

    void TearDown() override
    {
        IO_Clear();
        g_FrameInput.anyKeyPressed = g_FrameInput.anyKeyReleased = g_FrameInput.anyKeyHeld = 0;
        InputEvents_SetServices(nullptr);
        Sprite_Init();
        InstanceLoop_SetServices(&m_savedLoop);
        GameHeader_Reset();
        EventTest::TearDown();
    }

    // Reads a header of the given major version (its first pass), keeping
    // the loaded objects' image current.
    void UseMajorVersion(uint32_t majorVersion)
    {
        const GameDataImage objects = g_GameDataImage;
        GameDataHeader header;
        header.majorVersion = majorVersion;
        CGameDataWriter writer;
        writer.SetHeader(header);
        m_headerImage = writer.Build();
        g_GameDataImage = {m_headerImage.data(), uint32_t(m_headerImage.size())};
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(m_headerImage, writer.ChunkOffset("GEN8"))));
        g_GameDataImage = objects;
    }

    // An instance of the object with the box sprite, its box at (x, y) to
    // (x + 10, y + 10).
    CInstance* Place(int32_t objectIndex, float x, float y)
    {
        CInstance* instance = AddInstance(objectIndex);
        instance->spriteIndex = m_sprite;
        instance->maskIndex = -1;
        Move(instance, x, y);
        return instance;
    }

    static void Move(CInstance* instance, float x, float y)
    {
        instance->x = x;
        instance->y = y;
        instance->instanceFlags |= kInstanceFlagBBoxDirty;
    }

    // Every event run so far as "type:number:i<n>", n the instance's place
    // in creation order; the log is then emptied.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        for (const eventtest::UnitRun& run : Runs())
            log.push_back(std::to_string(run.context.type) + ":" + std::to_string(run.context.number) + ":i" +
                          std::to_string(IndexOf(run.self)));
        eventtest::Units().runs.clear();
        return log;
    }

    int IndexOf(const CInstance* instance) const
    {
        for (size_t i = 0; i < m_instances.size(); ++i)
            if (m_instances[i] == instance)
                return int(i);
        return -1;
    }

    static void SetMouse(int32_t x, int32_t y)
    {
        g_FrameInput.mouse[kMouseEventDevice].x = x;
        g_FrameInput.mouse[kMouseEventDevice].y = y;
    }

    // The pointer at (x, y) through the live layer, then one input update.
    static void MoveMouseAndUpdate(int32_t x, int32_t y)
    {
        IO_SetMousePosition(x, y);
        IO_Update();
    }

    InstanceLoopServices m_savedLoop = {};
    int32_t m_sprite = -1;
    std::vector<uint8_t> m_headerImage;
};

} // namespace inputtest
