// The effect presets: the speed factor, the two systems and 35 types, the
// twelve kinds in three sizes, clearing and forgetting.
#include "Files/Particle/ParticleEffect.h"
#include "Files/Particle/ParticleEffectKinds.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Random.h"
#include "tests/Files/Room/LayerTestSupport.h"

#include <cstdint>
#include <limits>
#include <memory>

// Runs the effect presets against a known room, timer and seed, and reads the results straight
// from the particle tables. Each test sets the speed or the room, calls Effect_Create or one of
// its companions, then finds the two effect systems through Below() and Above(). Those helpers
// read slots 0 and 1, so the tables must be empty before the first effect is made. Settings are
// checked through the type of a chosen particle, and the order of the random draws by reseeding
// and replaying the same calls. The timer, the frame state and the current room are globals shared
// by all tests, so the fixture saves or clears them.
CRoomLayers* g_EffectTestLayers = nullptr;
constexpr uint32_t kEffectSeed = 4242;
// Red sits in the low byte of a colour, then green, then blue.
constexpr uint32_t kRed = 0x0000FFu;

// A current room 640 x 480 at speed 30 (its layers are the fixture's), the
// game timer at 30 steps per second with 30 frames counted, fresh particle
// tables and a fixed seed.
class ParticleEffectTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // The service lambda below captures nothing, so it reaches this fixture's room through the
        // global. It must be set before a layer call asks for the current room.
        g_EffectTestLayers = &m_room;
        LayerServices services{};
        services.currentRoom = []() { return g_EffectTestLayers; };
        RoomLayers_SetServices(&services);
        // Both globals are saved before SetSpeed changes them further down, so that TearDown can
        // put back what was there before the test.
        m_savedTimer = g_GameTimer;
        m_savedFrame = g_FrameState;
        m_record = std::make_unique<CRoomRecord>();
        m_record->width = 640;
        m_record->height = 480;
        m_record->speed = 30;
        // The room code gets the bare pointer while the fixture keeps ownership. A test that
        // changes m_record afterwards therefore changes the current room.
        Room_SetCurrent(m_record.get(), 0);
        SetSpeed(30, 30);
        // Emptying the tables makes the next systems and types start at slot 0, which Below(),
        // Above() and the slot arithmetic in the tests rely on.
        Particles_Reset();
        Random_SetSeed(kEffectSeed);
    }

    void TearDown() override
    {
        Particles_Reset();
        // The current room is cleared before the record is freed, otherwise the global would point
        // at freed memory.
        Room_SetCurrent(nullptr, -1);
        m_record.reset();
        g_GameTimer = m_savedTimer;
        g_FrameState = m_savedFrame;
        LayerTest::TearDown();
    }

    // The speed timer's setting and the frames counted in the last second.
    static void SetSpeed(double setting, int32_t counted)
    {
        // These are the two inputs of the speed factor: the speed asked for and the speed reached.
        // Setting them together lets a test state exactly how far the game lags behind.
        FrameTimer_Init(&g_GameTimer, setting);
        g_FrameState.fps = counted;
    }

    // With fresh tables the below system is made first, then the above one.
    static CPartSystem& Below() { return *ParticleSystem_Get(0); }
    static CPartSystem& Above() { return *ParticleSystem_Get(1); }
    static CPartType& TypeOf(const CPartParticle& p) { return *ParticleType_Get(p.type); }

    std::unique_ptr<CRoomRecord> m_record;
    FrameTimer m_savedTimer{};
    FrameState m_savedFrame{};
};

TEST_F(ParticleEffectTest, SpeedFactorFollowsTheGameSpeedAndTheFramesCounted)
{
    struct Case
    {
        const char* what;
        bool layers;
        double setting;
        int32_t roomSpeed; // 0: no current room
        int32_t counted;
        double f;
    };
    // With layers on, the factor is 30 over the truncated setting, raised by setting / counted
    // once that ratio reaches 1.2. For 60 with 51 counted the ratio is about 1.18 and 0.5 stands;
    // with 50 it is 1.2 and gives 0.6; with 40 it is 1.5 and gives 0.75. With layers off the
    // room's own speed takes the place of the setting, and without a room the factor is 1.
    const Case cases[] = {
        {"60 keeping up", true, 60.0, 30, 60, 0.5},
        {"60, 51 counted is within 1.2", true, 60.0, 30, 51, 0.5},
        {"60, 50 counted is 1.2 behind", true, 60.0, 30, 50, 0.6},
        {"60, 40 counted", true, 60.0, 30, 40, 0.75},
        {"30 is the design speed", true, 30.0, 60, 60, 1.0},
        {"setting truncated to 30", true, 30.9, 60, 60, 1.0},
        {"setting truncated to 45", true, 45.7, 30, 45, 30.0 / 45.0},
        {"60 with 30 counted", true, 60.0, 30, 30, 1.0},
        {"layers off: the room's speed", false, 30.0, 60, 60, 0.5},
        {"layers off: a slow room", false, 60.0, 30, 60, 1.0},
        {"layers off: no room", false, 60.0, 0, 60, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RoomLayers_ForceLayerSystem(c.layers ? 1 : 0);
        SetSpeed(c.setting, c.counted);
        m_record->speed = c.roomSpeed;
        // A room speed of 0 in the table stands for no current room, passed as a null record with
        // index -1, the same pair TearDown uses.
        Room_SetCurrent(c.roomSpeed != 0 ? m_record.get() : nullptr, c.roomSpeed != 0 ? 0 : -1);
        EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), c.f);
    }
}

TEST_F(ParticleEffectTest, LifetimesRoundHalvesToEvenAndClamp)
{
    // The lifetime is steps / f. 12.5 and 13.5 both go to the even neighbour, 12 and 14, while 17
    // / 0.75 is 22.67 and gives 23. 100 / 1e-9 is 1e11, beyond an int32_t, so it has to be clamped
    // before the conversion.
    const struct
    {
        double steps;
        double f;
        int32_t life;
    } cases[] = {
        {12.5, 1.0, 12},
        {13.5, 1.0, 14},
        {17.0, 0.75, 23},
        {12.0, 0.5, 24},
        {100.0, 1e-9, std::numeric_limits<int32_t>::max()},
        {-100.0, 1e-9, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Effect_Lifetime(c.steps, c.f), c.life) << c.steps << " / " << c.f;
}

TEST_F(ParticleEffectTest, MediumBurstAtSixtyStepsPerSecondIsScaledByHalf)
{
    // Setting 60 with 60 counted gives the factor 0.5. Speeds shrink by it and lifetimes grow by
    // it, so a life of 12 steps becomes 24 and the burst lasts as long in real time.
    SetSpeed(60.0, 60);
    Effect_Create(false, 0, 100.0f, 200.0f, 1, kRed);
    // The count is asserted before any indexing: twenty burst particles and one centre particle,
    // all in the above system because the first argument is false.
    ASSERT_EQ(Above().particleCount, 21);
    EXPECT_EQ(Below().particleCount, 0);
    const CPartType& first = TypeOf(Above().particles[0]);
    EXPECT_FLOAT_EQ(first.speed.min, 2.0f);
    EXPECT_FLOAT_EQ(first.speed.max, 2.0f);
    EXPECT_FLOAT_EQ(first.speed.increment, -0.09f);
    EXPECT_EQ(first.lifeMin, 24);
    EXPECT_EQ(first.lifeMax, 34);
    EXPECT_FLOAT_EQ(first.sizeIncrement, 0.05f);
    EXPECT_EQ(first.direction.max, 360.0f);
    EXPECT_EQ(first.alpha1, 0.6f);
    EXPECT_EQ(first.alpha3, 0.0f);
    // The twenty burst particles share one type. Their lifetime is drawn from 24 up to but not
    // including 34, hence the strict upper check.
    for (int i = 0; i < 20; ++i)
    {
        const CPartParticle& p = Above().particles[i];
        EXPECT_EQ(p.colour, kRed);
        EXPECT_GE(p.lifetime, 24);
        EXPECT_LT(p.lifetime, 34);
        EXPECT_EQ(p.x, 100.0f);
        EXPECT_EQ(p.y, 200.0f);
    }
    // The centre is made last, so it has index 20. It uses a second type with a faster growth and
    // a stronger start alpha, and colour 0 in place of the colour passed in.
    const CPartParticle& centre = Above().particles[20];
    EXPECT_EQ(centre.colour, 0u);
    EXPECT_EQ(centre.lifetime, 34);
    EXPECT_FLOAT_EQ(TypeOf(centre).sizeIncrement, 0.1f);
    EXPECT_EQ(TypeOf(centre).alpha1, 0.8f);
    EXPECT_EQ(m_console.text, "");
}

// Count made and the place of the first particle's type in the creation
// order, for every kind and size at 30 steps per second.
TEST_F(ParticleEffectTest, EveryKindAndSizeMakesItsParticlesWithItsType)
{
    // Rows are kinds 0 to 11 and columns are sizes 0 to 2. Only kinds 3, 4, 5, 10 and 11 change
    // their count with the size; the others show the size through a different type.
    const int32_t counts[kEffectKindCount][kEffectSizeCount] = {
        {21, 21, 21}, {1, 1, 1}, {1, 1, 1}, {75, 150, 250}, {6, 11, 16}, {6, 11, 16},
        {1, 1, 1},    {1, 1, 1}, {1, 1, 1}, {1, 1, 1},      {2, 5, 9},   {1, 3, 7},
    };
    for (int32_t kind = 0; kind < kEffectKindCount; ++kind)
    {
        for (int32_t size = 0; size < kEffectSizeCount; ++size)
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            Effect_Create(true, kind, 10.0f, 20.0f, size, kRed);
            ASSERT_EQ(Below().particleCount, counts[kind][size]);
            EXPECT_EQ(Above().particleCount, 0);
            // Kind 0 takes two types per size, so its sizes start at slots 0, 2 and 4. From slot 6
            // on each kind has three, one per size: kind 2 at size 1 is 6 + 3 + 1 = 10.
            int32_t slot = kind == 0 ? 2 * size : 6 + 3 * (kind - 1) + size;
            // All sizes of kind 3 use one type, the middle one of its block 12 to 14.
            if (kind == 3)
                slot = 13;
            // Kinds 10 and 11 have one type each, at slots 33 and 34, the last of the 35.
            if (kind >= 10)
                slot = 23 + kind;
            EXPECT_EQ(Below().particles[0].type, slot);
            EXPECT_EQ(Below().particles[0].colour, kRed);
            // Clearing keeps the next count from including these particles and makes its first
            // particle land at index 0 again.
            Effect_Clear();
        }
    }
    // After 36 calls the tables still hold one set of types and two systems, so repeated effects
    // reuse what the first call made.
    EXPECT_EQ(ParticleTypes_CountInUse(), kEffectTypeCount);
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(ParticleEffectTest, SizesOtherThanSmallAndLargeAreMedium)
{
    // Kind 3 is used because its three counts differ (75, 150, 250), so 150 can come from no size
    // but the medium one.
    for (int32_t size : {1, -1, 3, 7})
    {
        Effect_Create(true, 3, 0.0f, 0.0f, size, kRed);
        EXPECT_EQ(Below().particleCount, 150) << size;
        Effect_Clear();
    }
}

TEST_F(ParticleEffectTest, KindSettingsAtThirtyStepsPerSecond)
{
    Effect_Create(true, 3, 0.0f, 0.0f, 2, kRed);
    ASSERT_GT(Below().particleCount, 0);
    // This refers to the type, not the particle, and effect types outlive Effect_Clear. Particle
    // references such as star below must be read before the clear.
    const CPartType& firework = TypeOf(Below().particles[0]);
    EXPECT_EQ(firework.shape, 8);
    EXPECT_FLOAT_EQ(firework.speed.min, 0.5f);
    EXPECT_FLOAT_EQ(firework.speed.max, 8.0f);
    EXPECT_FLOAT_EQ(firework.gravityAmount, 0.17f);
    EXPECT_EQ(firework.gravityDirection, 270.0f);
    EXPECT_EQ(firework.lifeMin, 30);
    EXPECT_EQ(firework.lifeMax, 40);
    EXPECT_FLOAT_EQ(firework.alpha2, 0.7f);
    // Each block ends with a clear so that particles[0] in the next block belongs to the newly
    // created effect.
    Effect_Clear();

    Effect_Create(true, 2, 0.0f, 0.0f, 0, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartType& ellipse = TypeOf(Below().particles[0]);
    EXPECT_EQ(ellipse.shape, 6);
    EXPECT_EQ(ellipse.yScale, 0.5f);
    EXPECT_FLOAT_EQ(ellipse.sizeIncrement, 0.2f);
    EXPECT_EQ(ellipse.lifeMin, 10);
    EXPECT_EQ(ellipse.lifeMax, 12);
    Effect_Clear();

    Effect_Create(true, 6, 0.0f, 0.0f, 0, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartParticle& star = Below().particles[0];
    EXPECT_EQ(TypeOf(star).sizeMax, 0.3f);
    // The particle's size is above its type's sizeMax of 0.3, so neither number can be taken from
    // the other and both are checked.
    EXPECT_EQ(star.size, 0.4f);
    EXPECT_EQ(TypeOf(star).orientation.max, 360.0f);
    Effect_Clear();

    Effect_Create(true, 5, 0.0f, 0.0f, 1, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartType& rising = TypeOf(Below().particles[0]);
    EXPECT_EQ(rising.direction.min, 90.0f);
    EXPECT_EQ(rising.speed.min, 5.0f);
    EXPECT_EQ(rising.speed.max, 6.0f);
    EXPECT_EQ(rising.lifeMin, 30);
    EXPECT_FLOAT_EQ(rising.sizeIncrement, -0.01f);
    Effect_Clear();

    Effect_Create(true, 9, 0.0f, 0.0f, 2, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartType& cloud = TypeOf(Below().particles[0]);
    EXPECT_EQ(cloud.sizeMin, 8.0f);
    EXPECT_EQ(cloud.alpha2, 0.3f);
    EXPECT_EQ(cloud.alpha3, 0.0f);
    EXPECT_EQ(cloud.lifeMax, 100);
    Effect_Clear();

    Effect_Create(true, 10, 0.0f, 0.0f, 0, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartType& rain = TypeOf(Below().particles[0]);
    EXPECT_EQ(rain.shape, 3);
    EXPECT_EQ(rain.orientationRelative, 1);
    EXPECT_EQ(rain.direction.min, 260.0f);
    EXPECT_EQ(rain.lifeMin, 96);
    EXPECT_EQ(rain.alpha2, 0.4f);
    Effect_Clear();

    Effect_Create(true, 11, 0.0f, 0.0f, 0, kRed);

    ASSERT_GT(Below().particleCount, 0);
    const CPartType& snow = TypeOf(Below().particles[0]);
    EXPECT_EQ(snow.direction.wiggle, 20.0f);
    EXPECT_EQ(snow.direction.max, 300.0f);
    // Snow lives half the room height in steps at factor 1: 480 / 2 = 240. A change to the
    // fixture's height changes this number.
    EXPECT_EQ(snow.lifeMin, 240);
    EXPECT_EQ(snow.orientationRelative, 0);
}

TEST_F(ParticleEffectTest, ScaledKindSettingsAtSixtyStepsPerSecond)
{
    SetSpeed(60.0, 60);
    // The effects here are not cleared in between, so particles pile up: 250 fireworks at 0 to
    // 249, the cloud at 250 and the rain at 251. Reordering the calls or changing a count moves
    // those indices.
    Effect_Create(true, 3, 0.0f, 0.0f, 2, kRed);
    ASSERT_GT(Below().particleCount, 0);
    // Gravity is scaled by the factor, 0.17 * 0.5 = 0.085, while the lifetime is divided by it, 40
    // / 0.5 = 80.
    EXPECT_FLOAT_EQ(TypeOf(Below().particles[0]).gravityAmount, 0.085f);
    EXPECT_EQ(TypeOf(Below().particles[0]).lifeMax, 80);
    Effect_Create(true, 9, 0.0f, 0.0f, 0, kRed);
    ASSERT_GT(Below().particleCount, 0);
    EXPECT_EQ(TypeOf(Below().particles[250]).lifeMin, 200);
    Effect_Create(true, 10, 0.0f, 0.0f, 0, kRed);
    ASSERT_GT(Below().particleCount, 0);
    EXPECT_EQ(TypeOf(Below().particles[251]).lifeMin, 192);
    EXPECT_EQ(TypeOf(Below().particles[251]).speed.min, 3.5f);
}

// Half a step rounds to the even lifetime: 481 / 2 is 240, 483 / 2 is 242.
TEST_F(ParticleEffectTest, SnowLifetimeRoundsHalvesToEven)
{
    for (int32_t height : {481, 483})
    {
        // The height is changed on the record that is already current, so the effect has to read
        // it at each call and not keep a copy from its first use.
        m_record->height = height;
        Effect_Create(true, 11, 0.0f, 0.0f, 0, kRed);
        ASSERT_GT(Below().particleCount, 0);
        EXPECT_EQ(Below().particles[0].lifetime, height == 481 ? 240 : 242);
        Effect_Clear();
    }
}

TEST_F(ParticleEffectTest, RainFallsFromAboveTheRoomWhateverThePosition)
{
    // The position passed lies far outside the room and must have no influence. Size 2 gives the
    // nine drops counted below.
    Effect_Create(true, 10, 5000.0f, -5000.0f, 2, kRed);
    ASSERT_EQ(Below().particleCount, 9);
    for (int i = 0; i < 9; ++i)
    {
        const CPartParticle& p = Below().particles[i];
        EXPECT_GE(p.x, 0.0f);
        // Drops are spread over 1.2 room widths, 640 * 1.2 = 768, and y is a draw below 20 less
        // 30, so each one starts above the top edge.
        EXPECT_LT(p.x, 768.0f);
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LT(p.y, -10.0f);
    }
}

// Each weather particle draws its x, then its y, then the particle's own
// numbers (rain: size, seed); snow starts 60 pixels further left.
TEST_F(ParticleEffectTest, WeatherDrawsXBeforeY)
{
    for (int32_t kind : {10, 11})
    {
        SCOPED_TRACE(kind);
        // The expected draws are taken first and the generator is then reseeded, so that the
        // effect receives the same numbers.
        Random_SetSeed(kEffectSeed);
        const double rx = Random_Real(1.0);
        const double ry = Random_Real(20.0);
        Random_SetSeed(kEffectSeed);
        Effect_Create(true, kind, 0.0f, 0.0f, 0, kRed);
        ASSERT_GT(Below().particleCount, 0);
        const CPartParticle& p = Below().particles[0];
        // The comparison is exact, so the sum stays in double with the same grouping, and the cast
        // to float comes last.
        EXPECT_EQ(p.x, static_cast<float>(640.0 * (rx * 1.2) - (kind == 11 ? 60.0 : 0.0)));
        EXPECT_EQ(p.y, static_cast<float>(ry - 30.0));
        Effect_Clear();
    }
}

// Smoke puffs land at (x - r + dx, y - r + dy), dx drawn before dy, each
// puff then drawing its size and its seed.
TEST_F(ParticleEffectTest, SmokePuffsAreScatteredOneAtATime)
{
    Random_SetSeed(kEffectSeed);
    float expected[6][2];
    for (auto& xy : expected)
    {
        xy[0] = 100.0f - 5.0f + static_cast<float>(Random_Int(10));
        xy[1] = 50.0f - 5.0f + static_cast<float>(Random_Int(10));
        // These two results are dropped, but the draws must be made: they stand for the puff's
        // size and seed. Without them the second and later puffs would be expected at the wrong
        // places.
        Random_Real(1.0);
        Random_Int(100000);
    }
    Random_SetSeed(kEffectSeed);
    Effect_Create(true, 4, 100.0f, 50.0f, 0, kRed);
    ASSERT_EQ(Below().particleCount, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Below().particles[i].x, expected[i][0]) << i;
        EXPECT_EQ(Below().particles[i].y, expected[i][1]) << i;
    }
}

TEST_F(ParticleEffectTest, WithoutARoomRainAndSnowMakeNothing)
{
    Room_SetCurrent(nullptr, -1);
    Effect_Create(true, 10, 0.0f, 0.0f, 2, kRed);
    Effect_Create(true, 11, 0.0f, 0.0f, 2, kRed);
    // The systems and types are made before the missing room matters, so both counts are full
    // although no particle appears.
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
    EXPECT_EQ(Below().particleCount, 0);
    EXPECT_EQ(ParticleTypes_CountInUse(), kEffectTypeCount);
}

TEST_F(ParticleEffectTest, UnknownKindsMakeOnlyTheSystemsAndTheTypes)
{
    // The values just outside the range on either side, 12 and -1. The second pass also shows that
    // a further call adds no systems or types.
    for (int32_t kind : {12, -1})
    {
        Effect_Create(false, kind, 0.0f, 0.0f, 1, kRed);
        EXPECT_EQ(ParticleSystems_CountInUse(), 2) << kind;
        EXPECT_EQ(ParticleTypes_CountInUse(), kEffectTypeCount) << kind;
        EXPECT_EQ(Below().particleCount + Above().particleCount, 0) << kind;
    }
}

TEST_F(ParticleEffectTest, SystemsSitBelowAndAboveEverything)
{
    Effect_EnsureSystems();
    EXPECT_EQ(Below().depth, 50.0f);
    EXPECT_EQ(Above().depth, -15000.0f);
    // The systems outlast the end of a room, so their particles have to be removed by
    // Effect_Clear.
    EXPECT_EQ(Below().destroyAtRoomEnd, 0);
    // The dump is taken once the depth changes are applied, when both systems show up at their
    // depths.
    ParticleSystems_ApplyDepthChanges();
    EXPECT_EQ(Dump(), "-15000m: p\n50m: p\n");
}

TEST_F(ParticleEffectTest, WithoutLayersSystemsTakeTheOldDepths)
{
    // Layers are switched off before the systems are made, because the depths are picked during
    // Effect_EnsureSystems. Without layers nothing appears in the dump.
    RoomLayers_ForceLayerSystem(0);
    Effect_EnsureSystems();
    EXPECT_EQ(Below().depth, 100000.0f);
    EXPECT_EQ(Above().depth, -100000.0f);
    EXPECT_EQ(Dump(), "");
}

TEST_F(ParticleEffectTest, ClearBeforeAnyEffectDoesNothing)
{
    // Clearing must not create the systems it would clear: both counts stay 0 and no missing
    // system is reported.
    Effect_Clear();
    EXPECT_EQ(ParticleSystems_CountInUse(), 0);
    EXPECT_EQ(ParticleTypes_CountInUse(), 0);
    EXPECT_EQ(m_console.text, "");
}

// The room change runs Effect_Clear before the systems enter the new room.
TEST_F(ParticleEffectTest, EffectsAreGoneInTheNextRoomButScriptParticlesStay)
{
    // The script's system is made first and takes slot 0, which moves the effect systems to 1 and
    // 2. Below() and Above() would name the wrong systems here, so the loop goes over all three
    // slots.
    const int32_t script = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    ParticleSystem_CreateParticles(script, type, 4, 0.0f, 0.0f);
    Effect_Create(true, 0, 0.0f, 0.0f, 1, kRed);
    Effect_Create(false, 3, 0.0f, 0.0f, 0, kRed);
    ParticleSystems_RoomEnd();
    Effect_Clear();
    ParticleSystems_RoomStart();
    EXPECT_EQ(ParticleSystems_CountInUse(), 3);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(ParticleSystem_ParticleCount(s), s == script ? 4 : 0) << s;
}

TEST_F(ParticleEffectTest, TypesAreMadeOnceAndSettingsOverwrittenEachCall)
{
    Effect_Create(true, 1, 0.0f, 0.0f, 0, kRed);
    ASSERT_GT(Below().particleCount, 0);
    CPartType& ring = TypeOf(Below().particles[0]);
    // One field the kind sets and one it leaves alone are both changed. The second call restores
    // sizeIncrement to 0.15 but keeps gravityAmount at 3, so a setting the kind does not write
    // persists into later effects.
    ring.gravityAmount = 3.0f;
    ring.sizeIncrement = 9.0f;
    Effect_Create(true, 1, 0.0f, 0.0f, 0, kRed);
    ASSERT_GT(Below().particleCount, 0);
    EXPECT_EQ(ParticleTypes_CountInUse(), kEffectTypeCount);
    EXPECT_EQ(ring.gravityAmount, 3.0f);
    EXPECT_FLOAT_EQ(ring.sizeIncrement, 0.15f);
}

TEST_F(ParticleEffectTest, ResetOrADestroyedSystemMakesNewOnes)
{
    Effect_Create(true, 0, 0.0f, 0.0f, 1, kRed);
    // The reset empties the tables behind the effects' back. The next call has to notice that its
    // remembered handles are gone and make a full new set, without a console report.
    Particles_Reset();
    Effect_Create(true, 0, 0.0f, 0.0f, 1, kRed);
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
    EXPECT_EQ(ParticleTypes_CountInUse(), kEffectTypeCount);
    EXPECT_EQ(Below().particleCount, 21);
    EXPECT_EQ(m_console.text, "");

    // Only the below system is destroyed. The next effect replaces it in the free slot 0, so the
    // count is 2 again and the new system holds just the one ring.
    ParticleSystem_Destroy(0);
    Effect_Create(true, 1, 0.0f, 0.0f, 1, kRed);
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
    EXPECT_EQ(Below().particleCount, 1);
}
