// Shared set-up of the collision tests (and of anything that asks collision
// questions of instances in a room): the instance-command fixture's live
// room and objects, plus real sprites in the sprite table with boxes,
// origins, frames, collision flags and optional per-pixel masks, the
// instance loop's sprite-shape hooks answered from that table, and the
// whole-pixel rounding option loaded from a written OPTN chunk.
//
// Typical use:
//   const int32_t box = AddBoxSprite(16, 16);          // 16x16, origin 0,0
//   LoadShapes({{"obj_a", box}, {"obj_b", box}});      // objects 0 and 1
//   CInstance* a = Place(0, 0, 0);
//   CInstance* b = Place(1, 16, 0, 1, 1, 45);           // scale 1, angle 45
#pragma once

#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/Collision.h"
#include "Files/Option/Options.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace collisiontest
{
using namespace commandtest;

// One object of LoadShapes: its name, sprite and mask (-1 none), solid flag.
struct ShapeObject
{
    const char* name;
    int32_t sprite = -1;
    int32_t mask = -1;
    bool solid = false;
};

// Rows of a mask frame: '#' solid, anything else empty.
using MaskRows = std::vector<std::string>;

class CollisionTest : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        m_savedLoop = InstanceLoop_Services();
        Sprite_Init();
        Wire_InstanceCommandServices();
    }

    void TearDown() override
    {
        CommandTest::TearDown(); // deletes the instances while the sprites still exist
        Collision_SetSkeletonServices(nullptr);
        InstanceCommands_SetServices(nullptr);
        InstanceLoop_SetServices(&m_savedLoop);
        Sprite_Init();
        Options_SetDefaults();
        Options_Free();
        GameHeader_Reset();
        g_GameDataImage = {nullptr, 0};
    }

    // A sprite of width x height pixels whose box covers the whole image,
    // with the given origin and frame count, neither precise nor rotated,
    // and no mask data (solid everywhere when a test sets it precise).
    int32_t AddBoxSprite(int32_t width, int32_t height, int32_t xOrigin = 0, int32_t yOrigin = 0, int32_t frames = 1)
    {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        sprite->width = width;
        sprite->height = height;
        sprite->xOrigin = xOrigin;
        sprite->yOrigin = yOrigin;
        sprite->frameCount = frames;
        sprite->bboxLeft = 0.0f;
        sprite->bboxTop = 0.0f;
        sprite->bboxRight = float(width - 1);
        sprite->bboxBottom = float(height - 1);
        sprite->precise = false; // a new sprite record asks for precise collision
        sprite->rotatedBox = false;
        return index;
    }

    // A precise sprite with one mask per frame from text rows (all frames
    // the same size); the box is the whole image.
    int32_t AddMaskSprite(const std::vector<MaskRows>& frames, int32_t xOrigin = 0, int32_t yOrigin = 0)
    {
        const int32_t width = int32_t(frames[0][0].size());
        const int32_t height = int32_t(frames[0].size());
        const int32_t index = AddBoxSprite(width, height, xOrigin, yOrigin, int32_t(frames.size()));
        CSprite* sprite = Sprite_Get(index);
        auto* masks = static_cast<SpriteMask*>(ZK_ALLOC_ZEROED(sizeof(SpriteMask) * frames.size()));
        for (size_t f = 0; f < frames.size(); ++f)
        {
            EXPECT_TRUE(CollisionMask_Allocate(&masks[f], width, height));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    masks[f].pixels[y * width + x] = frames[f][size_t(y)][size_t(x)] == '#' ? 1 : 0;
        }
        sprite->unpackedMasks = masks;
        sprite->unpackedMaskCount = int32_t(frames.size());
        sprite->separateMasks = true;
        sprite->masksUnpacked = true;
        sprite->precise = true;
        return index;
    }

    static CSprite* SpriteAt(int32_t index) { return Sprite_Get(index); }

    // Objects 0, 1, ... in the order given, without events.
    void LoadShapes(const std::vector<ShapeObject>& shapes)
    {
        GameDataObjects objects;
        for (const ShapeObject& shape : shapes)
        {
            GameDataObject object = Obj(shape.name);
            object.sprite = shape.sprite;
            object.mask = shape.mask;
            object.solid = shape.solid;
            objects.push_back(object);
        }
        LoadWith(objects, {});
    }

    // A new instance of `object` in the room at (x, y) with the given scales
    // and angle. Its box is marked out of date (flag 0x8) so that the first
    // test that reads it computes it: creation alone leaves the box of a
    // non-solid instance unset and not marked.
    CInstance* Place(int32_t object, float x, float y, float xScale = 1.0f, float yScale = 1.0f, float angle = 0.0f)
    {
        CInstance* instance = Make(object, x, y);
        if (instance == nullptr)
            return nullptr;
        instance->MarkDirty();
        instance->SetImageXScale(xScale);
        instance->SetImageYScale(yScale);
        instance->SetImageAngle(angle);
        return instance;
    }

    // Loads the game options with or without the whole-pixel rounding of
    // boxes and collisions.
    void UseWholePixels(bool wholePixels)
    {
        GameDataOptions options;
        if (wholePixels)
            options.flags |= kGameDataOptionOldRounding;
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader{});
        writer.SetOptions(options);
        m_optionsImage = writer.Build();
        g_GameDataImage = {m_optionsImage.data(), uint32_t(m_optionsImage.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(Chunk(writer, "GEN8")));
        ASSERT_TRUE(Options_Load(Chunk(writer, "OPTN")));
        ASSERT_EQ(Options_UsesOlderRounding(), wholePixels);
        // The objects' image stays the one the instances were made from.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
    }

  private:
    GameDataChunk Chunk(const CGameDataWriter& writer, const char* tag)
    {
        const uint32_t at = writer.ChunkOffset(tag);
        EXPECT_NE(at, 0u) << tag;
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, tag, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_optionsImage.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    InstanceLoopServices m_savedLoop{};
    std::vector<uint8_t> m_optionsImage;
};

} // namespace collisiontest

// interface settled
