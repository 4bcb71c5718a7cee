// Matrix built-ins and the script-side matrix stack, called by name through
// the registry.
#include "tests/Files/Function/GPU/GpuBuiltinTestSupport.h"

#include "Files/Graphics/DrawPrimitives.h"

#include <string>

namespace
{

using namespace gputest;

// Calls the matrix built-ins by name and compares their array results with sixteen expected reals
// in row order, the translation in elements 12 to 14. The stack tests rely on the fixture to start
// them at level 0 holding the identity, then move up and down with push and pop and read the
// result through matrix_stack_top. The last test picks the data format itself, to compare which
// functions each format registers, and so does its own cleanup.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Translation by (5, 6, 7) and scaling by 2, row-vector form.
const std::vector<double> kTranslate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
const std::vector<double> kScale2 = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

// The size check returns from this helper alone, before the loop could index past a short or empty
// result such as a failed call gives. The tolerance absorbs the rounding of sines and cosines at
// 90 degrees, which need not come out as exact zeros.
void ExpectMatrixNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "element " << i;
}

using GpuMatrixTest = GpuBuiltinTest;

struct BuildCase
{
    const char* what;
    std::vector<double> args; // x, y, z, rotations, scales
    std::vector<double> expected;
};

// The expected rows show that a scale belongs to the output axis, not the input one. In the z case
// with scales 2, 3, 4 the x axis turns to -y and takes the y scale, giving (0, -3, 0), while the y
// axis turns to x and takes the x scale, giving (2, 0, 0).
TEST_F(GpuMatrixTest, MatrixBuildFollowsTheRotationScaleTranslationFormula)
{
    const BuildCase cases[] = {
        {"no rotation: identity with the translation", {3, 4, 5, 0, 0, 0, 1, 1, 1},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}},
        {"x rotation 90: row 1 is (0, 0, -zscale)", {0, 0, 0, 90, 0, 0, 1, 1, 3},
         {1, 0, 0, 0, 0, 0, -3, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"y rotation 90", {0, 0, 0, 0, 90, 0, 2, 1, 1}, {0, 0, 1, 0, 0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 0, 1}},
        {"z rotation 90 with scales", {1, 2, 3, 0, 0, 90, 2, 3, 4},
         {0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}},
    };
    for (const BuildCase& c : cases)
    {
        std::vector<RValue> values;
        for (double x : c.args)
            values.push_back(R(x));
        // A failure is reported inside the shared helper, so the trace is what tells which case it
        // belongs to.
        SCOPED_TRACE(c.what);
        ExpectMatrixNear(CallArray("matrix_build", Args(values)), c.expected);
    }
}

// Index, type and length are separate checks with separate messages: matrix_set answers
// differently for a matrix type of -1, for a real in place of the array and for an array of three
// elements.
TEST_F(GpuMatrixTest, ArgumentCountAndTypeErrors)
{
    struct ErrorCase
    {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1)}, "Illegal argument count or type"},
        {"matrix_get", {R(3)}, "Illegal matrix type"},
        {"matrix_set", {R(-1), A(kIdentity)}, "Illegal matrix type"},
        {"matrix_set", {R(0), R(1)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {R(0), A({1, 2, 3})}, "Illegal matrix"},
        {"matrix_multiply", {A(kIdentity)}, "Illegal argument count expected 2 got 1"},
        {"matrix_multiply", {A(kIdentity), R(1)}, "Illegal argument type expected array"},
        {"matrix_multiply", {A(kIdentity), A({1, 2})}, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", {R(1), R(1), R(2), R(3)}, "Illegal argument type"},
        {"matrix_build_projection_perspective", {R(0), R(10), R(1), R(100)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", {R(60), R(0), R(1), R(100)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {A({1})}, "matrix_stack_set() - Illegal matrix"},
        {"matrix_stack_push", {R(4)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {A({1, 2, 3, 4})}, "matrix_stack_push() - matrix not valid"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(ErrorOf(c.name, Args(c.args)), c.message) << c.name;
}

// The registry does not check counts: a call with too few arguments must
// fail on the missing argument's type, never read past the ones given.
TEST_F(GpuMatrixTest, MissingArgumentsFailOnTheirTypeInsteadOfBeingReadPastTheEnd)
{
    for (const char* name : {"matrix_get", "matrix_build_lookat", "matrix_build_projection_ortho",
                             "matrix_transform_vertex"})
    {
        const std::string error = ErrorOf(name, Args{});
        // ErrorOf answers this text when the call succeeds, so the check asks for an error of
        // whatever wording.
        EXPECT_NE(error, "<no error>") << name;
    }
    // Two arguments are given, so the first missing one is the third; the message counts from one.
    const std::string error = ErrorOf("matrix_transform_vertex", Args{A(kIdentity), R(1)});
    EXPECT_NE(error.find("argument 3 incorrect type"), std::string::npos) << error;
}

TEST_F(GpuMatrixTest, MultiplyAppliesTheLeftMatrixFirst)
{
    // Scale then translate: (1, 1, 1) goes to (2, 2, 2) then (7, 8, 9).
    const std::vector<double> product = CallArray("matrix_multiply", Args{A(kScale2), A(kTranslate)});
    // The last row shows the order: with the translation applied first, it would be scaled as well
    // and read 10, 12, 14.
    ExpectMatrixNear(product, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1});
    ExpectMatrixNear(CallArray("matrix_transform_vertex", Args{A(product), R(1), R(1), R(1)}), {7, 8, 9});
    ExpectMatrixNear(CallArray("matrix_transform_vertex", Args{A(kIdentity), R(-3), R(4.5), R(8)}), {-3, 4.5, 8});
}

// Only x meets elements that exist: 10 times 2, 3 and 4 gives 20, 30, 40, and neither y, z nor the
// translation adds anything. matrix_multiply differs here, as it refuses a short array.
TEST_F(GpuMatrixTest, TransformVertexReadsAShortArrayOnlyAsFarAsItGoes)
{
    // Elements past the end count as 0: x * m0 + y * m4 with m4 missing.
    ExpectMatrixNear(CallArray("matrix_transform_vertex", Args{A({2, 3, 4}), R(10), R(20), R(30)}), {20, 30, 40});
}

// kMatrixStackTopMax is the highest index, not the number of levels. Level 0 exists before the
// first push, so that many pushes succeed and the next one must fail with the index unmoved.
TEST_F(GpuMatrixTest, StackHoldsFiftyPushesAndRefusesTheNextWithoutChange)
{
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 1.0);
    for (int i = 0; i < kMatrixStackTopMax; ++i)
        ASSERT_EQ(ErrorOf("matrix_stack_push", Args{}), "<no error>") << "push " << i;
    EXPECT_EQ(MatrixStack_TopIndex(), kMatrixStackTopMax);
    EXPECT_EQ(ErrorOf("matrix_stack_push", Args{}), "matrix_stack_push() - stack is full");
    EXPECT_EQ(MatrixStack_TopIndex(), kMatrixStackTopMax);
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 0.0);
    CallReal("matrix_stack_clear");
    EXPECT_EQ(MatrixStack_TopIndex(), 0);
}

// matrix_stack_set overwrites the current level without adding one, so the translation sits at
// level 0 and the first push makes level 1 the product of the scaling and the translation.
// Composed the other way round, the last row would be 10, 12, 14.
TEST_F(GpuMatrixTest, PushWithAMatrixComposesItBeforeTheLevelBelow)
{
    CallReal("matrix_stack_set", Args{A(kTranslate)});
    CallReal("matrix_stack_push", Args{A(kScale2)});
    // Scale first, then the translation beneath it.
    ExpectMatrixNear(CallArray("matrix_stack_top", Args{}), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1});
    // A push without a matrix copies the level below.
    CallReal("matrix_stack_push");
    ExpectMatrixNear(CallArray("matrix_stack_top", Args{}), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1});
    // The first pop drops the copy and the second the composed level, leaving level 0, which the
    // pushes must not have altered.
    CallReal("matrix_stack_pop");
    CallReal("matrix_stack_pop");
    ExpectMatrixNear(CallArray("matrix_stack_top", Args{}), kTranslate);
}

// The argument has to be checked before the top index moves; otherwise the error would leave an
// extra level behind for the script's later pops.
TEST_F(GpuMatrixTest, FailedPushLeavesTheStackAsItWas)
{
    CallReal("matrix_stack_set", Args{A(kTranslate)});
    EXPECT_EQ(ErrorOf("matrix_stack_push", Args{A({1, 2})}), "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(MatrixStack_TopIndex(), 0);
    ExpectMatrixNear(CallArray("matrix_stack_top", Args{}), kTranslate);
}

// There is no level below 0 to return to, so the pop keeps the index and replaces the scaling with
// the identity. An empty stack therefore still has a readable top.
TEST_F(GpuMatrixTest, PopOfTheEmptyStackResetsTheBottomLevel)
{
    CallReal("matrix_stack_set", Args{A(kScale2)});
    CallReal("matrix_stack_pop");
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 1.0);
    ExpectMatrixNear(CallArray("matrix_stack_top", Args{}), kIdentity);
}

TEST_F(GpuMatrixTest, IdentityAndWorldMatrixAnswerSixteenElements)
{
    ExpectMatrixNear(CallArray("matrix_build_identity", Args{}), kIdentity);
    // Type 2 is the highest accepted, as 3 is refused above. Only the length is checked here, not
    // the contents.
    EXPECT_EQ(CallArray("matrix_get", Args{R(2)}).size(), 16u);
}

// Uses no fixture because it needs both formats in turn, the older one first.
TEST(GpuRegistration, OlderDataGetsOnlyTheMatrixAndFlushRows)
{
    // Black makes the effect on the drawing colour visible: setting up the older format leaves it
    // alone, while the newer one turns it to opaque white.
    Draw_SetColour(0x000000);
    UseFormat(kOlderFormat);
    for (const char* name : {"matrix_get", "matrix_transform_vertex", "draw_texture_flush", "draw_flush"})
        EXPECT_TRUE(Registered(name)) << name;
    for (const char* name : {"matrix_stack_push", "gpu_set_blendmode", "gpu_push_state", "draw_light_get"})
        EXPECT_FALSE(Registered(name)) << name;
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u);

    UseFormat(kNewerFormat);
    for (const char* name : {"matrix_stack_push", "gpu_set_tex_filter", "gpu_set_texrepeat_ext", "gpu_set_state",
                             "draw_light_get"})
        EXPECT_TRUE(Registered(name)) << name;
    EXPECT_EQ(Draw_GetColour(), 0xFFFFFFFFu);
    // The family's ids follow its order: the always-rows first.
    int32_t first = kFunctionIdNone;
    int32_t stack = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("matrix_get", &first));
    ASSERT_TRUE(Function_FindByName("matrix_stack_push", &stack));
    // Twelve ids, counting matrix_get's own, come before matrix_stack_push. Adding or removing a
    // row ahead of it shifts this number.
    EXPECT_EQ(stack - first, 12);
    // No TearDown runs for this test, so it has to empty the registry and reset the header itself
    // for whatever runs next.
    Builtin_FreeAll();
    GameHeader_Reset();
}

} // namespace
