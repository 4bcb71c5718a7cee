// The built-in instance variables read and written on `self` through the
// variable access layer.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Run/Runner.h"
#include "tests/Files/Code/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Returns the message of the ZkVLSException that the work throws, or the literal "<no error>" when
// the work returns normally, so one string comparison covers both outcomes. An exception of
// another type is not caught here and passes on to the caller.
std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

// ---- Stand-ins for the game loop, sprites and layers ----------------------------------------

constexpr int32_t kSprite = 3;
// The one layer id FindLayer recognises. LayerRows writes 42 to get an id that names no layer.
constexpr int32_t kLayer = 7;

struct Calls
{
    int markDirty = 0;
    int computeBox = 0;
    int removeFromIndex = 0;
    bool keepInIndex = false;
    std::vector<std::string> layerCalls;
};
Calls* g_Calls;

void MarkSpatialDirty(CInstance*)
{
    ++g_Calls->markDirty;
}

void RemoveFromSpatialIndex(CInstance*)
{
    ++g_Calls->removeFromIndex;
}

// Gives each instance the same 32 by 16 box at the origin. Clearing the dirty flag is part of the
// job: if it stayed set, the next box read would compute again and the count of 1 in the box test
// would not hold.
void ComputeBoundingBox(CInstance* instance)
{
    ++g_Calls->computeBox;
    instance->bboxLeft = 0.0f;
    instance->bboxTop = 0.0f;
    instance->bboxRight = 32.0f;
    instance->bboxBottom = 16.0f;
    instance->instanceFlags &= ~kInstanceFlagBBoxDirty;
}

// Knows kSprite alone and leaves the output untouched for other ids. The tests read the figures
// back as width 32, height 16, offsets 4 and 2, and 5 frames.
bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    if (sprite != kSprite)
        return false;
    *out = BuiltinSpriteInfo{32, 16, 4, 2, 5, false};
    return true;
}

bool KeepInSpatialIndex(CInstance*)
{
    return g_Calls->keepInIndex;
}

// Writes the flag before answering, so it is set whether or not the layer is found.
bool FindLayer(int32_t layerId, bool* managed)
{
    *managed = false;
    return layerId == kLayer;
}

// Clears the on-layer flag that AttachToLayer sets, so the instance's state follows the recorded
// calls.
void DetachFromLayer(CInstance* instance)
{
    g_Calls->layerCalls.push_back("detach");
    instance->instanceFlags &= ~kInstanceFlagOnLayer;
}

void AttachToLayer(CInstance* instance, int32_t layerId)
{
    g_Calls->layerCalls.push_back("attach " + std::to_string(layerId));
    instance->instanceFlags |= kInstanceFlagOnLayer;
}

// A fixed figure, which ContextRows expects back from delta_time unchanged.
int64_t DeltaTime()
{
    return 16667;
}

class BuiltinInstanceTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        BuiltinVariableAccessors_Reset();
        BuiltinVariables_Init();
        g_Calls = &m_calls;
        InstanceGameLoopServices loop = {};
        loop.markSpatialDirty = MarkSpatialDirty;
        loop.removeFromSpatialIndex = RemoveFromSpatialIndex;
        loop.computeBoundingBox = ComputeBoundingBox;
        Instance_SetGameLoopServices(&loop);
        InstanceVariableServices services = {};
        services.describeSprite = DescribeSprite;
        services.keepInSpatialIndex = KeepInSpatialIndex;
        services.findLayer = FindLayer;
        services.detachFromLayer = DetachFromLayer;
        services.attachToLayer = AttachToLayer;
        services.deltaTime = DeltaTime;
        InstanceVariables_SetServices(&services);
        m_self = NewInstance();
    }

    void TearDown() override
    {
        DepthChangeList_Free();
        InstanceVariables_SetServices(nullptr);
        Instance_SetGameLoopServices(nullptr);
        BuiltinVariable_FreeAll();
        g_Calls = nullptr;
        objtest::ObjectTest::TearDown();
    }

    // Rooted with the collector, since the tests hold nothing but plain pointers to the instance.
    CInstance* NewInstance()
    {
        CInstance* instance = CInstance_New(0, 0, false, 0.0f, 0.0f);
        GC_AddRoot(instance);
        return instance;
    }

    // Looks the name up on each call and checks that the id falls in the instance range, from 0 up
    // to but not including kBuiltinInstanceVariableCount. The checks are not fatal, so a bad id is
    // reported with its name and still returned.
    static int32_t Id(const char* name)
    {
        const int32_t id = BuiltinVariable_Find(name);
        EXPECT_GE(id, 0) << name;
        EXPECT_LT(id, kBuiltinInstanceVariableCount) << name;
        return id;
    }

    // The result starts as unset, so a getter that writes nothing can be told apart from one that
    // writes undefined or a real. ContextRows relies on this for phy_mass.
    static RValue Read(ZkObjectBase* self, const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue out = RValue_MakeKind(kRValueUnset);
        Variable_GetValue(self, Id(name), index, &out, false, false);
        return out;
    }

    // Checks the kind before handing out the number, because val is meaningful here only for a
    // real. Rows that may give undefined or unset go through Read instead.
    double Get(const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue out = Read(m_self, name, index);
        EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
        return out.val;
    }

    void Set(const char* name, double x, int32_t index = kArrayWholeValueIndex)
    {
        RValue value = RValue_MakeReal(x);
        Variable_SetValue(m_self, Id(name), index, &value);
    }

    // GoogleTest builds a new fixture object for each test, so the counters start from zero every
    // time.
    Calls m_calls;
    CInstance* m_self = nullptr;
};

// ---- Position and motion ---------------------------------------------------------------------

TEST_F(BuiltinInstanceTest, SpeedAndDirectionGiveTheComponents)
{
    // The y axis grows downwards, so direction 90 at speed 10 gives a vspeed of -10. Directions
    // outside one turn are wrapped before they are stored: -90 reads back as 270 and 450 as 90.
    const struct
    {
        double direction;
        double speed;
        float hspeed;
        float vspeed;
        float storedDirection;
    } cases[] = {
        {0, 5, 5, 0, 0},     {90, 10, 0, -10, 90}, {180, 10, -10, 0, 180},          {270, 2, 0, 2, 270},
        {-90, 2, 0, 2, 270}, {450, 3, 0, -3, 90},  {45, std::sqrt(2.0), 1, -1, 45},
    };
    for (const auto& c : cases)
    {
        // Each case starts at rest, then sets the direction, then the speed. The direction must
        // therefore survive while the speed is zero: 90 set at rest still steers the later speed
        // of 10 straight up.
        Set("speed", 0.0);
        Set("direction", c.direction);
        Set("speed", c.speed);
        EXPECT_EQ(m_self->hspeed, c.hspeed) << c.direction;
        EXPECT_EQ(m_self->vspeed, c.vspeed) << c.direction;
        EXPECT_EQ(Get("direction"), c.storedDirection) << c.direction;
    }
}

TEST_F(BuiltinInstanceTest, ComponentsGiveSpeedAndDirection)
{
    // The reverse calculation, with the sign of vspeed turned round: components 3 and -4 give
    // speed 5 and a direction of atan2(4, 3), about 53.13 degrees. Components 1 and 1 point down
    // and right, which is 315 and not 45.
    const struct
    {
        double hspeed;
        double vspeed;
        float speed;
        float direction;
    } cases[] = {
        {3, -4, 5, float(std::atan2(4.0, 3.0) * 180.0 / double(3.1415927f))},
        {-1, 0, 1, 180},
        {0, 5, 5, 270},
        {0, -2, 2, 90},
        {2, 0, 2, 0},
        {1, 1, float(std::sqrt(2.0)), 315},
    };
    for (const auto& c : cases)
    {
        // Zeroing both components must bring the speed to 0, which shows that it is derived again
        // from them and no value of the previous case lingers.
        Set("hspeed", 0.0);
        Set("vspeed", 0.0);
        EXPECT_EQ(Get("speed"), 0.0);
        Set("hspeed", c.hspeed);
        Set("vspeed", c.vspeed);
        EXPECT_FLOAT_EQ(float(Get("speed")), c.speed) << c.hspeed << "," << c.vspeed;
        EXPECT_FLOAT_EQ(float(Get("direction")), c.direction) << c.hspeed << "," << c.vspeed;
    }
}

TEST_F(BuiltinInstanceTest, PositionChangesMarkTheBoxOnlyWhenTheyChangeSomething)
{
    // Cleared by hand, so that finding the flag set further down proves the position setters set
    // it. The first write repeats the x of 0 the instance was made with and must count as no
    // change.
    m_self->instanceFlags &= ~kInstanceFlagBBoxDirty;
    Set("x", 0.0);
    EXPECT_EQ(m_calls.markDirty, 0);
    Set("x", 12.5);
    Set("y", -3.0);
    EXPECT_EQ(Get("x"), 12.5);
    EXPECT_EQ(Get("y"), -3.0);
    // One mark for x and one for y. The writes to xprevious and gravity_direction that follow must
    // leave the count at 2, as neither moves the box.
    EXPECT_EQ(m_calls.markDirty, 2);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    Set("xprevious", 1.25);
    Set("gravity_direction", 90.0);
    EXPECT_EQ(m_self->xPrevious, 1.25f);
    EXPECT_EQ(Get("gravity_direction"), 90.0);
    EXPECT_EQ(m_calls.markDirty, 2);
}

TEST_F(BuiltinInstanceTest, AConversionFailureLeavesTheFieldAlone)
{
    Set("x", 4.0);
    RValue text = RValue_MakeKind(kRValueUnset);
    RValue_InitString(&text, "left");
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(m_self, Id("x"), kArrayWholeValueIndex, &text); }),
              "unable to convert string \"left\" to number");
    // With errors suppressed the failed conversion comes back here instead of throwing, so the
    // setter could carry on with a useless number. The instance must still not be listed for a
    // depth change. The raised state is reset before the test goes on.
    Error_SetSuppressed(true);
    Variable_SetValue(m_self, Id("depth"), kArrayWholeValueIndex, &text);
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    EXPECT_EQ(Get("x"), 4.0);
    EXPECT_EQ(DepthChangeList_Count(), 0);
    // Text as such is not refused: a string that reads as a number converts, so "7" is stored as
    // 7.
    RValue_SetString(&text, "7");
    Variable_SetValue(m_self, Id("x"), kArrayWholeValueIndex, &text);
    EXPECT_EQ(Get("x"), 7.0);
    RValue_DropRef(&text);
}

// ---- Alarms, flags, identity, depth -----------------------------------------------------------

TEST_F(BuiltinInstanceTest, AlarmsTruncateAndMapOutOfRangeIndexesToAlarmZero)
{
    // Values are cut towards zero: 2.9 becomes 2 rather than 3, and -2.9 becomes -2, where
    // rounding down would give -3.
    Set("alarm", 2.9, 3);
    EXPECT_EQ(m_self->alarms[3], 2);
    EXPECT_EQ(Get("alarm", 3), 2.0);
    Set("alarm", -2.9, 11);
    EXPECT_EQ(m_self->alarms[11], -2);
    // Index 12 is one past the last alarm. The written value depends on the index (52, 39, then
    // 1040), so a number left over from the previous round cannot pass.
    for (int32_t index : {12, -1, 1000})
    {
        Set("alarm", 40.0 + index, index);
        EXPECT_EQ(m_self->alarms[0], int32_t(40 + index)) << index;
        EXPECT_EQ(Get("alarm", index), m_self->alarms[0]) << index;
    }
    // The method does not share the mapping of the variable rows: it answers -1 for index 12,
    // while the alarm row has just read alarm zero for the same index.
    EXPECT_EQ(m_self->GetAlarm(12), -1);
}

TEST_F(BuiltinInstanceTest, FlagsTakeAnyNonZeroValue)
{
    // What counts is the value after rounding: 0.6 turns a flag on, while 0.4 and -0.4 turn it off
    // although neither is zero. A value of -1 is on here, unlike the timeline switches further
    // down, where it is off.
    const struct
    {
        double value;
        bool on;
    } cases[] = {{-1, true}, {0.6, true}, {0.4, false}, {0, false}, {1, true}, {-0.4, false}};
    for (const char* name : {"visible", "persistent", "solid"})
    {
        for (const auto& c : cases)
        {
            Set(name, c.value);
            EXPECT_EQ(Get(name), c.on ? 1.0 : 0.0) << name << " " << c.value;
        }
    }
}

TEST_F(BuiltinInstanceTest, ClearingSolidLeavesTheSpatialIndexUnlessKept)
{
    // Cleared first, so the check after the write shows that turning solid on is what makes the
    // box out of date again.
    m_self->instanceFlags &= ~kInstanceFlagBBoxDirty;
    Set("solid", 1.0);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_EQ(m_calls.markDirty, 1);
    Set("solid", 0.0);
    EXPECT_EQ(m_calls.removeFromIndex, 1);
    // From here KeepInSpatialIndex answers true, and a write of 0 must leave the removal count at
    // 1.
    m_calls.keepInIndex = true;
    Set("solid", 0.0);
    EXPECT_EQ(m_calls.removeFromIndex, 1);
}

TEST_F(BuiltinInstanceTest, IdentityRows)
{
    // Set straight on the instance, because the variable rows for these values refuse writes.
    m_self->SetId(100123, false);
    m_self->objectIndex = 4;
    m_self->instanceFlags |= kInstanceFlagInCollisionTree | kInstanceFlagInSequence;
    EXPECT_EQ(Get("id"), 100123.0);
    EXPECT_EQ(Get("object_index"), 4.0);
    EXPECT_EQ(Get("in_collision_tree"), 1.0);
    EXPECT_EQ(Get("in_sequence"), 1.0);
    // A precondition for the next check: with no sequence instance the row reads as undefined, so
    // Read is used in place of Get.
    ASSERT_EQ(m_self->sequenceInstance, nullptr);
    RValue sequence = Read(m_self, "sequence_instance");
    EXPECT_EQ(RValue_Kind(&sequence), kRValueUndefined);
}

TEST_F(BuiltinInstanceTest, ASelfThatIsNoInstanceHasNoInstanceFields)
{
    // A bare struct object without the instance fields, used below through an instance pointer.
    // The accessors must look at the object's kind before touching a field: id answers the real
    // -1, while x writes nothing and leaves the result unset.
    ZkObjectBase* plain = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindStruct, false);
    GC_AddRoot(plain);
    CInstance* self = reinterpret_cast<CInstance*>(plain); // as the interpreter may hand it
    RValue out = RValue_MakeKind(kRValueUnset);
    Variable_GetBuiltin(self, Id("id"), kArrayWholeValueIndex, &out);
    EXPECT_EQ(RValue_Kind(&out), kRValueReal);
    EXPECT_EQ(out.val, -1.0);
    Variable_GetBuiltin(self, Id("x"), kArrayWholeValueIndex, &out);
    EXPECT_EQ(RValue_Kind(&out), kRValueUnset);
    RValue value = RValue_MakeReal(1.0);
    Variable_SetBuiltin(self, Id("x"), kArrayWholeValueIndex, &value); // refused, nothing written
}

TEST_F(BuiltinInstanceTest, DepthChangesAreListedOncePerInstance)
{
    // Writing the depth the instance already has is no change, so nothing is listed.
    Set("depth", m_self->depth);
    EXPECT_EQ(DepthChangeList_Count(), 0);
    // Two real changes in a row make one entry, and the last value, -5, is the one that stands.
    Set("depth", 10.0);
    Set("depth", -5.0);
    EXPECT_EQ(Get("depth"), -5.0);
    ASSERT_EQ(DepthChangeList_Count(), 1);
    EXPECT_EQ(DepthChangeList_At(0), m_self);
    // The list grows past its first capacity.
    std::vector<CInstance*> others;
    // Adds kDepthChangeListInitialCapacity + 1 instances to the one already listed, which makes
    // the total the capacity plus 2.
    for (int i = 0; i < kDepthChangeListInitialCapacity + 1; ++i)
    {
        others.push_back(NewInstance());
        RValue value = RValue_MakeReal(i + 1);
        Variable_SetValue(others.back(), Id("depth"), kArrayWholeValueIndex, &value);
    }
    EXPECT_EQ(DepthChangeList_Count(), kDepthChangeListInitialCapacity + 2);
    // Removing the first entry must keep the order of the rest, so others[0] moves into slot 0.
    DepthChangeList_Remove(m_self);
    EXPECT_EQ(DepthChangeList_At(0), others[0]);
    DepthChangeList_Clear();
    EXPECT_EQ(DepthChangeList_Count(), 0);
}

TEST_F(BuiltinInstanceTest, ReadOnlyRowsRefuseWrites)
{
    // The refusal message carries the variable's name and ends in a newline, and both are part of
    // the comparison.
    const char* readOnly[] = {"in_collision_tree", "object_index",   "id",           "bbox_left",     "bbox_right",
                              "bbox_top",          "bbox_bottom",    "image_number", "sprite_width",  "sprite_height",
                              "sprite_xoffset",    "sprite_yoffset", "path_index",   "async_load",    "event_data",
                              "iap_data",          "display_aa",     "delta_time",   "webgl_enabled", "in_sequence",
                              "sequence_instance", "phy_mass"};
    for (const char* name : readOnly)
        EXPECT_EQ(ErrorOf([&] { Set(name, 1.0); }), std::string("unable to set built in variable ") + name + "\n");
}

// ---- Box, sprite and image ----------------------------------------------------------------------

TEST_F(BuiltinInstanceTest, BoxRowsRecomputeAnOutOfDateBoxAndInsetTheFarEdges)
{
    // g_run is shared by the whole program, so the options are put back at the end. The checks in
    // between are not fatal, so a failing one does not skip that step.
    const int savedOptions = g_run.GameOptionFlags;
    m_self->instanceFlags |= kInstanceFlagBBoxDirty;
    EXPECT_EQ(Get("bbox_left"), 0.0);
    EXPECT_EQ(m_calls.computeBox, 1);
    // The inset is subtracted in float and widened afterwards. Doing the subtraction in double
    // would give a slightly different number and fail the exact comparison.
    EXPECT_EQ(Get("bbox_right"), double(32.0f - 0.00001f));
    EXPECT_EQ(Get("bbox_bottom"), double(16.0f - 0.00001f));
    EXPECT_EQ(m_calls.computeBox, 1);
    // With this option bit set the inset is dropped, and the right edge reads as exactly 32.
    g_run.GameOptionFlags |= 1 << 27;
    EXPECT_EQ(Get("bbox_right"), 32.0);
    g_run.GameOptionFlags = savedOptions;
}

TEST_F(BuiltinInstanceTest, SpriteMeasuresScaleAndAreZeroWithoutASprite)
{
    // Sizes and offsets are multiplied by the scale of their axis and keep its sign: 32 * 2 is 64
    // and 4 * 2 is 8, while 16 * -1 is -16 and 2 * -1 is -2.
    Set("sprite_index", kSprite);
    Set("image_xscale", 2.0);
    Set("image_yscale", -1.0);
    EXPECT_EQ(Get("sprite_width"), 64.0);
    EXPECT_EQ(Get("sprite_height"), -16.0);
    EXPECT_EQ(Get("sprite_xoffset"), 8.0);
    EXPECT_EQ(Get("sprite_yoffset"), -2.0);
    EXPECT_EQ(Get("image_number"), 5.0);
    // DescribeSprite does not know 99. The index is still stored as written, and only the measures
    // and the frame count fall back to 0.
    Set("sprite_index", 99.0);
    EXPECT_EQ(Get("sprite_index"), 99.0);
    EXPECT_EQ(Get("sprite_width"), 0.0);
    EXPECT_EQ(Get("image_number"), 0.0);
}

TEST_F(BuiltinInstanceTest, ChangingSpriteResetsAnImageIndexPastItsFrames)
{
    Set("sprite_index", kSprite);
    Set("image_index", 4.5);
    Set("sprite_index", 99.0); // no frames: index 4 is past the end
    EXPECT_EQ(Get("image_index"), 0.0);
    // Written while the sprite has no frames, yet kept: the range is applied when the sprite
    // changes, not when the index is written.
    Set("image_index", 3.0);
    Set("sprite_index", kSprite); // 5 frames: index 3 stays
    EXPECT_EQ(Get("image_index"), 3.0);
}

TEST_F(BuiltinInstanceTest, ImageSingle)
{
    // The row is a view over two fields. It reads -1 while the image speed is not zero. Writing 3
    // stops the animation and selects image 3; writing -1 sets the speed back to 1 and leaves the
    // image index at 3.
    Set("image_index", 2.0);
    EXPECT_EQ(Get("image_single"), -1.0); // image speed is 1
    Set("image_single", 3.0);
    EXPECT_EQ(m_self->imageSpeed, 0.0f);
    EXPECT_EQ(Get("image_index"), 3.0);
    EXPECT_EQ(Get("image_single"), 3.0);
    Set("image_single", -1.0);
    EXPECT_EQ(m_self->imageSpeed, 1.0f);
    EXPECT_EQ(Get("image_index"), 3.0);
}

TEST_F(BuiltinInstanceTest, PlainDrawingFollowsTheImageFields)
{
    // Brings the flag in line with the fields before the first write, since each round below
    // starts from the plain state.
    m_self->UpdatePlainDrawing();
    ASSERT_NE(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    const char* fields[] = {"image_alpha", "image_blend", "image_xscale", "image_yscale", "image_angle"};
    const double changed[] = {0.5, 0xFF, 2.0, 2.0, 45.0};
    const double plain[] = {1.0, 0xFFFFFF, 1.0, 1.0, 0.0};
    // One field at a time is changed and then put back, so losing the flag can be put down to that
    // field alone, and its return shows that the setter works the flag out in both directions.
    for (int i = 0; i < 5; ++i)
    {
        Set(fields[i], changed[i]);
        EXPECT_EQ(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u) << fields[i];
        EXPECT_EQ(Get(fields[i]), changed[i]) << fields[i];
        Set(fields[i], plain[i]);
        EXPECT_NE(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u) << fields[i];
    }
}

TEST_F(BuiltinInstanceTest, MaskIndexRoundsAndMarksTheBoxOnChange)
{
    m_self->instanceFlags &= ~kInstanceFlagBBoxDirty;
    // Writing back the current mask marks nothing. The 2.5 that follows is stored as 2, counts as
    // a change and marks the box once.
    Set("mask_index", m_self->maskIndex);
    EXPECT_EQ(m_calls.markDirty, 0);
    Set("mask_index", 2.5);
    EXPECT_EQ(Get("mask_index"), 2.0);
    EXPECT_EQ(m_calls.markDirty, 1);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

// ---- Path, timeline and context --------------------------------------------------------------------

TEST_F(BuiltinInstanceTest, PathAndTimelineRowsWithoutState)
{
    // The rows must cope with missing state. The fallbacks differ from the defaults of state that
    // exists: timeline_speed and timeline_position read -1 here, but 1 and 0 once a write has made
    // the state.
    ASSERT_EQ(m_self->pathTimeline, nullptr);
    EXPECT_EQ(Get("path_index"), -1.0);
    EXPECT_EQ(Get("path_speed"), 0.0);
    EXPECT_EQ(Get("path_position"), 0.0);
    EXPECT_EQ(Get("path_endaction"), 0.0);
    EXPECT_EQ(Get("timeline_index"), -1.0);
    EXPECT_EQ(Get("timeline_position"), -1.0);
    EXPECT_EQ(Get("timeline_speed"), -1.0);
    EXPECT_EQ(m_self->pathTimeline, nullptr); // reads make nothing
}

TEST_F(BuiltinInstanceTest, AWriteMakesThePathAndTimelineStateWithItsDefaults)
{
    // A single write to one path row creates the state shared by the path and timeline rows, so
    // the timeline rows change their answers as well.
    Set("path_speed", 2.0);
    ASSERT_NE(m_self->pathTimeline, nullptr);
    EXPECT_EQ(m_self->pathTimeline->pathSpeed, 2.0f);
    EXPECT_EQ(Get("path_index"), -1.0);
    EXPECT_EQ(Get("timeline_index"), -1.0);
    EXPECT_EQ(Get("timeline_speed"), 1.0);
    EXPECT_EQ(Get("timeline_position"), 0.0);
    // Both path positions are held within 0 to 1: 1.5 is stored as 1 and -0.5 as 0.
    Set("path_position", 1.5);
    EXPECT_EQ(Get("path_position"), 1.0);
    Set("path_positionprevious", -0.5);
    EXPECT_EQ(Get("path_positionprevious"), 0.0);
    // Halves go to the even neighbour: 2.5 becomes 2 here, and 3.5 becomes 4 for path_endaction
    // below.
    Set("timeline_index", 2.5);
    EXPECT_EQ(Get("timeline_index"), 2.0);
    Set("path_endaction", 3.5);
    EXPECT_EQ(Get("path_endaction"), 4.0);
}

TEST_F(BuiltinInstanceTest, TimelineSwitchesNeedARoundedOne)
{
    // The rounded value has to be 1 or more: 0.5 rounds to 0 and is off, 1.5 rounds to 2 and is
    // on, and -1 is off although it is not zero.
    const struct
    {
        double value;
        bool on;
    } cases[] = {{1, true}, {0.6, true}, {0.5, false}, {1.5, true}, {-1, false}};
    for (const char* name : {"timeline_running", "timeline_loop"})
    {
        for (const auto& c : cases)
        {
            Set(name, c.value);
            EXPECT_EQ(Get(name), c.on ? 1.0 : 0.0) << name << " " << c.value;
        }
    }
}

TEST_F(BuiltinInstanceTest, ContextRows)
{
    EXPECT_EQ(Get("event_data"), -1.0);
    EventData_Set(12);
    EXPECT_EQ(Get("event_data"), 12.0);
    // The event data lives outside the instance, so it is put back to none and does not reach
    // later tests.
    EventData_Set(kEventDataNone);
    EXPECT_EQ(Get("iap_data"), -1.0);
    EXPECT_EQ(Get("async_load"), -1.0);
    EXPECT_EQ(Get("webgl_enabled"), 1.0);
    EXPECT_EQ(Get("display_aa"), 0.0);
    EXPECT_EQ(Get("delta_time"), 16667.0);
    RValue physics = Read(m_self, "phy_mass");
    EXPECT_EQ(RValue_Kind(&physics), kRValueUnset); // not available yet
}

TEST_F(BuiltinInstanceTest, LayerRows)
{
    EXPECT_EQ(Get("layer"), -1.0);
    // The id is kept in the field although no such layer exists, while the row goes on reading -1.
    Set("layer", 42.0); // names no layer of the room
    EXPECT_EQ(m_self->layerId, 42);
    EXPECT_EQ(Get("layer"), -1.0);
    Set("layer", kLayer);
    EXPECT_EQ(Get("layer"), double(kLayer));
    // Each write detaches first, even when the instance was on no layer. The write of 42 stops
    // there; the write of 7 goes on to attach.
    EXPECT_EQ(m_calls.layerCalls, (std::vector<std::string>{"detach", "detach", "attach 7"}));
}
} // namespace
