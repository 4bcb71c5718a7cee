// The colour and primitive built-ins called by name through the registry,
// as compiled code calls them: colour arithmetic, the drawing state, clears
// read back with draw_getpixel, argument forms, errors, and calls with fewer
// arguments than a handler reads.
#include "Files/Function/Function_Graphics.h"

#include <gtest/gtest.h>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace
{

using camerabuiltintest::CallReal;
using camerabuiltintest::ErrorOf;

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
// Small, but every pixel the tests read back lies inside it, the farthest to the right being (60,
// 30). The rounded rectangle that reaches 100 is checked only through its vertices.
constexpr int kWindowWidth = 96;
constexpr int kWindowHeight = 64;

class GraphicsPrimitivesBuiltinsTest : public ::testing::Test
{
  protected:
    // One window serves the whole suite. Whether it opened is checked in StartDrawing, so the
    // tests that only compute colours or look up names are not stopped by a window that failed to
    // start.
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }
    void SetUp() override
    {
        Builtin_FreeAll();
        GraphicsPrimitives_RegisterBuiltins();
        // Colour, alpha and circle precision are global and outlive a test, so each test begins
        // and ends with a reset.
        Draw_ResetState();
    }
    void TearDown() override
    {
        VertexBatch_Reset();
        Draw_ResetState();
        Builtin_FreeAll();
    }
    // Starts a frame in the window with an empty batch.
    void StartDrawing()
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        // The viewport and the 2D view cover the same rectangle as the window, so drawing
        // coordinates are window pixels and can be used as they are with draw_getpixel.
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        ASSERT_TRUE(Start_Frame());
        // Sends off what is already queued and then empties the batch, so the vertex counts that
        // tests check belong to their own calls.
        VertexBatch_Flush();
        VertexBatch_Reset();
        // Set only after Start_Frame has succeeded, so StopDrawing cannot end a frame that never
        // began.
        m_drawing = true;
    }
    void StopDrawing()
    {
        if (m_drawing)
            End_Frame(false);
        m_drawing = false;
    }
    // A failed ASSERT leaves the test body before its own StopDrawing. The destructor then closes
    // the frame, and m_drawing makes this a second call without effect after a normal run.
    ~GraphicsPrimitivesBuiltinsTest() override { StopDrawing(); }

    bool m_drawing = false;
    static inline TestGraphicsWindow* s_window = nullptr;
};

TEST_F(GraphicsPrimitivesBuiltinsTest, ColourArithmetic)
{
    struct Case
    {
        const char* name;
        double args[3];
        // Only the first argc values are passed, so a handler with one argument is not handed the
        // zeros that pad the array.
        int argc;
        double expected;
    };
    // Red is the lowest byte and blue the third. Fractions are cut off: 1.9, 2.9 and 3.9 give 1 +
    // 2 * 256 + 3 * 65536 = 197121. A channel of 256 is not clamped but carries upwards, while an
    // HSV value of 300 gives the same white as 255. Merging black and white at 0.5 gives 127.5 per
    // channel, which becomes 0x80.
    const Case cases[] = {
        {"make_colour_rgb", {255, 255, 255}, 3, 16777215},
        {"make_color_rgb", {256, 0, 0}, 3, 256}, // red carries into green
        {"make_colour_rgb", {1.9, 2.9, 3.9}, 3, 1 + 2 * 256 + 3 * 65536},
        {"make_colour_rgb", {0, 0, 256}, 3, 16777216},
        // 0xFF120000 as a signed value: the alpha byte never leaks in.
        {"colour_get_blue", {-15597568}, 1, 0x12},
        {"color_get_green", {0x123456}, 1, 0x34},
        {"colour_get_red", {0x123456}, 1, 0x56},
        {"make_colour_hsv", {0, 0, 300}, 3, 0xFFFFFF},
        {"make_color_hsv", {0, 0, 255}, 3, 0xFFFFFF},
        {"make_colour_hsv", {0, 255, 255}, 3, 0x0000FF},
        {"colour_get_value", {0x0000FF}, 1, 255},
        {"colour_get_saturation", {0xFFFFFF}, 1, 0},
        {"merge_colour", {0x000000, 0xFFFFFF, 0.5}, 3, 0x808080},
        {"merge_color", {0x0000FF, 0xFF0000, 0}, 3, 0x0000FF},
    };
    for (const Case& c : cases)
    {
        std::vector<RValue> values;
        for (int i = 0; i < c.argc; ++i)
            values.push_back(R(c.args[i]));
        EXPECT_EQ(CallReal(c.name, Args(values)), c.expected) << c.name << " " << c.args[0];
    }
}

TEST_F(GraphicsPrimitivesBuiltinsTest, DrawingStateKeepsColourAndAlphaApart)
{
    CallReal("draw_set_alpha", {R(2)});
    // An alpha of 2 is limited to 1.
    EXPECT_EQ(CallReal("draw_get_alpha"), 1.0);
    CallReal("draw_set_alpha", {R(0.5)});
    CallReal("draw_set_color", {R(-15597568)}); // 0xFF120000: the top byte is not the alpha
    EXPECT_EQ(CallReal("draw_get_colour"), 0x120000);
    // The alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127, which reads back as about
    // 0.498. It also has to survive the colour set in between, whose top byte is 0xFF.
    EXPECT_NEAR(CallReal("draw_get_alpha"), 127.0 / 255.0, 1e-6);
    CallReal("draw_set_circle_precision", {R(30)});
    // The 30 comes back as 28, the next lower multiple of 4.
    EXPECT_EQ(CallReal("draw_get_circle_precision"), 28);
}

TEST_F(GraphicsPrimitivesBuiltinsTest, ClearsAreReadBackThroughGetPixel)
{
    StartDrawing();
    // With the drawing alpha at 0, the opaque pixel read below shows that draw_clear does not use
    // it.
    CallReal("draw_set_alpha", {R(0)});
    CallReal("draw_clear", {R(0x3080C0)});
    EXPECT_EQ(CallReal("draw_getpixel", {R(10), R(10)}), 0x3080C0);
    // The expected value is built from an unsigned constant, 4281368768. Read as a signed 32-bit
    // number the same bits would be -13598528, which a script must not see.
    EXPECT_EQ(CallReal("draw_getpixel_ext", {R(10), R(10)}), double(0xFF3080C0u)); // opaque, and positive
    // The test server's window has no alpha channel, so only the colour of
    // a translucent clear can be read back.
    CallReal("draw_clear_alpha", {R(0x102030), R(0.6)});
    EXPECT_EQ(CallReal("draw_getpixel", {R(5), R(5)}), 0x102030);
    StopDrawing();
}

TEST_F(GraphicsPrimitivesBuiltinsTest, ShapesDrawIntoTheWindow)
{
    StartDrawing();
    CallReal("draw_clear", {R(0)});
    CallReal("draw_set_colour", {R(0x00FF00)});
    CallReal("draw_rectangle", {R(10), R(10), R(20), R(20), R(0)});
    CallReal("draw_circle_colour", {R(60), R(30), R(8), R(0x0000FF), R(0x0000FF), R(0)});
    // The shapes wait in the vertex batch, so they are sent to the window before its pixels are
    // read.
    VertexBatch_Flush();
    EXPECT_EQ(CallReal("draw_getpixel", {R(10), R(10)}), 0x00FF00);
    EXPECT_EQ(CallReal("draw_getpixel", {R(20), R(20)}), 0x00FF00);
    // The rectangle includes its second corner: pixel (20, 20) is filled and the one to its right
    // is still background.
    EXPECT_EQ(CallReal("draw_getpixel", {R(21), R(20)}), 0);
    EXPECT_EQ(CallReal("draw_getpixel", {R(60), R(30)}), 0x0000FF);
    StopDrawing();
}

// Looks at the batch instead of at pixels: the primitive type tells an outline (line strip) from a
// filled triangle (triangle list). The same 0.3 must give an outline in the first call and a
// filled shape in the second.
TEST_F(GraphicsPrimitivesBuiltinsTest, OutlineArgumentsAreReadAsRealsOrBooleans)
{
    StartDrawing();
    // draw_triangle outlines above 0; draw_triangle_colour's boolean needs more than 0.5.
    CallReal("draw_triangle", {R(0), R(0), R(9), R(0), R(0), R(9), R(0.3)});
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveLineStrip);
    // Emptied between the calls so that each primitive type and vertex count comes from one call
    // alone.
    VertexBatch_Reset();
    CallReal("draw_triangle_colour", {R(0), R(0), R(9), R(0), R(0), R(9), R(1), R(2), R(3), R(0.3)});
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    VertexBatch_Reset();
    // draw_roundrect always uses radii 10 and 10.
    Draw_SetCirclePrecision(4);
    CallReal("draw_roundrect", {R(0), R(0), R(100), R(100), R(0)});
    ASSERT_EQ(g_VertexBatch.vertexCount, 10);
    const auto* v = reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer);
    // The vertex lies on the right edge, 5 short of the bottom one: half of the 10 given as radius
    // is used. The extra 0.01 is an offset in the generated coordinates.
    EXPECT_NEAR(v[1].x, 100.01f, 1e-3);
    EXPECT_NEAR(v[1].y, 95.01f, 1e-3);
    StopDrawing();
}

TEST_F(GraphicsPrimitivesBuiltinsTest, HealthBarMiddleIsTheMergeOfMinAndMax)
{
    StartDrawing();
    CallReal("draw_healthbar",
             {R(0), R(0), R(50), R(10), R(50), R(0), R(0x0000FF), R(0xFF0000), R(0), R(0), R(0)});
    ASSERT_EQ(g_VertexBatch.vertexCount, 5);
    const auto* v = reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer);
    // Halfway between 0x0000FF and 0xFF0000, red and blue are both 127.5 and become 0x80, giving
    // 0x800080 with a full alpha byte on top.
    EXPECT_EQ(v[0].colour, 0xFF800080u);
    StopDrawing();
}

TEST_F(GraphicsPrimitivesBuiltinsTest, ErrorsAndMissingArguments)
{
    StartDrawing();
    // The messages are compared word for word, so their exact wording is part of what scripts see
    // and must not be edited in passing.
    EXPECT_EQ(ErrorOf("draw_path", {R(12345), R(0), R(0), R(0)}), "Trying to drawn non-existing path.");
    EXPECT_EQ(ErrorOf("draw_primitive_begin_texture", {R(4), R(5000)}), "Illegal texture supplied.");
    // Registered with 5 and 7 arguments, these read 7 and 9: a call with the
    // registered count reports a missing argument as undefined instead of
    // reading past the caller's array (which the address sanitizer would catch).
    const std::string ext = ErrorOf("draw_roundrect_ext", {R(0), R(0), R(10), R(10), R(3)});
    EXPECT_NE(ext.find("incorrect type (undefined)"), std::string::npos) << ext;
    const std::string colourExt =
        ErrorOf("draw_roundrect_colour_ext", {R(0), R(0), R(10), R(10), R(3), R(3), R(1)});
    EXPECT_NE(colourExt.find("incorrect type (undefined)"), std::string::npos) << colourExt;
    const std::string rectangle = ErrorOf("draw_rectangle", {R(0), R(0)});
    EXPECT_NE(rectangle.find("incorrect type (undefined)"), std::string::npos) << rectangle;
    // The failed calls have queued nothing: arguments are read before the first vertex is added,
    // so an error cannot leave half a shape in the batch.
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    // Arguments are read in order, so the error names the first one missing.
    const struct
    {
        const char* name;
        int given;
        // The text ends in a space so that a number matches as a whole. It is always one more than
        // the arguments given: with 2 passed, argument 3 is the first one missing.
        const char* named;
    } firstMissing[] = {
        {"draw_line", 2, "argument 3 "},
        {"draw_rectangle", 2, "argument 3 "},
        {"draw_line_colour", 4, "argument 5 "},
        {"draw_triangle", 1, "argument 2 "},
    };
    for (const auto& c : firstMissing)
    {
        std::vector<RValue> values(size_t(c.given), R(0));
        const std::string error = ErrorOf(c.name, Args(values));
        EXPECT_NE(error.find(c.named), std::string::npos) << c.name << ": " << error;
    }
    StopDrawing();
}

// Comparing handler pointers shows that the two spellings cannot drift apart in behaviour, and the
// argument counts are compared because each name has its own registration.
TEST_F(GraphicsPrimitivesBuiltinsTest, ColourAndColorSpellingsShareOneHandler)
{
    const char* const pairs[][2] = {{"make_colour_rgb", "make_color_rgb"},
                                    {"draw_set_colour", "draw_set_color"},
                                    {"draw_roundrect_colour_ext", "draw_roundrect_color_ext"},
                                    {"draw_vertex_texture_colour", "draw_vertex_texture_color"}};
    for (const auto& pair : pairs)
    {
        int32_t first = kFunctionIdNone;
        int32_t second = kFunctionIdNone;
        ASSERT_TRUE(Function_FindByName(pair[0], &first));
        ASSERT_TRUE(Function_FindByName(pair[1], &second));
        BuiltinHandler a = nullptr;
        BuiltinHandler b = nullptr;
        int32_t countA = 0;
        int32_t countB = 0;
        ASSERT_TRUE(Builtin_Get(first, nullptr, &a, &countA));
        ASSERT_TRUE(Builtin_Get(second, nullptr, &b, &countB));
        EXPECT_EQ(a, b) << pair[0];
        EXPECT_EQ(countA, countB) << pair[0];
    }
    int32_t id = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("draw_roundrect_ext", &id));
    // The registered count stays at 5 although the handler reads 7, which is the case that the
    // missing-argument test above depends on.
    EXPECT_EQ(Builtin_GetArgCount(id), 5);
}

} // namespace

namespace
{

// The family registrar adds every group once: no name twice, and the
// primitive rows first (their ids follow the family's fixed order).
TEST(GraphicsFamilyRegistrarTest, EveryNameIsRegisteredOnceAndPrimitivesComeFirst)
{
    // This test has no fixture, so it empties the registry itself. Ids then start at 0, and the
    // loop up to Builtin_Count covers them all.
    Builtin_FreeAll();
    Graphics_RegisterBuiltins();
    std::set<std::string> names;
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        // The insertion reports false for a name already in the set, so a group added twice fails
        // with the name printed.
        EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
    }
    int32_t id = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("make_colour_rgb", &id));
    // Id 0 holds only while the primitive group is registered first and make_colour_rgb is its
    // first row; reordering either shifts the ids.
    EXPECT_EQ(id, 0);
    Builtin_FreeAll();
}

} // namespace
