// Building formats through the vertex_format_* built-ins: layout, masks, ids
// and every refusal.
#include "VertexFormatTestSupport.h"

#include <cstdlib>

namespace
{

class VertexFormatBuiltins : public VertexFormatBuiltinsFixture
{
  protected:
    // Dereferences the builder's format, which is null until vertex_format_begin and again after
    // vertex_format_end, so call this only between the two.
    static const VertexFormat& Under() { return *VertexFormat_Builder().pFormat; }
};

// Each offset is the sum of the sizes before it: position takes 8 bytes at 0, colour 4 at 8,
// texture coordinate 8 at 12, which ends the vertex at 20. Element bits double in the order of
// adding: 1, 2, 4.
TEST_F(VertexFormatBuiltins, PositionColourTexcoordLayOutTwentyBytes)
{
    const int32_t first =
        Build({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    const int32_t second = Build({"vertex_format_add_position"});
    // Only the step between ids is checked, because earlier tests in the same process may have
    // used up numbers and emptying the table does not restart them.
    EXPECT_EQ(second, first + 1);
    EXPECT_NE(first & kVertexFormatIdBit, 0);

    const VertexFormat* format = VertexFormat_Find(first);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->id, first);
    EXPECT_EQ(format->stride, 20);
    // 7 is 1 | 2 | 4, the bits of the three elements. The usage mask instead sets bit number
    // `usage` for each element, so 0x16 holds bits 1, 2 and 4.
    EXPECT_EQ(format->elementMask, 7u);
    EXPECT_EQ(format->usageMask, 0x16u);
    ASSERT_EQ(format->elementCount, 3);
    const VertexElement expected[] = {{0, kVertexElementFloat2, kVertexUsagePosition, 1},
                                      {8, kVertexElementColour, kVertexUsageColour, 2},
                                      {12, kVertexElementFloat2, kVertexUsageTextureCoord, 4}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(format->pElements[i].offset, expected[i].offset) << i;
        EXPECT_EQ(format->pElements[i].type, expected[i].type) << i;
        EXPECT_EQ(format->pElements[i].usage, expected[i].usage) << i;
        EXPECT_EQ(format->pElements[i].bit, expected[i].bit) << i;
    }
    EXPECT_NE(format->pGLDescription, nullptr) << "ending a format describes it for GL";
    EXPECT_EQ(VertexFormat_Builder().pFormat, nullptr);
    EXPECT_EQ(VertexFormat_Builder().nextBit, 0u);
}

// Ids count every format finished in the run, from the first: checked in a
// fresh process, where this is the run's first format.
TEST(VertexFormatIdsDeathTest, TheRunsFirstFormatsAreNumberedFromZero)
{
    // The threadsafe style runs the test binary again for the child instead of just forking, so
    // the child's id counter starts fresh whatever ran here before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, so both comparisons are folded into 0 or 1. Formats
    // without elements are enough, since ending one still uses up an id.
    EXPECT_EXIT(
        {
            VertexFormat_Begin();
            const int32_t first = VertexFormat_End();
            VertexFormat_Begin();
            const int32_t second = VertexFormat_End();
            std::_Exit(first == 0x1000000 && second == 0x1000001 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct FixedAdder
{
    const char* name;
    const char* reportedAs; // the name its messages carry
    int type;
    int usage;
    int bytes;
};

// The color and texcoord rows are second spellings whose errors carry the first spelling, which is
// why a row holds two names.
const FixedAdder kFixedAdders[] = {
    {"vertex_format_add_position", "vertex_format_add_position", kVertexElementFloat2, kVertexUsagePosition, 8},
    {"vertex_format_add_position_3d", "vertex_format_add_position_3d", kVertexElementFloat3, kVertexUsagePosition, 12},
    {"vertex_format_add_colour", "vertex_format_add_colour", kVertexElementColour, kVertexUsageColour, 4},
    {"vertex_format_add_color", "vertex_format_add_colour", kVertexElementColour, kVertexUsageColour, 4},
    {"vertex_format_add_normal", "vertex_format_add_normal", kVertexElementFloat3, kVertexUsageNormal, 12},
    {"vertex_format_add_textcoord", "vertex_format_add_textcoord", kVertexElementFloat2, kVertexUsageTextureCoord, 8},
    {"vertex_format_add_texcoord", "vertex_format_add_textcoord", kVertexElementFloat2, kVertexUsageTextureCoord, 8},
};

// Filling a format with one kind of element makes the sums easy to predict: for the 8-byte
// position the last offset is 8 * 31 = 248 and the stride 8 * 32 = 256.
TEST_F(VertexFormatBuiltins, EachFixedAdderAddsItsElementAndTakes32)
{
    for (const FixedAdder& adder : kFixedAdders)
    {
        SCOPED_TRACE(adder.name);
        Call("vertex_format_begin");
        for (int i = 0; i < kVertexFormatMaxElements; ++i)
            ASSERT_EQ(ErrorOf(adder.name), "<no error>") << "element " << i;
        const VertexElement& last = Under().pElements[kVertexFormatMaxElements - 1];
        EXPECT_EQ(last.type, adder.type);
        EXPECT_EQ(last.usage, adder.usage);
        EXPECT_EQ(last.offset, adder.bytes * (kVertexFormatMaxElements - 1));
        // The 32nd element takes the top bit of the 32-bit mask. One more shift leaves 0, so there
        // is no bit for a 33rd.
        EXPECT_EQ(last.bit, 0x80000000u);
        EXPECT_EQ(Under().elementMask, 0xFFFFFFFFu);
        EXPECT_EQ(Under().stride, adder.bytes * kVertexFormatMaxElements);
        Call("vertex_format_end");
    }
}

// The fixed adders and the custom adder refuse alike: with nothing under
// construction, and past 32 elements (which would take bit 0).
TEST_F(VertexFormatBuiltins, AddersRefuseWithoutABeginAndPast32Elements)
{
    std::vector<FixedAdder> adders(std::begin(kFixedAdders), std::end(kFixedAdders));
    // Both numbers are legal for the custom adder, so the refusals left to see are those for a
    // missing begin and a full format.
    adders.push_back({"vertex_format_add_custom", "vertex_format_add_custom", kVertexElementFloat1, 9, 4});
    for (const FixedAdder& adder : adders)
    {
        SCOPED_TRACE(adder.name);
        const bool custom = std::string(adder.name) == "vertex_format_add_custom";
        auto add = [&] {
            return custom ? ErrorOf(adder.name, {double(adder.type), double(adder.usage)}) : ErrorOf(adder.name);
        };
        // This has to come before the begin, and each pass relies on the vertex_format_end of the
        // pass before it to have emptied the builder.
        EXPECT_EQ(add(), std::string(adder.reportedAs) + "(): haven't started a new format.");
        EXPECT_EQ(VertexFormat_Builder().pFormat, nullptr);

        Call("vertex_format_begin");
        for (int i = 0; i < kVertexFormatMaxElements; ++i)
            ASSERT_EQ(add(), "<no error>") << "element " << i;
        EXPECT_EQ(add(), std::string(adder.reportedAs) + "(): Too many elements");
        EXPECT_EQ(Under().elementCount, kVertexFormatMaxElements) << "the refusal changes nothing";
        // A full format leaves the next bit at 0, the same value as with nothing under
        // construction, so the format pointer is what tells the two states apart.
        EXPECT_EQ(VertexFormat_Builder().nextBit, 0u);
        Call("vertex_format_end");
    }
}

// The rows sit at the limits: types 1 and 6 pass while 0 and 7 fail, usages 1 and 14 pass while 0
// and 15 fail. Usages 5 and 6 are both stored as the texture coordinate usage.
TEST_F(VertexFormatBuiltins, CustomAdderChecksTypeAndUsage)
{
    struct Case
    {
        int type;
        int usage;
        const char* error;
        // 0 marks a refused row; the accepted rows all store a usage above 0.
        int storedUsage;
    };
    const Case cases[] = {
        {6, 5, "<no error>", kVertexUsageTextureCoord},
        {1, 6, "<no error>", kVertexUsageTextureCoord},
        {4, 14, "<no error>", 14},
        {1, 1, "<no error>", 1},
        {7, 1, "vertex_format_add_custom(): illegal types", 0},
        {0, 1, "vertex_format_add_custom(): illegal types", 0},
        {1, 15, "vertex_format_add_custom(): illegal usage", 0},
        {1, 0, "vertex_format_add_custom(): illegal usage", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " usage " << c.usage);
        Call("vertex_format_begin");
        EXPECT_EQ(ErrorOf("vertex_format_add_custom", {double(c.type), double(c.usage)}), c.error);
        if (c.storedUsage == 0)
        {
            EXPECT_EQ(Under().elementCount, 0);
            EXPECT_EQ(VertexFormat_Builder().nextBit, 1u);
        }
        else
        {
            ASSERT_EQ(Under().elementCount, 1);
            EXPECT_EQ(Under().pElements[0].type, c.type);
            EXPECT_EQ(Under().pElements[0].usage, c.storedUsage);
            EXPECT_EQ(Under().stride, VertexFormat_TypeSize(c.type));
            // The mask follows the stored usage, not the one asked for: 14 sets 0x4000, while 5
            // sets the texture coordinate's bit.
            EXPECT_EQ(Under().usageMask, 1u << c.storedUsage);
        }
        Call("vertex_format_end");
    }
}

TEST_F(VertexFormatBuiltins, EndWithoutBeginAndASecondBeginAreRefused)
{
    EXPECT_EQ(ErrorOf("vertex_format_end"), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(VertexFormat_Count(), 0);

    EXPECT_EQ(Call("vertex_format_begin"), -1.0);
    Call("vertex_format_add_normal");
    const VertexFormat* first = VertexFormat_Builder().pFormat;
    EXPECT_EQ(ErrorOf("vertex_format_begin"),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    EXPECT_EQ(VertexFormat_Builder().pFormat, first);
    // The normal took bit 1, so the next is 2. A begin that had started over would have put it
    // back to 1.
    EXPECT_EQ(VertexFormat_Builder().nextBit, 2u);
    // A format is still under construction here, yet the argument count is what gets reported, so
    // the count is checked first.
    EXPECT_EQ(ErrorOf("vertex_format_begin", {1}), "vertex_format_begin(): Illegal argument count");

    const int32_t id = int32_t(Call("vertex_format_end"));
    ASSERT_NE(VertexFormat_Find(id), nullptr);
    EXPECT_EQ(VertexFormat_Find(id)->stride, 12) << "the first format was kept";
}

// While errors are suppressed a refusal still changes nothing.
TEST_F(VertexFormatBuiltins, SuppressedRefusalsChangeNothing)
{
    // A suppressed error returns instead of throwing, so each built-in must stop by itself after a
    // refusal. These first two calls have no format to work on.
    Error_SetSuppressed(true);
    Call("vertex_format_add_custom", {1, 1});
    EXPECT_EQ(Call("vertex_format_end"), kUndefinedResult);
    Call("vertex_format_begin");
    // The <= makes 33 calls, so the last one meets a full format.
    for (int i = 0; i <= kVertexFormatMaxElements; ++i)
        Call("vertex_format_add_custom", {1, 1});
    EXPECT_EQ(Under().elementCount, kVertexFormatMaxElements);
    // The raised flag is set even though nothing was thrown; the fixture's TearDown clears it
    // again.
    EXPECT_TRUE(Error_IsRaised());
    // A format under construction is not in the table until it is ended, so the fixture's reset
    // has to free this one through the builder.
    EXPECT_EQ(VertexFormat_Count(), 0);
}

TEST_F(VertexFormatBuiltins, DeleteForgetsTheFormatAndIgnoresUnknownIds)
{
    const int32_t kept = Build({"vertex_format_add_position"});
    const int32_t gone = Build({"vertex_format_add_colour"});
    EXPECT_EQ(ErrorOf("vertex_format_delete", {double(gone + 1000)}), "<no error>");
    EXPECT_EQ(VertexFormat_Count(), 2);
    Call("vertex_format_delete", {double(gone)});
    EXPECT_EQ(VertexFormat_Count(), 1);
    EXPECT_EQ(VertexFormat_Find(gone), nullptr);
    EXPECT_NE(VertexFormat_Find(kept), nullptr);
    // Deleting the same id twice must not lower the count again or disturb the format that was
    // kept.
    Call("vertex_format_delete", {double(gone)});
    EXPECT_EQ(VertexFormat_Count(), 1);
}

} // namespace
