// The timeline built-ins of the resource family: adding and deleting
// timelines, adding, replacing and clearing moments, the size and last
// moment of present, empty and missing timelines, and the deprecated add.
#include "tests/Files/Function/ResourceBuiltinCall.h"

#include "Files/TimeLine/TimeLine.h"
#include "tests/support/CapturingConsole.h"

namespace
{
using namespace resourcebuiltins;

// No test here makes more than five timelines (indices 0 to 4), so 40 lies past the end of the
// table; a test that adds more than 40 would need a larger value.
constexpr int32_t kMissing = 40;

class ResourceTimelineTest : public ::testing::Test
{
  protected:
    // The console pointer is saved before it is replaced, so that TearDown can put the same
    // console back.
    void SetUp() override
    {
        TimeLine_Init();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    // The global pointer must leave m_console before the fixture is destroyed, or later output
    // would go through a dangling pointer.
    void TearDown() override
    {
        g_pConsole = m_saved;
        TimeLine_FreeAll();
    }

    // The (step, script) pairs of timeline `index`.
    static std::vector<std::pair<int32_t, int32_t>> Moments(int32_t index)
    {
        // A missing timeline and an empty one both give an empty list, so a test that must tell
        // them apart has to ask timeline_exists or timeline_size.
        std::vector<std::pair<int32_t, int32_t>> out;
        const CTimeLine* timeline = TimeLine_Get(index);
        for (int32_t k = 0; timeline != nullptr && k < timeline->GetMomentCount(); k++)
            out.emplace_back(timeline->GetMomentTime(k), timeline->GetEvent(k).script);
        return out;
    }

    ResourceRegistry m_registry;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(ResourceTimelineTest, AddNamesTheNewTimelineAndDeleteLeavesItsSlotEmpty)
{
    // Three timelines made directly take indices 0 to 2, so the built-in's own timeline gets 3,
    // which also ends its default name.
    for (int32_t i = 0; i < 3; i++)
        TimeLine_Add();
    EXPECT_EQ(Call("timeline_add", Args{}).Real(), 3.0);
    EXPECT_EQ(Call("timeline_get_name", Args{R(3)}).Text(), "__newtimeline3");
    EXPECT_EQ(Call("timeline_exists", Args{R(3)}).Real(), 1.0);

    EXPECT_EQ(Call("timeline_delete", Args{R(1)}).Real(), 1.0);
    EXPECT_EQ(Call("timeline_exists", Args{R(1)}).Real(), 0.0);
    EXPECT_EQ(Call("timeline_get_name", Args{R(1)}).Text(), "<undefined>");
    // A deleted index inside the table and an index past its end raise the same text.
    EXPECT_EQ(Raises("timeline_delete", Args{R(1)}), "Trying to delete non-existing timeline.");
    EXPECT_EQ(Raises("timeline_delete", Args{R(kMissing)}), "Trying to delete non-existing timeline.");
    // Indices 0 to 3 were handed out and 1 was deleted; the next add still answers 4, so old
    // indices keep their meaning.
    EXPECT_EQ(Call("timeline_add", Args{}).Real(), 4.0) << "the empty slot is not reused";
}

TEST_F(ResourceTimelineTest, AddScriptInsertsInStepOrderAndReplacesTheScriptOfAnExistingStep)
{
    const int32_t index = int32_t(Call("timeline_add", Args{}).Real());
    Call("timeline_moment_add_script", Args{R(index), R(5), R(100001)});
    Call("timeline_moment_add_script", Args{R(index), R(20), R(100002)});
    // Step 10 is added after 20 on purpose: plain appending would give 5, 20, 10 and fail the
    // comparison.
    Call("timeline_moment_add_script", Args{R(index), R(10), R(100003)});
    EXPECT_EQ(Moments(index), (std::vector<std::pair<int32_t, int32_t>>{{5, 100001}, {10, 100003}, {20, 100002}}));
    Call("timeline_moment_add_script", Args{R(index), R(10), R(100004)});
    EXPECT_EQ(Moments(index), (std::vector<std::pair<int32_t, int32_t>>{{5, 100001}, {10, 100004}, {20, 100002}}));
    EXPECT_EQ(Call("timeline_size", Args{R(index)}).Real(), 3.0);
    EXPECT_EQ(Call("timeline_max_moment", Args{R(index)}).Real(), 20.0);

    // Clearing a moment takes its entry out of the list instead of leaving a step without a
    // script.
    Call("timeline_moment_clear", Args{R(index), R(10)});
    EXPECT_EQ(Moments(index), (std::vector<std::pair<int32_t, int32_t>>{{5, 100001}, {20, 100002}}));
    Call("timeline_clear", Args{R(index)});
    EXPECT_EQ(Call("timeline_size", Args{R(index)}).Real(), 0.0);
}

TEST_F(ResourceTimelineTest, QueriesOfEmptyAndMissingTimelines)
{
    const int32_t empty = int32_t(Call("timeline_add", Args{}).Real());
    struct Case
    {
        const char* builtin;
        int32_t index;
        double expected;
    };
    // An empty timeline answers 0 for size and last moment, a missing one answers -1;
    // timeline_exists answers 0 both past the end and for a negative index.
    const Case cases[] = {
        {"timeline_size", empty, 0.0},           {"timeline_max_moment", empty, 0.0}, {"timeline_size", kMissing, -1.0},
        {"timeline_max_moment", kMissing, -1.0}, {"timeline_exists", kMissing, 0.0},  {"timeline_exists", -1, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.index));
        EXPECT_EQ(Call(c.builtin, Args{R(c.index)}).Real(), c.expected);
    }
    Call("timeline_moment_add_script", Args{R(kMissing), R(5), R(100001)});
    Call("timeline_moment_clear", Args{R(kMissing), R(5)});
    Call("timeline_clear", Args{R(kMissing)});
    EXPECT_EQ(TimeLine_Count(), 1) << "setters of a missing timeline change nothing";
}

TEST_F(ResourceTimelineTest, TheDeprecatedMomentAddOnlyPrintsItsLine)
{
    const int32_t index = int32_t(Call("timeline_add", Args{}).Real());
    Call("timeline_moment_add", Args{R(index), R(5), S("x = 1")});
    // The whole captured text is compared, so extra output would fail too.
    EXPECT_EQ(m_console.text, "timeline_moment_add :: deprecated function\n");
    EXPECT_EQ(Call("timeline_size", Args{R(index)}).Real(), 0.0);
}

} // namespace
