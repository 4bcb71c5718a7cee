// Particle data written into buffers: the fields each flag selects, their
// order, data types and conversions, the colour word, the ranges that write
// nothing, the buffer position left where it was, and the errors of the
// three data built-ins.
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/PhysicsParticleWorld.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Physics/PhysicsForceFixture.h"

#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An index that names no buffer here: a test has the fixture's buffer and at most one of its own,
// and TearDown deletes them.
constexpr int32_t kNoBuffer = 77;
constexpr uint32_t kAllFields = 1 | 2 | 4 | 8 | 16;
// In written order: flags 4, position 8, velocity 8, colour 4 and category 4, so 28 bytes a
// particle.
constexpr int32_t kParticleBytes = 4 + 8 + 8 + 4 + 4;
// Writes begin at an odd, non-zero position, so one that started at 0, padded its fields or left
// the position moved would show.
constexpr int32_t kStart = 3;

// Each test gets a fresh world and a growing buffer. The data built-ins are called through their
// handlers with argument arrays, and the bytes are then read back by offset.
class PhysicsParticleDataTest : public physforce::PhysicsWorldFixture
{
  protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        m_buffer = Buffer_Create(64, kBufferGrow, 1);
        ASSERT_GE(m_buffer, 0);
        Buf()->Seek(kBufferSeekStart, kStart);
    }
    void TearDown() override
    {
        // Deletes all buffers, not just m_buffer, because a test may create its own and not delete
        // it.
        Buffer_DeleteAll();
        PhysicsWorldFixture::TearDown();
    }

    IBuffer* Buf() const { return Buffer_Get(m_buffer); }

    // Returns the new particle's index. Tests check it, since the ranges and offsets below depend
    // on the order of creation.
    int32_t Add(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t category)
    {
        const PhysicsParticleDef definition = {flags, position, velocity, colour, category};
        return m_world->particles->CreateParticle(definition);
    }

    // Two particles with fields that tell every data type apart: a flag
    // word with its top bit, fractions, and a negative category.
    void AddTwo()
    {
        ASSERT_EQ(Add(0x80000004u, b2Vec2(0.25f, -0.5f), b2Vec2(1.5f, 2.0f), {0x11, 0x22, 0x33, 0x44}, -7), 0);
        ASSERT_EQ(Add(8u, b2Vec2(3.0f, 4.0f), b2Vec2(-0.1f, 0.2f), {1, 2, 3, 4}, 9), 1);
    }

    // The offset counts from the buffer's start, so callers add kStart themselves. A double holds
    // each 32-bit value exactly, including flag words above the signed range.
    double Peek(int32_t offset, int type) const
    {
        RValue value = RValue_MakeUndefined();
        Buf()->Peek(offset, type, &value);
        return RValue_NumberOrZero(&value);
    }

    // Runs a handler with no self or other instance. The result must be -1 even when the call
    // writes nothing, so it tells a caller nothing about success.
    static void Call(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> values)
    {
        Args args(values);
        RValue result = RValue_MakeUndefined();
        handler(result, nullptr, nullptr, args.Count(), args.Data());
        EXPECT_EQ(RValue_NumberOrZero(&result), -1.0);
    }

    void GetData(uint32_t flags) { Call(F_PhysicsParticleGetData, {R(m_buffer), R(flags)}); }

    int32_t m_buffer = -1;
};

TEST_F(PhysicsParticleDataTest, EveryFieldInOrderWithItsTypeAndConversion)
{
    AddTwo();
    GetData(kAllFields);

    EXPECT_EQ(Buf()->m_Position, kStart) << "the position is set back";
    // The used size includes the three skipped bytes: 3 + 2 x 28 = 59.
    EXPECT_EQ(Buf()->m_UsedSize, kStart + 2 * kParticleBytes);
    struct Field
    {
        int32_t offset;
        int type;
        double first;
        double second;
    };
    // Room units are metres / 0.1.
    const Field fields[] = {
        {0, kBufferU32, 2147483652.0, 8.0}, {4, kBufferF32, 2.5, 30.0},
        {8, kBufferF32, -5.0, 40.0},        {12, kBufferF32, 15.0, -1.0},
        {16, kBufferF32, 20.0, 2.0},        {20, kBufferU32, double(0x44112233u), double(0x04010203u)},
        {24, kBufferS32, -7.0, 9.0},
    };
    // Position and velocity are both scaled: 0.25 m / 0.1 = 2.5 and 1.5 / 0.1 = 15. The colour's
    // fourth component goes in the top byte and the first three follow from high to low, so {0x11,
    // 0x22, 0x33, 0x44} reads 0x44112233.
    for (const Field& f : fields)
    {
        EXPECT_NEAR(Peek(kStart + f.offset, f.type), f.first, 1e-4) << "offset " << f.offset;
        EXPECT_NEAR(Peek(kStart + kParticleBytes + f.offset, f.type), f.second, 1e-4) << "offset " << f.offset;
    }
}

TEST_F(PhysicsParticleDataTest, EachFlagWritesOnlyItsOwnField)
{
    AddTwo();
    struct Case
    {
        uint32_t flag;
        int type;
        int32_t bytes;
        double value; // first particle's first value
    };
    // The sizes are per particle, so flag 2 ends at 3 + 2 x 8 = 19 and flag 16 at 3 + 2 x 4 = 11.
    const Case cases[] = {
        {1, kBufferU32, 4, 2147483652.0},        {2, kBufferF32, 8, 2.5},   {4, kBufferF32, 8, 15.0},
        {8, kBufferU32, 4, double(0x44112233u)}, {16, kBufferS32, 4, -7.0},
    };
    for (const Case& c : cases)
    {
        // Clears the previous case's size so that this one is measured alone. The position is
        // still kStart, so each case writes over the last.
        Buf()->m_UsedSize = 0;
        GetData(c.flag);
        EXPECT_EQ(Buf()->m_UsedSize, kStart + 2 * c.bytes) << "flag " << c.flag;
        EXPECT_NEAR(Peek(kStart, c.type), c.value, 1e-4) << "flag " << c.flag;
        EXPECT_EQ(Buf()->m_Position, kStart);
    }
}

TEST_F(PhysicsParticleDataTest, OneParticleAndTheRangesThatWriteNothing)
{
    AddTwo();
    // The particle's index comes before the buffer here. Only the category of particle 1 is
    // written, so the size grows by 4 and the value is 9, not -7.
    Call(F_PhysicsParticleGetDataParticle, {R(1), R(m_buffer), R(16)});
    EXPECT_EQ(Buf()->m_UsedSize, kStart + 4);
    EXPECT_EQ(Peek(kStart, kBufferS32), 9.0);

    // One past the end, a negative index, and the largest int32_t, whose successor does not fit in
    // 32 bits. None of them raises an error.
    for (const int32_t index : {2, -1, 2147483647})
    {
        Buf()->m_UsedSize = 0;
        Call(F_PhysicsParticleGetDataParticle, {R(index), R(m_buffer), R(kAllFields)});
        EXPECT_EQ(Buf()->m_UsedSize, 0) << "index " << index;
        EXPECT_EQ(Buf()->m_Position, kStart);
    }

    // The writer's own range rules.
    struct Range
    {
        // first is included and last is not, so 0 to 2 means both particles.
        int32_t first, last;
    };
    // With two particles, 0 to 3 ends past the last one and is refused whole, not cut down to 0 to
    // 2. The others start at the count, run backwards, or start below zero.
    for (const Range r : {Range{0, 3}, Range{2, 2}, Range{1, 0}, Range{-1, 1}})
    {
        m_world->WriteParticleData(m_buffer, kAllFields, r.first, r.last);
        EXPECT_EQ(Buf()->m_UsedSize, 0) << r.first << ".." << r.last;
    }
    m_world->WriteParticleData(m_buffer, kAllFields, 1, 1);
    EXPECT_EQ(Buf()->m_UsedSize, 0) << "an empty range";
}

TEST_F(PhysicsParticleDataTest, AGroupWritesItsOwnParticlesAndAnInvalidHandleNothing)
{
    // A loose particle takes index 0, so the group starts at 1 and a writer that ignored
    // firstIndex would output this category, 1, instead of 5.
    ASSERT_EQ(Add(0, b2Vec2(0, 0), b2Vec2(0, 0), {}, 1), 0);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    PhysicsParticleGroupDef definition = {};
    definition.shape = &box;
    // The group's userData becomes the category of each of its particles, which is what the loop
    // below reads back.
    definition.userData = 5;
    definition.position = b2Vec2(10.0f, 10.0f);
    PhysicsParticleGroup* group = m_world->particles->CreateGroup(definition);
    ASSERT_NE(group, nullptr);
    const int32_t handle = PhysicsParticleWorld_StoreGroup(m_world, group);
    // How many particles fill the box is left to the particle system, so the test needs only that
    // there are some.
    const int32_t count = group->lastIndex - group->firstIndex;
    ASSERT_GT(count, 0);
    ASSERT_EQ(group->firstIndex, 1);

    Call(F_PhysicsParticleGroupGetData, {R(handle), R(m_buffer), R(16)});
    EXPECT_EQ(Buf()->m_UsedSize, kStart + 4 * count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(Peek(kStart + 4 * i, kBufferS32), 5.0) << i;

    Buf()->m_UsedSize = 0;
    // The buffer index is bad as well, yet no error is raised: an unknown group handle ends the
    // call before the buffer is looked up.
    for (const int32_t bad : {-1, handle + 1, 1000})
    {
        Call(F_PhysicsParticleGroupGetData, {R(bad), R(kNoBuffer), R(kAllFields)});
        EXPECT_EQ(Buf()->m_UsedSize, 0);
    }
}

TEST_F(PhysicsParticleDataTest, AFullFixedBufferStopsTheWritesAndKeepsItsPosition)
{
    AddTwo();
    // 34 bytes hold the first particle (28) and the second one's flags (up to 32). The two bytes
    // left cannot take the next float.
    const int32_t fixed = Buffer_Create(kParticleBytes + 6, kBufferFixed, 1);
    ASSERT_GE(fixed, 0);
    m_world->WriteParticleData(fixed, kAllFields, 0, 2);
    IBuffer* buffer = Buffer_Get(fixed);
    EXPECT_EQ(buffer->m_Position, 0);
    EXPECT_LE(buffer->m_UsedSize, kParticleBytes + 6);
    RValue value = RValue_MakeUndefined();
    buffer->Peek(kParticleBytes, kBufferU32, &value);
    EXPECT_EQ(RValue_NumberOrZero(&value), 8.0) << "the second particle's flags still fit";
}

TEST_F(PhysicsParticleDataTest, AMissingBufferIsAnError)
{
    AddTwo();
    const std::string text = "Illegal Buffer Index";
    // The same call with a real buffer raises nothing, so the errors below come from the buffer
    // index alone.
    EXPECT_EQ(RuntimeErrorOf([&] { GetData(kAllFields); }), "<no error>");
    EXPECT_EQ(RuntimeErrorOf([&] { Call(F_PhysicsParticleGetData, {R(kNoBuffer), R(1)}); }), text);
    EXPECT_EQ(RuntimeErrorOf([&] { Call(F_PhysicsParticleGetDataParticle, {R(0), R(kNoBuffer), R(1)}); }), text);
    // The particle index is invalid too, but the error still comes: unlike the group call, this
    // one checks the buffer before the range.
    EXPECT_EQ(RuntimeErrorOf([&] { Call(F_PhysicsParticleGetDataParticle, {R(-1), R(-1), R(1)}); }), text);
}

TEST_F(PhysicsParticleDataTest, WithoutAWorldEachRaisesUnderItsMessageName)
{
    // The buffer stays valid, so the missing world is the only reason left for an error.
    LeaveWorldlessRoom();
    struct Case
    {
        void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*);
        std::vector<RValue> args;
        std::string name;
    };
    // The names are those the messages carry. The first has no "get" in it, unlike the other two.
    const Case cases[] = {
        {F_PhysicsParticleGetData, {R(m_buffer), R(1)}, "physics_particle_data"},
        {F_PhysicsParticleGetDataParticle, {R(0), R(m_buffer), R(1)}, "physics_particle_get_data_particle"},
        {F_PhysicsParticleGroupGetData, {R(0), R(m_buffer), R(1)}, "physics_particle_group_get_data"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RuntimeErrorOf([&] { Call(c.handler, c.args); }),
                  c.name + "() The current room does not have a physics world representation");
    }
}

} // namespace
