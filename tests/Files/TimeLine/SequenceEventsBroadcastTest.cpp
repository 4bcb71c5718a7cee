// Broadcast messages: each message text of a passed key reaches every
// instance with an Other 76 event with a map of its own in async_load and as
// the event data, the sequences' "event_broadcast_message" methods run
// first, instances made by a handler wait for the next broadcast, and the
// map is gone and both values are -1 afterwards.
#include "SequenceStepTestSupport.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Support/DsMap.h"
#include "tests/Files/Run/EventTestSupport.h"

namespace
{

using seqtest::SequenceRoomTest;

constexpr int32_t kOtherBroadcast = 76;

// The objects, units and instances of the event-dispatch tests, set up and
// torn down by the sequence fixture.
class ObjectWorld : public eventtest::EventTest
{
  public:
    // GoogleTest leaves TestBody pure virtual, so this empty body is what allows the class to be
    // created as an ordinary member of another fixture.
    void TestBody() override {}
    using EventTest::AddInstance;
    using EventTest::LoadObjects;
    using EventTest::SetBody;
    using EventTest::SetUp;
    using EventTest::TearDown;
};

// What one Other 76 event saw.
struct Received
{
    CInstance* self;
    // The map's id rather than a pointer, so that a test can look it up later and find the map
    // gone.
    int32_t asyncLoad;
    int32_t eventData;
    // The texts are copied out during the event, because the map they come from does not outlive
    // its broadcast.
    std::string type;
    double elementId;
    std::string message;
};

// An entry that is missing or not a string gives an empty text.
std::string TextEntry(CDS_Map* map, const char* name)
{
    RValue key = RValue_MakeUndefined();
    RValue_SetString(&key, name);
    DsMapPair* pair = map->Find(&key);
    // The key is needed for the lookup alone. Dropping it here, ahead of the return, releases its
    // string whether or not a pair was found.
    RValue_DropRef(&key);
    return pair != nullptr && RValue_Kind(&pair->value) == kRValueString ? RValue_StringText(&pair->value) : "";
}

double RealEntry(CDS_Map* map, const char* name)
{
    RValue key = RValue_MakeUndefined();
    RValue_SetString(&key, name);
    DsMapPair* pair = map->Find(&key);
    RValue_DropRef(&key);
    // A missing entry gives -999, which no test expects as an element id.
    return pair != nullptr ? RValue_ToReal(&pair->value) : -999.0;
}

// Combines the sequence room with a world of objects. Object 0 listens for the broadcast and
// object 1 does not; each event ends in Record, which adds one entry to m_received.
class SequenceBroadcastTest : public SequenceRoomTest
{
  protected:
    void SetUp() override
    {
        SequenceRoomTest::SetUp();
        m_world.SetUp();
        GameDataObject listener = eventtest::Obj("listener");
        listener.events[kEventOther] = {eventtest::On(kOtherBroadcast, 0)};
        GameDataObject deaf = eventtest::Obj("deaf");
        m_world.LoadObjects({listener, deaf});
        // Body 0 is the listener's event code. Some tests replace it with their own, which then
        // call Record themselves.
        ObjectWorld::SetBody(0, [this](CInstance* self, CInstance*) { Record(self); });
    }

    void TearDown() override
    {
        // Torn down in the reverse order of SetUp, the object world before the room it was set up
        // on top of.
        m_world.TearDown();
        SequenceRoomTest::TearDown();
    }

    void Record(CInstance* self)
    {
        const int32_t map = Async_GetAsyncLoad();
        CDS_Map* entries = DsMap_Find(map);
        // A failed assertion only leaves Record, so an event without a live map adds no entry and
        // shows up in the counts of the tests.
        ASSERT_NE(entries, nullptr);
        m_received.push_back(Received{self, map, EventData_Get(), TextEntry(entries, "event_type"),
                                      RealEntry(entries, "element_id"), TextEntry(entries, "message")});
    }

    ObjectWorld m_world;
    std::vector<Received> m_received;
};

TEST_F(SequenceBroadcastTest, EachTextOfAKeyIsOneBroadcastWithItsOwnMap)
{
    CInstance* a = m_world.AddInstance(0);
    m_world.AddInstance(1); // no Other 76 event
    CInstance* b = m_world.AddInstance(0);
    CSequence* sequence = NewPlaying(10, 1);
    // The head goes from 1.0 to 2.0 in one step at speed 1 and so passes the key at 1.5.
    AddMessages(sequence, 1.5f, {"one", "two", "three"});
    const int32_t elementId = AddElement(sequence, 1.0f)->id;

    Step();

    // Three texts times two listening instances; the instance of object 1 adds nothing.
    ASSERT_EQ(m_received.size(), 6u);
    const char* texts[] = {"one", "two", "three"};
    for (size_t i = 0; i < m_received.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Received& r = m_received[i];
        // The order is text by text, and within a text a before b. Entry 3, for example, is b with
        // text 3 / 2 = 1, "two".
        EXPECT_EQ(r.self, i % 2 == 0 ? a : b);
        EXPECT_EQ(r.message, texts[i / 2]);
        EXPECT_EQ(r.type, "sequence event");
        EXPECT_EQ(r.elementId, double(elementId));
        EXPECT_EQ(r.eventData, r.asyncLoad);
    }
    // One map per text, shared by the instances of that broadcast, and
    // destroyed after it.
    EXPECT_EQ(m_received[0].asyncLoad, m_received[1].asyncLoad);
    for (const Received& r : m_received)
        EXPECT_EQ(DsMap_Find(r.asyncLoad), nullptr);
    EXPECT_EQ(Async_GetAsyncLoad(), kAsyncNoMap);
    EXPECT_EQ(EventData_Get(), kEventDataNone);
}

TEST_F(SequenceBroadcastTest, AnInstanceMadeByAHandlerWaitsForTheNextBroadcast)
{
    m_world.AddInstance(0);
    CInstance* made = nullptr;
    ObjectWorld::SetBody(0,
                         [&](CInstance* self, CInstance*)
                         {
                             Record(self);
                             // Without this test each later event would make yet another instance,
                             // and the count below would not hold.
                             if (made == nullptr)
                                 made = m_world.AddInstance(0);
                         });
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 1.5f, {"first", "second"});
    AddElement(sequence, 1.0f);

    Step();

    ASSERT_NE(made, nullptr);
    // One entry for "first", as the new instance does not take part yet, and two for "second".
    ASSERT_EQ(m_received.size(), 3u);
    EXPECT_NE(m_received[0].self, made);
    EXPECT_EQ(m_received[0].message, "first");
    EXPECT_EQ(m_received[1].message, "second");
    EXPECT_EQ(m_received[2].message, "second");
    // Either order of the two instances is accepted; what matters is that the new one got the
    // second text.
    EXPECT_TRUE(m_received[1].self == made || m_received[2].self == made);
}

TEST_F(SequenceBroadcastTest, SequenceMethodsRunFirstWithTheMapAsEventData)
{
    m_world.AddInstance(0);
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 1.5f, {"hello"});
    SetMethod<0>(sequence, "event_broadcast_message");
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 1.0f));
    // Starts at -2, which differs from the -1 of no event data, so a method that did not run can
    // be told from one that ran without a map.
    int32_t seen = -2;
    seqtest::Natives().bodies[0] = [&](int)
    {
        seen = EventData_Get();
        // No instance has recorded anything yet, which shows that the method runs before the Other
        // 76 events.
        EXPECT_TRUE(m_received.empty());
    };

    Step();

    ASSERT_EQ(seqtest::Natives().calls.size(), 1u);
    EXPECT_EQ(static_cast<void*>(seqtest::Natives().calls[0].self), static_cast<void*>(instance));
    ASSERT_EQ(m_received.size(), 1u);
    // The method and the event get the same map, not one each.
    EXPECT_EQ(seen, m_received[0].eventData);
    EXPECT_GE(seen, 0);
}

TEST_F(SequenceBroadcastTest, SpriteMessagesAreSpriteEventsUntilTheListIsCleared)
{
    m_world.AddInstance(0);
    CSequence* sprite = NewPlaying(10, 1);
    AddMessages(sprite, 2.0f, {"frame"});
    // The sprite's message is collected directly, without a step: moving from 1.5 to 2.5 passes
    // the key at 2. The 42 comes back as the element id in the map.
    sprite->CollectMessageEvents(42, 30.0f, 1.0f, 1.0f, 1.5f, 2.5f);
    ASSERT_EQ(SequencePending_Count(kPendingSpriteMessages), 1);

    Sequences_BroadcastSpriteMessages();
    Sequences_ClearSpriteMessages();
    // The list is empty by now, so this call must add no second entry.
    Sequences_BroadcastSpriteMessages();

    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_EQ(m_received[0].type, "sprite event");
    EXPECT_EQ(m_received[0].elementId, 42.0);
    EXPECT_EQ(m_received[0].message, "frame");
    EXPECT_EQ(SequencePending_Count(kPendingSpriteMessages), 0);
}

// A handler that destroys the map itself: it is not destroyed a second time
// and both values are reset.
TEST_F(SequenceBroadcastTest, AMapDestroyedByAHandlerIsLeftAlone)
{
    m_world.AddInstance(0);
    ObjectWorld::SetBody(0,
                         [&](CInstance* self, CInstance*)
                         {
                             // Record has to come before the map is destroyed, as it reads the
                             // entries from it.
                             Record(self);
                             DsMutexScope lock;
                             DsMap_Destroy(Async_GetAsyncLoad());
                         });
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 1.5f, {"a", "b"});
    AddElement(sequence, 1.0f);

    Step();

    // The second text still arrives, and with a live map, since Record adds nothing without one.
    // Destroying the first map therefore does not affect the next broadcast.
    ASSERT_EQ(m_received.size(), 2u);
    EXPECT_EQ(Async_GetAsyncLoad(), kAsyncNoMap);
    EXPECT_EQ(EventData_Get(), kEventDataNone);
}

} // namespace
