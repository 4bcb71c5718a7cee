// The pool of temporary surfaces on a real GL context with graphics started:
// reuse by exact size, the two-frame grace after a release, the collection's
// slot filling and the release of a surface nobody holds.
#include "Files/Shader/TempSurfaces.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"

namespace
{

constexpr int kWindowSize = 32;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;

class TempSurfacePoolTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        TempSurfacePool_FreeAll(&m_pool);
        Surface_FreeAll();
        g_pConsole = m_saved;
    }

    int32_t Acquire(int32_t w = kWidth, int32_t h = kHeight) { return TempSurfacePool_Acquire(&m_pool, w, h); }

    static TestGraphics* s_gl;
    static bool s_started;
    TempSurfacePool m_pool{};
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TestGraphics* TempSurfacePoolTest::s_gl = nullptr;
bool TempSurfacePoolTest::s_started = false;

TEST_F(TempSurfacePoolTest, ANewEntryIsASurfaceOfThatSizeHeldAndNeverReleased)
{
    const int32_t id = Acquire();
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), kWidth);
    EXPECT_EQ(Surface_GetHeight(id), kHeight);
    ASSERT_EQ(m_pool.count, 1);
    EXPECT_EQ(m_pool.capacity, 1);
    const TempSurfaceEntry* entry = m_pool.entries[0];
    EXPECT_EQ(entry->width, kWidth);
    EXPECT_EQ(entry->height, kHeight);
    EXPECT_EQ(entry->surfaceId, id);
    EXPECT_EQ(entry->lastReleaseFrame, kTempSurfaceNeverReleased);
    EXPECT_EQ(entry->inUse, 1);
}

TEST_F(TempSurfacePoolTest, AHeldSurfaceIsNotHandedOutTwiceAndAReleasedOneIsReused)
{
    const int32_t first = Acquire();
    const int32_t second = Acquire();
    EXPECT_NE(first, second);
    TempSurfacePool_Release(&m_pool, first, 5);
    EXPECT_EQ(m_pool.entries[0]->inUse, 0);
    EXPECT_EQ(m_pool.entries[0]->lastReleaseFrame, 5);
    EXPECT_EQ(Acquire(), first);
    EXPECT_EQ(m_pool.count, 2);
}

TEST_F(TempSurfacePoolTest, SizesMustMatchExactly)
{
    const int32_t id = Acquire();
    TempSurfacePool_Release(&m_pool, id, 0);
    const int32_t wider = Acquire(kWidth + 1, kHeight);
    const int32_t taller = Acquire(kWidth, kHeight + 1);
    EXPECT_NE(wider, id);
    EXPECT_NE(taller, id);
    EXPECT_EQ(m_pool.count, 3);
    EXPECT_EQ(m_pool.entries[0]->inUse, 0);
}

TEST_F(TempSurfacePoolTest, TheArrayStartsAtOneSlotAndDoubles)
{
    const int32_t expected[] = {1, 2, 4, 4, 8};
    for (int32_t capacity : expected)
    {
        Acquire();
        EXPECT_EQ(m_pool.capacity, capacity);
    }
    EXPECT_EQ(m_pool.count, 5);
}

TEST_F(TempSurfacePoolTest, AReleasedSurfaceStaysTwoFramesAndIsFreedAfterThat)
{
    const int32_t id = Acquire();
    TempSurfacePool_Release(&m_pool, id, 10);
    TempSurfacePool_Collect(&m_pool, 10);
    TempSurfacePool_Collect(&m_pool, 11);
    ASSERT_EQ(m_pool.count, 1);
    EXPECT_TRUE(Surface_Exists(id));
    TempSurfacePool_Collect(&m_pool, 12);
    EXPECT_EQ(m_pool.count, 0);
    EXPECT_FALSE(Surface_Exists(id));
}

TEST_F(TempSurfacePoolTest, AHeldSurfaceSurvivesEveryCollection)
{
    const int32_t id = Acquire();
    for (int32_t frame = 0; frame < 10; frame++)
        TempSurfacePool_Collect(&m_pool, frame);
    ASSERT_EQ(m_pool.count, 1);
    EXPECT_TRUE(Surface_Exists(id));
}

TEST_F(TempSurfacePoolTest, ReuseWithinTheGraceKeepsTheSurface)
{
    const int32_t id = Acquire();
    TempSurfacePool_Release(&m_pool, id, 0);
    TempSurfacePool_Collect(&m_pool, 1);
    EXPECT_EQ(Acquire(), id);
    TempSurfacePool_Release(&m_pool, id, 1);
    TempSurfacePool_Collect(&m_pool, 2);
    EXPECT_TRUE(Surface_Exists(id));
    TempSurfacePool_Collect(&m_pool, 3);
    EXPECT_FALSE(Surface_Exists(id));
}

TEST_F(TempSurfacePoolTest, TheLastEntryFillsAFreedSlotAndIsVisitedToo)
{
    // Entries 0 and 2 expire, 1 stays held: the collection moves entry 2
    // into slot 0, visits it there, frees it and moves entry 1 down.
    const int32_t a = Acquire();
    const int32_t held = Acquire();
    const int32_t c = Acquire();
    TempSurfacePool_Release(&m_pool, a, 0);
    TempSurfacePool_Release(&m_pool, c, 0);
    TempSurfacePool_Collect(&m_pool, 2);
    ASSERT_EQ(m_pool.count, 1);
    EXPECT_EQ(m_pool.entries[0]->surfaceId, held);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_FALSE(Surface_Exists(c));
    EXPECT_TRUE(Surface_Exists(held));
}

TEST_F(TempSurfacePoolTest, AnEntryWhoseSurfaceWentIsNeitherReusedNorKept)
{
    const int32_t id = Acquire();
    TempSurfacePool_Release(&m_pool, id, 0);
    Surface_Free(id, false);
    const int32_t fresh = Acquire();
    EXPECT_TRUE(Surface_Exists(fresh));
    EXPECT_EQ(m_pool.count, 2);
    TempSurfacePool_Collect(&m_pool, 0);
    ASSERT_EQ(m_pool.count, 1);
    EXPECT_EQ(m_pool.entries[0]->surfaceId, fresh);
}

TEST_F(TempSurfacePoolTest, ReleasingASurfaceNobodyHoldsIsReportedAndChangesNothing)
{
    const int32_t id = Acquire();
    TempSurfacePool_Release(&m_pool, id, 3);
    m_console.text.clear();
    TempSurfacePool_Release(&m_pool, id, 7);
    EXPECT_EQ(m_console.text, "Trying to release temp surface " + std::to_string(id) + " which isn't in use\n");
    EXPECT_EQ(m_pool.entries[0]->lastReleaseFrame, 3);
    // A surface the pool does not know is not an error.
    m_console.text.clear();
    TempSurfacePool_Release(&m_pool, id + 1000, 7);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(TempSurfacePoolTest, FreeAllFreesEverySurfaceAndEmptiesThePool)
{
    const int32_t a = Acquire();
    const int32_t b = Acquire(kWidth / 2, kHeight / 2);
    TempSurfacePool_Release(&m_pool, a, 0);
    TempSurfacePool_FreeAll(&m_pool);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_FALSE(Surface_Exists(b));
    EXPECT_EQ(m_pool.entries, nullptr);
    EXPECT_EQ(m_pool.count, 0);
    EXPECT_EQ(m_pool.capacity, 0);
    // The pool is usable again.
    EXPECT_GE(Acquire(), 0);
    EXPECT_EQ(m_pool.capacity, 1);
}

} // namespace
