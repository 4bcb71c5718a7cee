// The camera built-ins called through the built-in registry: their order and
// ids, creation with its defaults, destruction with the active and default
// camera, settings and queries, scripts, matrices, and the argument-count
// errors.
#include "Files/Graphics/CameraBuiltins.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Room/Room.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"
#include "tests/Files/Graphics/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using camerabuiltintest::CallInto;
using camerabuiltintest::CallReal;
using camerabuiltintest::ErrorOf;
using camerabuiltintest::Result;
using cameratest::MakeMatrix;
using cameratest::MatrixNear;

namespace
{

constexpr float kTolerance = 1e-5f;

RValue NumberArray(const std::vector<double>& numbers)
{
    // The value stays undefined until the array is filled. Pointer and kind are then set together
    // by hand to turn it into an array value.
    RValue value = RValue_MakeUndefined();
    RefDynamicArrayOfRValue* array = Array_New();
    for (double x : numbers)
    {
        const RValue number = RValue_MakeReal(x);
        Array_PushValue(array, &number);
    }
    value.ptr = array;
    value.kind = kRValueArray;
    return value;
}

RValue MatrixArray(const Matrix& matrix)
{
    // Script numbers are doubles, and each float widens to one exactly, so a matrix passed this
    // way loses nothing.
    return NumberArray(std::vector<double>(matrix.m, matrix.m + kMatrixElements));
}

// The matrix a 16-element array result holds.
::testing::AssertionResult ResultMatrix(const Result& result, Matrix* out)
{
    // The checks run from the outside in: array, then length, then the kind of each entry. An
    // entry is thus never read from something too short, and the failure text names the first
    // thing that is wrong.
    RefDynamicArrayOfRValue* array = RValue_GetArray(&result.value);
    if (array == nullptr)
        return ::testing::AssertionFailure() << "not an array";
    if (Array_Length(array) != kMatrixElements)
        return ::testing::AssertionFailure() << "length " << Array_Length(array);
    for (int i = 0; i < kMatrixElements; ++i)
    {
        if (RValue_Kind(&array->elements[i]) != kRValueReal)
            return ::testing::AssertionFailure() << "entry " << i << " is not a real";
        out->m[i] = static_cast<float>(array->elements[i].val);
    }
    return ::testing::AssertionSuccess();
}

// Calls the built-in as a script would, so a pending rebuild of the camera's matrices happens
// here. The matrix starts as zeros, so a failed conversion also fails the caller's comparison.
Matrix ViewMatOf(int32_t id)
{
    Result result;
    Args args{R(id)};
    CallInto(result, "camera_get_view_mat", args);
    Matrix matrix = {};
    EXPECT_TRUE(ResultMatrix(result, &matrix));
    return matrix;
}

// The result depends on the render target's orientation as well as on the camera: while the window
// is the target, the second column comes back negated.
Matrix ProjMatOf(int32_t id)
{
    Result result;
    Args args{R(id)};
    CallInto(result, "camera_get_proj_mat", args);
    Matrix matrix = {};
    EXPECT_TRUE(ResultMatrix(result, &matrix));
    return matrix;
}

// What a camera of that rectangle builds about its centre.
void ReferenceMatrices(float x, float y, float width, float height, Matrix* view, Matrix* projection)
{
    CViewCamera reference;
    reference.SetViewX(x);
    reference.SetViewY(y);
    reference.SetViewWidth(width);
    reference.SetViewHeight(height);
    // The matrices are built about the centre, not the corner: a view at (10, 20) of 320 x 240 is
    // centred on (170, 140). Using the class directly gives an expectation that does not pass
    // through the built-ins.
    reference.BuildOrthoMatrices(x + width / 2.0f, y + height / 2.0f);
    reference.GetViewMatrix(view);
    reference.GetProjMatrix(projection);
}

// Only gives the method object a handler. These tests compare the object's pointer and do not run
// it.
void NoScript(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// The global camera table never shrinks, and other suites of this binary
// expect it no larger than four slots: no test here holds more than two
// cameras at once.
class CameraBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The registry is emptied first because ids follow the order of registration. Anything
        // left from another suite would move the camera functions away from id 0.
        Builtin_FreeAll();
        Camera_RegisterBuiltins();
        // An empty table makes the first camera_create return slot 0, which several tests rely on.
        g_CameraManager.Clear();
        // The default camera id is a global shared with other suites, so it is saved here and put
        // back in TearDown.
        m_savedDefault = g_DefaultCameraId;
        g_DefaultCameraId = kCameraNone;
        Room_SetCurrent(nullptr, -1);
    }

    void TearDown() override
    {
        // Cameras may still hold the method object as a script, so they are cleared before it is
        // deleted below.
        g_CameraManager.Clear();
        g_DefaultCameraId = m_savedDefault;
        delete m_function;
        // Tests that switch to texture orientation do not switch back themselves. Without this,
        // the next projection test would get the wrong sign.
        RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
        // Covers a test that stops while errors are suppressed, so that later tests see their
        // errors again.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Builtin_FreeAll();
    }

    static int32_t Create() { return static_cast<int32_t>(CallReal("camera_create")); }

    // Makes the function object on first use and returns the same one afterwards, so a test can
    // compare the pointer it gets back with m_function. The fixture keeps ownership and deletes it
    // in TearDown.
    RValue Method()
    {
        if (m_function == nullptr)
        {
            m_function = new CScriptRef(0, kRValueUnset);
            m_function->nativeHandler = NoScript;
        }
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = m_function;
        return value;
    }

    int32_t m_savedDefault = kCameraNone;
    CScriptRef* m_function = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- Registration --------------------------------------------------------------------------

struct RegisteredName
{
    // One expected registry entry. The same rows also drive the argument-count test, which derives
    // its wrong counts from them.
    const char* name;
    // An exact count for each function except camera_create_view, where it is the minimum.
    int32_t count;
};

// The position in this table is the expected id, so an entry inserted in the middle shifts the ids
// of all those after it.
constexpr RegisteredName kExpectedOrder[] = {
    {"camera_create", 0},
    {"camera_create_view", 4},
    {"camera_destroy", 1},
    {"camera_apply", 1},
    {"camera_get_active", 0},
    {"camera_get_default", 0},
    {"camera_set_default", 1},
    {"camera_set_view_mat", 2},
    {"camera_set_proj_mat", 2},
    {"camera_set_update_script", 2},
    {"camera_set_begin_script", 2},
    {"camera_set_end_script", 2},
    {"camera_set_view_pos", 3},
    {"camera_set_view_size", 3},
    {"camera_set_view_speed", 3},
    {"camera_set_view_border", 3},
    {"camera_set_view_angle", 2},
    {"camera_set_view_target", 2},
    {"camera_get_view_mat", 1},
    {"camera_get_proj_mat", 1},
    {"camera_get_update_script", 1},
    {"camera_get_begin_script", 1},
    {"camera_get_end_script", 1},
    {"camera_get_view_x", 1},
    {"camera_get_view_y", 1},
    {"camera_get_view_width", 1},
    {"camera_get_view_height", 1},
    {"camera_get_view_speed_x", 1},
    {"camera_get_view_speed_y", 1},
    {"camera_get_view_border_x", 1},
    {"camera_get_view_border_y", 1},
    {"camera_get_view_angle", 1},
    {"camera_get_view_target", 1},
    {"view_get_camera", 1},
    {"view_get_visible", 1},
    {"view_get_xport", 1},
    {"view_get_yport", 1},
    {"view_get_wport", 1},
    {"view_get_hport", 1},
    {"view_get_surface_id", 1},
    {"view_set_camera", 2},
    {"view_set_visible", 2},
    {"view_set_xport", 2},
    {"view_set_yport", 2},
    {"view_set_wport", 2},
    {"view_set_hport", 2},
    {"view_set_surface_id", 2},
};

TEST_F(CameraBuiltinsTest, RegisteredFirstTheyHoldIdsZeroToFortySixInTheirFixedOrder)
{
    ASSERT_EQ(Builtin_Count(), kCameraBuiltinCount);
    // The table's length is asserted before the loop because the loop indexes it with registry
    // ids.
    ASSERT_EQ(int32_t(std::size(kExpectedOrder)), kCameraBuiltinCount);
    for (int32_t id = 0; id < kCameraBuiltinCount; ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, kExpectedOrder[id].name) << id;
        EXPECT_EQ(entry->argumentCount, kExpectedOrder[id].count) << entry->name;
        EXPECT_NE(entry->handler, nullptr) << entry->name;
    }
}

// ---- Argument counts ---------------------------------------------------------------------------

// Every function called with one argument more than registered (camera_create_view
// with one fewer) raises its own text and changes nothing.
TEST_F(CameraBuiltinsTest, AWrongArgumentCountRaisesTheFunctionsOwnText)
{
    for (const RegisteredName& row : kExpectedOrder)
    {
        const std::string name = row.name;
        // camera_create_view accepts more than four arguments, so one extra would be valid. Three
        // is the count that has to fail there.
        const int count = name == "camera_create_view" ? row.count - 1 : row.count + 1;
        // This is the common text. The two creating functions have wordings of their own, one for
        // taking nothing and one for having a minimum.
        std::string expected = name + "() - wrong number of arguments";
        if (name == "camera_create")
            expected = "camera_create() - doesn't take any arguments";
        if (name == "camera_create_view")
            expected = "camera_create_view() - must have at least 4 arguments";
        EXPECT_EQ(ErrorOf(row.name, Args(std::vector<RValue>(size_t(count), R(0)))), expected);
    }
    // Both creating functions were called in the loop, so an empty first slot shows that each
    // checked its count before making a camera.
    EXPECT_EQ(g_CameraManager.GetSlot(0), nullptr) << "no camera was made";
}

TEST_F(CameraBuiltinsTest, ASuppressedCountErrorStillEndsTheHandler)
{
    const int32_t id = Create();
    // With suppression on, raising an error does not break off the call by itself, so the handler
    // has to return on its own after a bad count.
    Error_SetSuppressed(true);
    // Four arguments go to a function that takes three. The result is the same -1 that a normal
    // call gives, so it does not reveal the error.
    EXPECT_EQ(CallReal("camera_set_view_pos", Args{R(id), R(5), R(6), R(7)}), -1.0);
    EXPECT_EQ(CallReal("camera_create", Args{R(1)}), -1.0);
    EXPECT_TRUE(Error_IsRaised());
    Error_SetSuppressed(false);
    // The position is still 0 and not 5, which shows that the handler stopped before storing
    // anything.
    EXPECT_EQ(CallReal("camera_get_view_x", Args{R(id)}), 0.0);
    EXPECT_EQ(g_CameraManager.GetSlot(1), nullptr);
}

// ---- Creating ------------------------------------------------------------------------------------

TEST_F(CameraBuiltinsTest, CameraCreateGivesTheDefaults)
{
    const int32_t id = Create();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Create(), 1) << "the next free slot";
    // The speed is 0 here, while camera_create_view without speed arguments gives -1, so the two
    // ways of creating a camera have different defaults.
    for (const char* query : {"camera_get_view_x", "camera_get_view_width", "camera_get_view_speed_x",
                              "camera_get_view_speed_y", "camera_get_view_border_x", "camera_get_view_angle"})
        EXPECT_EQ(CallReal(query, Args{R(id)}), 0.0) << query;
    // -1 stands for no target and no script, as 0 could be a real index.
    EXPECT_EQ(CallReal("camera_get_view_target", Args{R(id)}), -1.0);
    EXPECT_EQ(CallReal("camera_get_begin_script", Args{R(id)}), -1.0);
}

struct CreateViewCase
{
    std::vector<double> args;
    // The values expected from the queries afterwards, including the defaults for arguments that
    // were left out.
    double angle, target, speedX, speedY, borderX, borderY;
};

TEST_F(CameraBuiltinsTest, CreateViewTakesEachOptionalArgumentOnlyWithAllBeforeIt)
{
    // The order after the rectangle is angle, target, speed x, speed y, border x, border y. With
    // seven arguments only speed x is given, so it becomes 4 while speed y keeps its default of
    // -1.
    const CreateViewCase cases[] = {
        {{0, 0, 320, 240}, 0, -1, -1, -1, 0, 0},
        {{0, 0, 320, 240, 30}, 30, -1, -1, -1, 0, 0},
        {{0, 0, 320, 240, 30, 7}, 30, 7, -1, -1, 0, 0},
        {{0, 0, 320, 240, 30, 7, 4}, 30, 7, 4, -1, 0, 0},
        {{0, 0, 320, 240, 30, 7, 4, 5, 16, 8}, 30, 7, 4, 5, 16, 8},
    };
    for (const CreateViewCase& c : cases)
    {
        std::vector<RValue> values;
        for (double x : c.args)
            values.push_back(R(x));
        const double id = CallReal("camera_create_view", Args(values));
        ASSERT_GE(id, 0.0);
        // The label names the argument count, since the query checks look alike in each pass.
        const std::string label = std::to_string(c.args.size()) + " arguments";
        EXPECT_EQ(CallReal("camera_get_view_angle", Args{R(id)}), c.angle) << label;
        EXPECT_EQ(CallReal("camera_get_view_target", Args{R(id)}), c.target) << label;
        EXPECT_EQ(CallReal("camera_get_view_speed_x", Args{R(id)}), c.speedX) << label;
        EXPECT_EQ(CallReal("camera_get_view_speed_y", Args{R(id)}), c.speedY) << label;
        EXPECT_EQ(CallReal("camera_get_view_border_x", Args{R(id)}), c.borderX) << label;
        EXPECT_EQ(CallReal("camera_get_view_border_y", Args{R(id)}), c.borderY) << label;
        EXPECT_EQ(CallReal("camera_get_view_width", Args{R(id)}), 320.0) << label;
        EXPECT_EQ(CallReal("camera_get_view_height", Args{R(id)}), 240.0) << label;
        // Frees the slot before the next pass, so the loop holds one camera at a time.
        CallReal("camera_destroy", Args{R(id)});
    }
}

TEST_F(CameraBuiltinsTest, CreateViewBuildsOrthographicMatricesAboutTheCentre)
{
    const double id = CallReal("camera_create_view", Args{R(10), R(20), R(320), R(240)});
    Matrix view;
    Matrix projection;
    ReferenceMatrices(10, 20, 320, 240, &view, &projection);
    CViewCamera* camera = g_CameraManager.FindCamera(int32_t(id));
    ASSERT_NE(camera, nullptr);
    // camera_create_view builds its matrices at once, so the camera is clean and the getters below
    // return finished matrices without a rebuild.
    EXPECT_FALSE(camera->IsDirty());
    EXPECT_TRUE(camera->IsOrthographic());
    Matrix built;
    camera->GetViewMatrix(&built);
    // The centre is (170, 140). Passing the corner instead would shift the view by half its size
    // and fail here.
    EXPECT_TRUE(MatrixNear(built, view, kTolerance));
    camera->GetProjMatrix(&built);
    EXPECT_TRUE(MatrixNear(built, projection, kTolerance));
}

// ---- Destroying, the active and the default camera -----------------------------------------------

TEST_F(CameraBuiltinsTest, DestroyingTheActiveCameraLeavesNoneActiveAndFreesItsSlot)
{
    const int32_t first = Create();
    const int32_t second = Create();
    // The active camera is set through the manager because none of the registered built-ins does
    // it.
    g_CameraManager.SetActiveCamera(second);
    EXPECT_EQ(CallReal("camera_get_active"), double(second));

    // The result is -1 whether or not a camera was destroyed, so success has to be read from the
    // queries that follow.
    EXPECT_EQ(CallReal("camera_destroy", Args{R(second)}), -1.0);
    EXPECT_EQ(CallReal("camera_get_active"), -1.0);
    EXPECT_EQ(CallReal("camera_get_view_x", Args{R(second)}), -1.0);
    EXPECT_EQ(CallReal("camera_destroy", Args{R(second)}), -1.0) << "a second destroy finds nothing";
    EXPECT_EQ(CallReal("camera_get_view_x", Args{R(first)}), 0.0) << "the other camera stays";
    // Slot 1 is the lowest free one again, so a stale id held by a script can come to name a new
    // camera.
    EXPECT_EQ(Create(), second) << "the freed slot is reused";
}

TEST_F(CameraBuiltinsTest, DefaultCameraNamesOnlyAnExistingCamera)
{
    EXPECT_EQ(CallReal("camera_get_default"), -1.0);
    const int32_t a = Create();
    const int32_t b = Create();
    // The result is kept as a full value because a plain number could not show that the setter
    // left it undefined. The other setters tested here give -1.
    Result kept;
    Args setB{R(b)};
    CallInto(kept, "camera_set_default", setB);
    EXPECT_EQ(RValue_Kind(&kept.value), kRValueUndefined) << "the result is left as handed in";
    EXPECT_EQ(CallReal("camera_get_default"), double(b));

    CallReal("camera_set_default", Args{R(-1)});
    CallReal("camera_set_default", Args{R(42)});
    EXPECT_EQ(g_DefaultCameraId, b) << "-1 and an unknown id change nothing";

    // Destroying the default camera resets the default to none, so the id does not dangle or pass
    // to the next camera in that slot.
    CallReal("camera_destroy", Args{R(b)});
    EXPECT_EQ(CallReal("camera_get_default"), -1.0);
    CallReal("camera_set_default", Args{R(a)});
    EXPECT_EQ(CallReal("camera_get_default"), double(a));
}

TEST_F(CameraBuiltinsTest, ApplyRecordsTheViewAreaWithoutChangingTheActiveCamera)
{
    const double id = CallReal("camera_create_view", Args{R(40), R(30), R(200), R(100)});
    // Apply works on the camera named by the id, whether it is active or not.
    EXPECT_EQ(CallReal("camera_apply", Args{R(id)}), -1.0);
    const GfxView2D& view = Gfx_GetView2D();
    EXPECT_NEAR(view.x, 40.0f, 1e-3f);
    EXPECT_NEAR(view.y, 30.0f, 1e-3f);
    EXPECT_NEAR(view.width, 200.0f, 1e-3f);
    EXPECT_NEAR(view.height, 100.0f, 1e-3f);
    // Applying changes only the drawing state. Making a camera active is a separate step.
    EXPECT_EQ(CallReal("camera_get_active"), -1.0);
}

// ---- Settings and queries --------------------------------------------------------------------------

struct SettingCase
{
    const char* setter;
    const char* firstQuery;
    const char* secondQuery; // null: the setter takes one value
    // Whether the setter changes something the matrices are built from, so that they need a
    // rebuild before the next use.
    bool marksDirty;
};

TEST_F(CameraBuiltinsTest, SettersStoreWhatTheQueriesReadAndOnlyShapeSettersMarkDirty)
{
    // Position, size and angle shape the matrices. Speed, border and target do not, so storing
    // them leaves the matrices valid.
    const SettingCase cases[] = {
        {"camera_set_view_pos", "camera_get_view_x", "camera_get_view_y", true},
        {"camera_set_view_size", "camera_get_view_width", "camera_get_view_height", true},
        {"camera_set_view_speed", "camera_get_view_speed_x", "camera_get_view_speed_y", false},
        {"camera_set_view_border", "camera_get_view_border_x", "camera_get_view_border_y", false},
        {"camera_set_view_angle", "camera_get_view_angle", nullptr, true},
        {"camera_set_view_target", "camera_get_view_target", nullptr, false},
    };
    for (const SettingCase& c : cases)
    {
        // A new camera in each pass keeps one setter's dirty mark from showing up in the next row.
        // The rows expecting false also prove that a new camera starts clean.
        const int32_t id = Create();
        // The two values differ in size and sign, so swapped or shared fields are noticed. Both
        // are exact in binary, so they can be compared for equality even after passing through a
        // float.
        const double result = c.secondQuery != nullptr ? CallReal(c.setter, Args{R(id), R(12.5), R(-7.25)})
                                                       : CallReal(c.setter, Args{R(id), R(100003)});
        EXPECT_EQ(result, -1.0) << c.setter;
        if (c.secondQuery != nullptr)
        {
            EXPECT_EQ(CallReal(c.firstQuery, Args{R(id)}), 12.5) << c.setter;
            EXPECT_EQ(CallReal(c.secondQuery, Args{R(id)}), -7.25) << c.setter;
        }
        else
        {
            EXPECT_EQ(CallReal(c.firstQuery, Args{R(id)}), 100003.0) << c.setter;
        }
        // Checked after the queries on purpose: reading a single setting does not rebuild the
        // matrices or clear the mark.
        EXPECT_EQ(g_CameraManager.FindCamera(id)->IsDirty(), c.marksDirty) << c.setter;
        CallReal("camera_destroy", Args{R(id)});
    }
}

TEST_F(CameraBuiltinsTest, AnIdThatNamesNoCameraGivesMinusOneAndChangesNothing)
{
    const int32_t id = Create();
    for (const char* setter :
         {"camera_set_view_pos", "camera_set_view_size", "camera_set_view_speed", "camera_set_view_border"})
        EXPECT_EQ(CallReal(setter, Args{R(id + 1), R(9), R(9)}), -1.0) << setter;
    for (const char* query :
         {"camera_get_view_x", "camera_get_view_y", "camera_get_view_width", "camera_get_view_height",
          "camera_get_view_speed_x", "camera_get_view_speed_y", "camera_get_view_border_x", "camera_get_view_border_y",
          "camera_get_view_angle", "camera_get_view_target", "camera_get_begin_script", "camera_get_end_script",
          "camera_get_update_script", "camera_get_view_mat", "camera_get_proj_mat"})
    {
        // The matrix queries are in the list too: without a camera they give the number -1 and not
        // an array, so a script has to check before indexing.
        EXPECT_EQ(CallReal(query, Args{R(id + 1)}), -1.0) << query;
        EXPECT_EQ(CallReal(query, Args{R(-1)}), -1.0) << query;
    }
    EXPECT_EQ(CallReal("camera_get_view_speed_x", Args{R(id)}), 0.0) << "the existing camera is untouched";
}

// ---- Scripts ------------------------------------------------------------------------------------------

TEST_F(CameraBuiltinsTest, ScriptsRoundTripAndAnInvalidValueIsRefusedByTheSettersName)
{
    const char* const pairs[][2] = {{"camera_set_begin_script", "camera_get_begin_script"},
                                    {"camera_set_end_script", "camera_get_end_script"},
                                    {"camera_set_update_script", "camera_get_update_script"}};
    const int32_t id = Create();
    // Each pair gets its own index, 3, 4 and 5, so a getter that read another script's field would
    // return the wrong number.
    double index = 3.0;
    for (const auto& pair : pairs)
    {
        EXPECT_EQ(CallReal(pair[0], Args{R(id), R(index)}), -1.0);
        EXPECT_EQ(CallReal(pair[1], Args{R(id)}), index) << pair[1];
        // The text is not a script reference. The error begins with the setter's name, although
        // the three share the same wording after it.
        EXPECT_EQ(ErrorOf(pair[0], Args{R(id), S("scr_move")}), std::string(pair[0]) + " :: invalid script reference");
        EXPECT_EQ(CallReal(pair[1], Args{R(id)}), index) << "a refused value stores nothing";
        index += 1.0;
    }
}

TEST_F(CameraBuiltinsTest, AMethodScriptComesBackAsTheSameMethod)
{
    const int32_t id = Create();
    Args set{R(id), Method()};
    Result ignored;
    CallInto(ignored, "camera_set_update_script", set);

    Result got;
    Args get{R(id)};
    CallInto(got, "camera_get_update_script", get);
    // The kind is checked before the pointer, since the pointer has a meaning only for an object
    // value.
    ASSERT_EQ(RValue_Kind(&got.value), kRValueObject);
    EXPECT_EQ(got.value.ptr, m_function);
    // Cameras holding the method go before the function object.
    g_CameraManager.Clear();
}

// ---- Matrices ---------------------------------------------------------------------------------------------

TEST_F(CameraBuiltinsTest, ViewMatrixIsRebuiltForANewPositionBeforeItIsRead)
{
    const int32_t id = static_cast<int32_t>(CallReal("camera_create_view", Args{R(0), R(0), R(320), R(240)}));
    // Moving the view only marks the camera dirty. The matrices built for (0, 0) stay in place
    // until something asks for them.
    CallReal("camera_set_view_pos", Args{R(id), R(100), R(50)});
    Matrix view;
    Matrix projection;
    ReferenceMatrices(100, 50, 320, 240, &view, &projection);
    // Reading the matrix triggers the rebuild, now about the centre (100 + 160, 50 + 120) = (260,
    // 170).
    EXPECT_TRUE(MatrixNear(ViewMatOf(id), view, kTolerance));
    // The read has also cleared the mark, so a second read would not rebuild.
    EXPECT_FALSE(g_CameraManager.FindCamera(id)->IsDirty());
}

TEST_F(CameraBuiltinsTest, ProjectionIsTurnedOverOnlyWhileTheScreenIsTheTarget)
{
    const int32_t id = static_cast<int32_t>(CallReal("camera_create_view", Args{R(0), R(0), R(320), R(240)}));
    Matrix stored;
    // Taken from the camera itself, so this is the stored form without any turning over.
    g_CameraManager.FindCamera(id)->GetProjMatrix(&stored);
    Matrix flipped = stored;
    for (int row = 0; row < kMatrixSize; ++row)
        flipped.m[row * kMatrixSize + 1] = -flipped.m[row * kMatrixSize + 1];
    // If this element were 0, negating it would change nothing and both comparisons below could
    // pass with the same matrix.
    ASSERT_NE(flipped.m[5], stored.m[5]);

    EXPECT_TRUE(MatrixNear(ProjMatOf(id), flipped, kTolerance));
    // Only the orientation changes between the two reads. The sign is applied to the returned
    // copy, and the camera's own matrix stays as it was.
    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    EXPECT_TRUE(MatrixNear(ProjMatOf(id), stored, kTolerance));
}

TEST_F(CameraBuiltinsTest, SetMatricesStoreThemAndAPerspectiveProjectionSticks)
{
    const int32_t id = Create();
    // The numbers -5, -6 and 7 in the last row are the translation. They match no rectangle of
    // this camera, so a rebuild during the read would replace them and fail the comparison.
    const Matrix view = MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, -6, 7, 1});
    Args setView{R(id), MatrixArray(view)};
    Result ignored;
    CallInto(ignored, "camera_set_view_mat", setView);
    EXPECT_TRUE(MatrixNear(ViewMatOf(id), view, kTolerance));

    // The 1 at the end of the third row and the 0 in the last corner make w depend on z, which
    // marks the matrix as perspective.
    const Matrix perspective = MakeMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
    Args setProj{R(id), MatrixArray(perspective)};
    CallInto(ignored, "camera_set_proj_mat", setProj);
    // With a texture as the target the stored matrix comes back unchanged, so it can be compared
    // without negating y.
    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    EXPECT_TRUE(MatrixNear(ProjMatOf(id), perspective, kTolerance));
    EXPECT_FALSE(g_CameraManager.FindCamera(id)->IsOrthographic());

    // A later rebuild keeps the perspective form.
    CallReal("camera_set_view_size", Args{R(id), R(100), R(100)});
    // The new size has marked the camera dirty, and this read is made only to force the rebuild.
    // Its result is not needed.
    ProjMatOf(id);
    EXPECT_FALSE(g_CameraManager.FindCamera(id)->IsOrthographic());
}

TEST_F(CameraBuiltinsTest, MatrixSettersRefuseWhatIsNotASixteenEntryArray)
{
    const int32_t id = Create();
    // One entry short, so the value is a proper array and only its length is wrong. This separates
    // the length error from the one for values that are not arrays.
    const std::vector<double> fifteen(15, 1.0);
    EXPECT_EQ(ErrorOf("camera_set_view_mat", Args{R(id), NumberArray(fifteen)}),
              "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(ErrorOf("camera_set_view_mat", Args{R(id), R(16)}),
              "camera_set_view_mat() - array invalid (has it been created properly?)");
    EXPECT_EQ(ErrorOf("camera_set_proj_mat", Args{R(id), NumberArray(fifteen)}),
              "camera_set_proj_mat() - must be 16 entries in array");
    EXPECT_EQ(ErrorOf("camera_set_proj_mat", Args{R(id), S("matrix")}),
              "camera_set_proj_mat() - array invalid (has it been created properly?)");
    // A camera from camera_create has an identity view matrix. Finding it unchanged with no
    // tolerance shows that the refused calls did not copy even part of their input.
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    EXPECT_TRUE(MatrixNear(ViewMatOf(id), identity, 0.0f)) << "nothing was stored";
    // The camera is looked up first, so an unknown id returns quietly even with an argument that
    // would otherwise raise an error.
    EXPECT_EQ(ErrorOf("camera_set_view_mat", Args{R(id + 1), R(16)}), "<no error>")
        << "without a camera the array is not looked at";
}

} // namespace
