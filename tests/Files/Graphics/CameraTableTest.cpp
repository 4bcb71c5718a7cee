// The camera table: ids are slots, placement from the first dynamic slot with
// doubling growth, reuse of freed slots, lookups and the cached index, the
// active camera, placing at a chosen id, and the saved-game form.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Room/Room.h"
#include "support/FailingAllocations.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Graphics/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using cameratest::Describe;
using cameratest::DumpTable;

namespace
{

// Far beyond the table of any saved game these tests write.
constexpr size_t kLargeTableBytes = size_t(1) << 20;

// Unlike the room tests, these use managers of their own, so ids start at 0 in each test. The
// current room and the default camera id are still global; both are set to none for the test, so
// that no live room's views take part, and are put back afterwards.
class CameraTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        Room_SetCurrent(nullptr, -1);
        m_savedDefault = g_DefaultCameraId;
        g_DefaultCameraId = kCameraNone;
    }

    void TearDown() override
    {
        Room_SetCurrent(m_savedRoom, m_savedIndex);
        g_DefaultCameraId = m_savedDefault;
    }

    // Creates `count` cameras; their ids.
    static std::vector<int32_t> Create(CViewCameraManager& manager, int count)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
        {
            CViewCamera* camera = manager.CreateCamera();
            // An ASSERT would not compile in a function that returns a value, so a failed creation
            // is reported here and entered as kCameraNone below.
            EXPECT_NE(camera, nullptr);
            ids.push_back(camera != nullptr ? camera->GetId() : kCameraNone);
        }
        return ids;
    }

    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
    int32_t m_savedDefault = kCameraNone;
};

TEST_F(CameraTableTest, NewTableHasOneFreeSlotAndDoublesWhenFull)
{
    CViewCameraManager manager;
    EXPECT_EQ(manager.GetCapacity(), 1);
    EXPECT_EQ(manager.GetSlot(0), nullptr);
    EXPECT_EQ(manager.GetCachedIndex(), kCameraNone);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);

    // Capacity after each creation: 1, 2, 4, 4, 8.
    const int32_t capacities[] = {1, 2, 4, 4, 8};
    for (int32_t i = 0; i < 5; ++i)
    {
        CViewCamera* camera = manager.CreateCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetId(), i);
        EXPECT_EQ(manager.GetSlot(i), camera);
        EXPECT_EQ(manager.GetCachedIndex(), i);
        EXPECT_EQ(manager.GetCapacity(), capacities[i]) << "after camera " << i;
    }
    for (int32_t slot = 5; slot < 8; ++slot)
        EXPECT_EQ(manager.GetSlot(slot), nullptr);
}

TEST_F(CameraTableTest, FindingMinusOneGivesNullEvenWithACameraInSlotZero)
{
    CViewCameraManager manager;
    CViewCamera* first = manager.CreateCamera();
    ASSERT_EQ(first->GetId(), 0);
    // -1 means no camera. It must not match an empty slot, nor fall back to the camera in slot 0.
    EXPECT_EQ(manager.FindCamera(kCameraNone), nullptr);
    EXPECT_EQ(manager.FindCameraIndex(kCameraNone), kCameraNone);
    EXPECT_EQ(manager.FindCamera(0), first);
    EXPECT_EQ(manager.FindCamera(1), nullptr);
    EXPECT_EQ(manager.FindCamera(-7), nullptr);
}

TEST_F(CameraTableTest, FreedSlotsAreReusedFromTheFirstDynamicSlotOn)
{
    struct Case
    {
        const char* name;
        int32_t firstDynamicSlot;
        std::vector<int32_t> destroyed;
        int32_t expectedId;
    };
    // The search runs upwards from the first dynamic slot. With a start of 4 and slot 2 freed,
    // slots 4 to 6 are full and 2 is out of reach, so the new camera takes 7, the last free one of
    // 8.
    const Case cases[] = {
        {"the freed slot itself", 0, {5}, 5},
        {"the lowest freed slot", 0, {5, 2}, 2},
        {"a freed slot at the first dynamic slot", 5, {5}, 5},
        {"freed slots below the first dynamic slot stay free", 4, {2}, 7},
        {"a negative first dynamic slot counts as 0", -3, {1}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CViewCameraManager manager;
        Create(manager, 7); // slots 0..6 of 8
        manager.SetFirstDynamicSlot(c.firstDynamicSlot);
        for (int32_t id : c.destroyed)
            manager.DestroyCamera(id);
        for (int32_t id : c.destroyed)
            EXPECT_EQ(manager.FindCamera(id), nullptr);
        CViewCamera* camera = manager.CreateCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetId(), c.expectedId);
        EXPECT_EQ(manager.GetSlot(c.expectedId), camera);
        // In each case a free slot was found, so the table did not have to grow.
        EXPECT_EQ(manager.GetCapacity(), 8);
    }
}

TEST_F(CameraTableTest, ATableOfTwoFullSlotsDoublesToFourAndUsesSlotTwo)
{
    CViewCameraManager manager;
    Create(manager, 2);
    ASSERT_EQ(manager.GetCapacity(), 2);
    // The first slot beyond the old two is the lowest free one after doubling, so the id equals
    // the old capacity.
    CViewCamera* third = manager.CreateCamera();
    EXPECT_EQ(manager.GetCapacity(), 4);
    EXPECT_EQ(third->GetId(), 2);
}

TEST_F(CameraTableTest, DestroyingTheActiveCameraLeavesNoActiveCamera)
{
    CViewCameraManager manager;
    Create(manager, 3);
    manager.SetActiveCamera(1);
    ASSERT_EQ(manager.GetActiveCamera(), manager.GetSlot(1));

    manager.DestroyCamera(2); // another camera: the active one stays
    EXPECT_EQ(manager.GetActiveCamera(), manager.GetSlot(1));
    manager.DestroyCamera(1);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);

    manager.SetActiveCamera(0);
    EXPECT_EQ(manager.GetActiveCamera(), manager.GetSlot(0));
    // An unknown id does not leave camera 0 active; it clears the active camera.
    manager.SetActiveCamera(9); // no such camera
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);
}

TEST_F(CameraTableTest, DestroyingNothingChangesNothing)
{
    CViewCameraManager manager;
    Create(manager, 2);
    const std::string before = DumpTable(manager);
    // The ids cover the value for no camera, one past the capacity of 2 and another negative
    // number. The dump includes the capacity, so it also shows that a failed lookup does not grow
    // the table.
    manager.DestroyCamera(kCameraNone);
    manager.DestroyCamera(5);
    manager.DestroyCamera(-2);
    EXPECT_EQ(DumpTable(manager), before);
}

TEST_F(CameraTableTest, TheCachedIndexFollowsCreationAndScansAndForgetsADestroyedSlot)
{
    CViewCameraManager manager;
    Create(manager, 4);
    EXPECT_EQ(manager.GetCachedIndex(), 3);
    EXPECT_EQ(manager.FindCameraIndex(1), 1);
    // A successful lookup moves the cached index to the slot it found, in place of the one last
    // created.
    EXPECT_EQ(manager.GetCachedIndex(), 1);
    EXPECT_EQ(manager.FindCamera(2), manager.GetSlot(2));
    EXPECT_EQ(manager.GetCachedIndex(), 2);
    manager.DestroyCamera(0); // found by a scan that caches slot 0, which then goes
    // If the index still named slot 0, a later lookup could start from a camera that no longer
    // exists.
    EXPECT_EQ(manager.GetCachedIndex(), kCameraNone);
    EXPECT_EQ(manager.FindCameraIndex(0), kCameraNone);
    EXPECT_EQ(manager.FindCameraIndex(3), 3);
}

TEST_F(CameraTableTest, ClearEmptiesTheTableButKeepsItsCapacityAndFirstDynamicSlot)
{
    CViewCameraManager manager;
    Create(manager, 3);
    manager.SetFirstDynamicSlot(2);
    manager.SetActiveCamera(1);
    manager.Clear();
    EXPECT_EQ(DumpTable(manager), "capacity 4\n[0] -\n[1] -\n[2] -\n[3] -\n");
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);
    EXPECT_EQ(manager.GetCachedIndex(), kCameraNone);
    EXPECT_EQ(manager.GetFirstDynamicSlot(), 2);
    // The whole table is empty, yet the search starts at the kept first dynamic slot, so the id is
    // 2 and not 0.
    EXPECT_EQ(manager.CreateCamera()->GetId(), 2);
}

TEST_F(CameraTableTest, AddingAtAnIdGrowsTheTableAndReplacesTheSlotsCamera)
{
    struct Case
    {
        const char* name;
        int existing; // cameras made first (capacity 1, 2, 4 ...)
        int32_t id;
        int32_t expectedCapacity;
        int32_t expectedId;
    };
    // An id below the capacity takes that slot from its camera. From the capacity up to just under
    // twice that, the table doubles: 3 with a capacity of 2 gives 4. From twice the capacity on it
    // grows to id + 16: 4 gives 20 and 40 gives 56. With -1 the camera is placed like a created
    // one, so the full table of 2 doubles and slot 2 is used.
    const Case cases[] = {
        {"inside the table", 2, 1, 2, 1},
        {"just past the end doubles", 1, 1, 2, 1},
        {"below twice the capacity doubles", 2, 3, 4, 3},
        {"at twice the capacity grows to id + 16", 2, 4, 20, 4},
        {"far beyond grows to id + 16", 1, 40, 56, 40},
        {"-1 places as a new camera", 2, -1, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CViewCameraManager manager;
        Create(manager, c.existing);
        // Made with new because the table takes the camera over once it is added; the test must
        // not delete it.
        auto* camera = new CViewCamera();
        camera->SetViewX(77.0f);
        ASSERT_TRUE(manager.AddCamera(camera, c.id));
        EXPECT_EQ(manager.GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(camera->GetId(), c.expectedId);
        EXPECT_EQ(manager.GetSlot(c.expectedId), camera);
        EXPECT_EQ(manager.FindCamera(c.expectedId), camera);
    }
}

TEST_F(CameraTableTest, AddingAtANegativeIdOtherThanMinusOneStoresNothing)
{
    CViewCameraManager manager;
    Create(manager, 1);
    const std::string before = DumpTable(manager);
    // This camera can live on the stack only because the add is refused. A stored one would belong
    // to the manager.
    CViewCamera camera;
    EXPECT_FALSE(manager.AddCamera(&camera, -2));
    EXPECT_EQ(DumpTable(manager), before);
    // A refused camera is left without an id, so it does not look as if it were in the table.
    EXPECT_EQ(camera.GetId(), kCameraNone);
}

// ---- Saved-game form ---------------------------------------------------------------------

void NativeScript(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Tests a round trip: FillSource prepares m_source, Saved writes it to a buffer, and m_target or a
// fresh manager loads it. The source has an empty slot, a number and a method as scripts, a dirty
// camera and a perspective one, so each of these has to survive or be converted. The buffer is
// read in the order it was written, so saving and loading must change together.
class CameraStateTest : public CameraTableTest
{
  protected:
    void TearDown() override
    {
        // Cameras holding the method go before the function object.
        m_source.Clear();
        m_target.Clear();
        delete m_function;
        CameraTableTest::TearDown();
    }

    RValue Method()
    {
        if (m_function == nullptr)
        {
            // Made once and shared by all values from this method. The fixture owns it and deletes
            // it after both tables are cleared.
            m_function = new CScriptRef(0, kRValueUnset);
            m_function->nativeHandler = NativeScript;
        }
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = m_function;
        return value;
    }

    // Slots 0, 2 and 3 of a table of 4 hold cameras with distinct settings.
    void FillSource()
    {
        Create(m_source, 4);
        // Leaves a hole, so the saved form has to record an absent camera and loading has to keep
        // the later ids instead of closing the gap.
        m_source.DestroyCamera(1);
        CViewCamera* a = m_source.GetSlot(2);
        a->SetViewX(10.0f);
        a->SetViewY(20.0f);
        a->SetViewWidth(300.0f);
        a->SetViewHeight(200.0f);
        a->SetViewAngle(15.0f);
        a->SetSpeedX(4.0f);
        a->SetSpeedY(-1.0f);
        a->SetBorderX(32.0f);
        a->SetBorderY(16.0f);
        a->SetTarget(100004);
        // The middle of the view set above: 10 + 300 / 2 = 160 and 20 + 200 / 2 = 120.
        a->BuildOrthoMatrices(160.0f, 120.0f);
        const RValue three = RValue_MakeReal(3.0);
        a->SetBeginScript(&three);
        const RValue method = Method();
        a->SetUpdateScript(&method);
        // Comes after the matrices are built, so the flag is set when the camera is saved and
        // loading can be seen to restore it.
        a->MarkDirty();
        CViewCamera* b = m_source.GetSlot(3);
        // With m[11] at 1 and m[15] at 0, w depends on z. That makes it a perspective projection,
        // so this camera must come back as neither orthographic nor simple 2D.
        Matrix perspective = cameratest::MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
        b->SetProjMatrix(&perspective);
    }

    // The caller owns the returned buffer. Writing leaves the position at the end, so it goes back
    // to the start; a load would otherwise find nothing to read.
    static Buffer_Standard* Saved(const CViewCameraManager& manager)
    {
        auto* buffer = new Buffer_Standard(0, kBufferGrow, 1);
        manager.SaveState(buffer);
        buffer->Seek(kBufferSeekStart, 0);
        return buffer;
    }

    CViewCameraManager m_source;
    CViewCameraManager m_target;
    CScriptRef* m_function = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(CameraStateTest, ASavedTableComesBackAtItsIdsWithMethodsAsMinusOne)
{
    FillSource();
    Buffer_Standard* buffer = Saved(m_source);
    // The record sizes: capacity, then 4 presence words and 3 records of
    // id + 96 + 9 floats + target + 3 scripts + 2 flags.
    EXPECT_EQ(buffer->m_UsedSize, 4 + 4 * 4 + 3 * 4 * (1 + 96 + 9 + 1 + 3 + 2));

    Create(m_target, 2); // replaced by the load
    m_target.GetSlot(1)->SetViewX(999.0f);
    ASSERT_TRUE(m_target.LoadState(buffer));
    delete buffer;

    EXPECT_EQ(DumpTable(m_target), "capacity 4\n"
                                   "[0] 0: 0 0 0 0 a0 speed 0 0 border 0 0 target -1 scripts -1 -1 -1\n"
                                   "[1] -\n"
                                   "[2] 2: 10 20 300 200 a15 speed 4 -1 border 32 16 target 100004 scripts 3 -1 -1\n"
                                   "[3] 3: 0 0 0 0 a0 speed 0 0 border 0 0 target -1 scripts -1 -1 -1\n");
    const CViewCamera* a = m_target.GetSlot(2);
    const CViewCamera* source = m_source.GetSlot(2);
    Matrix expected;
    Matrix actual;
    source->GetViewProjMatrix(&expected);
    a->GetViewProjMatrix(&actual);
    // Compared without tolerance, as the floats are saved and read as they are and not rebuilt
    // from the view.
    EXPECT_TRUE(cameratest::MatrixNear(actual, expected, 0.0f));
    source->GetInvViewMatrix(&expected);
    a->GetInvViewMatrix(&actual);
    EXPECT_TRUE(cameratest::MatrixNear(actual, expected, 0.0f));
    EXPECT_TRUE(a->IsDirty());
    EXPECT_TRUE(a->IsSimple2D());
    const CViewCamera* b = m_target.GetSlot(3);
    EXPECT_FALSE(b->IsSimple2D());
    EXPECT_FALSE(b->IsOrthographic());
}

TEST_F(CameraStateTest, ASavedTableLoadsIntoASmallerTableByGrowingIt)
{
    FillSource();
    Buffer_Standard* buffer = Saved(m_source);
    CViewCameraManager fresh; // capacity 1
    ASSERT_TRUE(fresh.LoadState(buffer));
    delete buffer;
    // Slot 0 fits; slot 2 is at twice the capacity of 1, so 2 + 16.
    EXPECT_EQ(fresh.GetCapacity(), 18);
    // After the growth to 18, id 3 fits without growing the table again.
    ASSERT_NE(fresh.FindCamera(3), nullptr);
    EXPECT_EQ(fresh.FindCamera(1), nullptr);
    EXPECT_EQ(fresh.FindCamera(2)->GetTarget(), 100004);
    fresh.Clear();
}

TEST_F(CameraStateTest, AShortOrCorruptSaveStopsWithoutLeavingAHalfReadCamera)
{
    FillSource();
    Buffer_Standard* whole = Saved(m_source);
    const int32_t size = whole->m_UsedSize;

    // Cut inside the last record: the cameras before it are restored, the
    // half-read one is refused.
    Buffer_Standard cut(0, kBufferGrow, 1);
    // A record is 448 bytes, so dropping 40 cuts into the end of camera 3 and leaves cameras 0 and
    // 2 complete.
    cut.WriteBlock(whole->m_pData, 1, size - 40);
    cut.Seek(kBufferSeekStart, 0);
    // Failure does not undo what was already loaded: a caller that gets false may hold a partly
    // filled table.
    EXPECT_FALSE(m_target.LoadState(&cut));
    EXPECT_NE(m_target.FindCamera(0), nullptr);
    EXPECT_NE(m_target.FindCamera(2), nullptr);
    EXPECT_EQ(m_target.FindCamera(3), nullptr);

    // A record naming a slot beyond the saved table.
    Buffer_Standard corrupt(0, kBufferGrow, 1);
    const RValue one = RValue_MakeReal(1.0);
    const RValue present = RValue_MakeReal(1.0);
    // A slot count of 1 and one presence word saying that slot 0 is filled. The only valid id is
    // then 0, while the record that follows says 5.
    corrupt.Write(kBufferS32, &one);
    corrupt.Write(kBufferS32, &present);
    CViewCamera stray;
    stray.SetId(5);
    stray.WriteState(&corrupt);
    corrupt.Seek(kBufferSeekStart, 0);
    EXPECT_FALSE(m_target.LoadState(&corrupt));
    EXPECT_EQ(m_target.FindCamera(5), nullptr);
    delete whole;
}

// The table grows to the saved ids, which must lie below the saved slot
// count: a count the rest of the buffer cannot hold is refused before any
// camera is read, so a camera naming a slot hundreds of millions away never
// sizes the table.
TEST_F(CameraStateTest, ASlotCountTheBufferCannotHoldIsRefusedBeforeTheTableGrows)
{
    // The record names the slot just below the count, so with 300000001 its id 300000000 passes a
    // plain range check. Only comparing the count with the bytes left refuses it: the presence
    // words alone would need about 1.2 billion bytes. With -1 the count itself is not valid.
    for (const int32_t count : {-1, 300000001})
    {
        SCOPED_TRACE(count);
        Buffer_Standard damaged(0, kBufferGrow, 1);
        const RValue countValue = RValue_MakeReal(count);
        const RValue present = RValue_MakeReal(1.0);
        damaged.Write(kBufferS32, &countValue);
        damaged.Write(kBufferS32, &present);
        CViewCamera far;
        far.SetId(count - 1);
        far.WriteState(&damaged);
        damaged.Seek(kBufferSeekStart, 0);
        const int32_t capacity = m_target.GetCapacity();
        {
            // Watches for large requests during the load alone. None refused means that the load
            // returned false by its own check and not because an allocation failed.
            LargeRequests large(kLargeTableBytes);
            EXPECT_FALSE(m_target.LoadState(&damaged));
            EXPECT_EQ(large.Refused(), 0);
        }
        // The table must be exactly as large as before, so the refusal comes before any growth.
        EXPECT_EQ(m_target.GetCapacity(), capacity);
        EXPECT_EQ(m_target.FindCamera(count - 1), nullptr);
    }
}

} // namespace
