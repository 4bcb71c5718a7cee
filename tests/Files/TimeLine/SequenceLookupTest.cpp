// Sequences and curves as assets (existence, names and lookups by name over
// the two tables), the binding of event handlers and moment functions to
// method values at game preparation, and a sprite's own sequence read from
// its sprite record's sequence block.
#include "SequenceLoadTestSupport.h"

#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceLookup.h"
#include "Files/TimeLine/SequenceSprite.h"

#include <algorithm>
#include <map>

namespace
{

using seqloadtest::SequenceLoadTest;

// ---- Lookups ----------------------------------------------------------------------------

TEST_F(SequenceLoadTest, SequencesAndCurvesAreFoundByIndexAndByTheirExactName)
{
    GameDataSequence walk;
    walk.name = std::string("seq_Walk");
    GameDataSequence unnamed;
    GameDataCurve ease;
    ease.name = std::string("curve_ease");
    CGameDataWriter writer;
    // The unnamed sequence takes slot 0 and the two of the same name take slots 1 and 2, so the
    // lookup has to choose between duplicates.
    writer.SetSequences({.sequences = {unnamed, walk, walk}});
    writer.SetCurves({.curves = {GameDataCurve{}, ease}});
    Build(writer);
    // The curves are loaded only if the sequences were, so the console text shown belongs to the
    // load that failed.
    ASSERT_TRUE(LoadSequences() && LoadCurves()) << m_console.text;

    EXPECT_EQ(Sequence_Find("seq_Walk"), 1) << "the first in slot order";
    EXPECT_EQ(AnimCurve_Find("curve_ease"), 1);
    // Differences in case and a trailing space must not match. Each name is tried on both tables,
    // so neither lookup may be looser than the other.
    for (const char* other : {"seq_walk", "SEQ_WALK", "seq_Walk ", "", "curve_Ease"})
    {
        EXPECT_EQ(Sequence_Find(other), -1) << other;
        EXPECT_EQ(AnimCurve_Find(other), -1) << other;
    }
    // Slot 0 has a null name, yet asking for null must not find it.
    EXPECT_EQ(Sequence_Find(nullptr), -1);
    EXPECT_STREQ(Sequence_GetName(2), "seq_Walk");
    EXPECT_STREQ(AnimCurve_GetName(1), "curve_ease");
    // A missing name does not mean a missing asset: slot 0 exists, as the next check shows.
    EXPECT_EQ(Sequence_GetName(0), nullptr);
    EXPECT_TRUE(Sequence_Exists(0));
    EXPECT_TRUE(AnimCurve_Exists(0));
    // Three sequences fill slots 0 to 2, so 3 is the first index past the end.
    for (int32_t bad : {-1, 3, 4, 1000})
    {
        EXPECT_FALSE(Sequence_Exists(bad)) << bad;
        EXPECT_EQ(Sequence_GetName(bad), nullptr) << bad;
    }
    // There are two curves, so here the first index past the end is 2.
    for (int32_t bad : {-1, 2, 1000})
    {
        EXPECT_FALSE(AnimCurve_Exists(bad)) << bad;
        EXPECT_EQ(AnimCurve_GetName(bad), nullptr) << bad;
    }
    // A destroyed asset's slot: not there, no name, not found.
    g_SequenceManager.DestroySequence(g_SequenceManager.GetSequence(1));
    // Destroying leaves an empty slot and does not move the later ones, which is why the second
    // sequence of that name is then found at 2 and not at 1.
    g_AnimCurveManager.DestroyCurve(g_AnimCurveManager.GetCurve(1));
    EXPECT_FALSE(Sequence_Exists(1));
    EXPECT_EQ(Sequence_GetName(1), nullptr);
    EXPECT_EQ(Sequence_Find("seq_Walk"), 2);
    EXPECT_FALSE(AnimCurve_Exists(1));
    EXPECT_EQ(AnimCurve_GetName(1), nullptr);
    EXPECT_EQ(AnimCurve_Find("curve_ease"), -1);
}

// ---- Event binding ----------------------------------------------------------------------

// A stand-in for the built-in "method": each call is recorded and answers a
// new object, or nothing for function 666.
struct MethodCall
{
    // The kind and the pointer are recorded apart, because the self argument is an object value
    // whose pointer is null, and a test checks both.
    uint32_t selfKind;
    void* selfObject;
    double function;
};
// Kept at file scope because the built-in is a plain function and cannot reach the fixture. SetUp
// and TearDown both clear it, so calls do not leak between tests.
std::vector<MethodCall> g_MethodCalls;
// The object made for each function id, for comparison with what was bound. These are plain
// pointers and do not keep the objects alive.
std::map<double, ZkObjectBase*> g_Methods;
constexpr double kNoMethod = 666;

void StandInMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ASSERT_EQ(argc, 2);
    // Recorded before the early return, so a call that yields no method still shows in the list.
    g_MethodCalls.push_back({RValue_Kind(&args[0]), args[0].ptr, args[1].val});
    // Returning here leaves the result just as the caller passed it in, which stands for a method
    // that could not be made.
    if (args[1].val == kNoMethod)
        return;
    ZkObjectBase* method = objtest::NewStruct();
    g_Methods[args[1].val] = method;
    result = RValue_MakeKind(kRValueObject);
    result.ptr = method;
}

class SequencePrepareTest : public SequenceLoadTest
{
  protected:
    void SetUp() override
    {
        // The base fixture resets the lookup hooks, so it must run before the script hook is
        // installed below.
        SequenceLoadTest::SetUp();
        g_MethodCalls.clear();
        g_Methods.clear();
        // A script of the same name must not hide the built-in.
        Function_LookupHooks().scriptFindIndex = [](const char* name) -> int32_t
        {
            // The table is inside the lambda because a lambda that captures nothing can be stored
            // as a function pointer. Unknown names give -1, the answer for a script that does not
            // exist.
            const std::map<std::string, int32_t> scripts = {{"method", 0}, {"scr_hit", 4}, {"scr_gone", 9}};
            auto found = scripts.find(name);
            return found != scripts.end() ? found->second : -1;
        };
        // Registered ahead of "method", so that "method" is not the first built-in.
        Builtin_Register("show_debug_message", nullptr, 1, 0);
        Builtin_Register("method", StandInMethod, 2, 0);
    }

    void TearDown() override
    {
        Builtin_FreeAll();
        g_MethodCalls.clear();
        g_Methods.clear();
        SequenceLoadTest::TearDown();
    }

    // The member's value: a number, or the object it holds (as a number of
    // no meaning, compared with the object through MemberObject).
    static const RValue* Member(ZkObjectBase* object, const char* name)
    {
        // A negative id means that the name is not known, so there is no member to look for and
        // the result is null.
        const int32_t id = objtest::FindId(name);
        return id < 0 ? nullptr : object->FindMember(id);
    }
    static bool IsUnbound(ZkObjectBase* object, const char* name)
    {
        const RValue* cell = Member(object, name);
        // Unbound means that the member is there and holds the number -1. A member that is missing
        // altogether does not count as unbound.
        return cell != nullptr && RValue_Kind(cell) == kRValueReal && cell->val == -1.0;
    }
    static ZkObjectBase* MemberObject(ZkObjectBase* object, const char* name)
    {
        const RValue* cell = Member(object, name);
        // Gives null both for a missing member and for one that holds no object, so comparing it
        // with a real method fails in either case.
        return cell != nullptr && RValue_Kind(cell) == kRValueObject ? static_cast<ZkObjectBase*>(cell->ptr) : nullptr;
    }

    // Adds a one-channel keyframe to the moments of the sequence. A null function makes a key
    // without a name. The returned key is the one the keyframe holds, so a test can inspect it
    // after preparation.
    static CMomentEventKey* AddMoment(CSequence* sequence, float frame, const char* function)
    {
        auto* key = new CMomentEventKey();
        key->channel = 0;
        EXPECT_TRUE(key->SetFunctionName(function));
        EXPECT_TRUE(sequence->momentKeyframes->AddKeyframe(frame, 0.0f, false, seqtest::ChannelsOf({key})));
        return key;
    }
};

TEST_F(SequencePrepareTest, EventHandlersOfIndicesZeroToSixBecomeMethodsOfTheirMembers)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    // Gets no handlers, and shows that binding on one sequence does not spill over to another.
    CSequence* untouched = g_SequenceManager.NewSequence();
    struct Handler
    {
        int32_t event;
        int32_t function;
    };
    // 7 would be the broadcast message and 9 is past every member: both are
    // skipped, as is the handler whose method comes to nothing.
    for (const Handler& h : {Handler{0, 100004}, Handler{6, 12}, Handler{3, int32_t(kNoMethod)}, Handler{7, 100004},
                             Handler{9, 100009}, Handler{-2, 5}})
        sequence->eventHandlers.Insert(h.event, h.function);
    ASSERT_TRUE(Sequence_PrepareEvents());

    // Checked by count first, since indexing the map with a missing key would add a null entry.
    ASSERT_NE(g_Methods.count(100004), 0u);
    // Indices 0 and 6 are the two ends of the range that is bound.
    EXPECT_EQ(MemberObject(sequence, "event_create"), g_Methods[100004]);
    EXPECT_EQ(MemberObject(sequence, "event_async_system"), g_Methods[12]);
    // Index 3 did reach "method", but no object came back, so its member must stay at -1 like
    // those that had no handler.
    for (const char* unbound : {"event_destroy", "event_clean_up", "event_step", "event_step_begin", "event_step_end",
                                "event_broadcast_message"})
        EXPECT_TRUE(IsUnbound(sequence, unbound)) << unbound;
    for (const char* member : kSequenceEventMembers)
        EXPECT_TRUE(IsUnbound(untouched, member)) << member;
    // "method" was called with a null object as self, once per bound index.
    std::vector<double> functions;
    for (const MethodCall& call : g_MethodCalls)
    {
        EXPECT_EQ(call.selfKind, kRValueObject);
        EXPECT_EQ(call.selfObject, nullptr);
        functions.push_back(call.function);
    }
    // Sorted so that the test does not depend on the order in which the handlers are visited.
    std::sort(functions.begin(), functions.end());
    // Three calls for six handlers: 7, 9 and -2 are rejected before "method" is reached, while 666
    // is tried and gives nothing.
    EXPECT_EQ(functions, std::vector<double>({12, kNoMethod, 100004}));
    // The bound methods stay alive through their sequence.
    CollectAll();
    // Reads from the method object itself after the collection, so the check depends on the object
    // still being there and not just on an unchanged pointer.
    EXPECT_EQ(MemberObject(sequence, "event_create")->className, std::string("Object"));
}

TEST_F(SequencePrepareTest, MomentsBindTheirFunctionOnceAndLoseTheirNameFoundOrNot)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    CMomentEventKey* hit = AddMoment(sequence, 1.0f, "scr_hit");
    // The script hook answers -1 for this name, so there is no function to bind.
    CMomentEventKey* missing = AddMoment(sequence, 2.0f, "scr_nowhere");
    CMomentEventKey* nameless = AddMoment(sequence, 3.0f, nullptr);
    // A keyframe without channels (as a script can make) is passed over.
    ASSERT_TRUE(sequence->momentKeyframes->AddKeyframe(4.0f, 0.0f, false, nullptr));
    ASSERT_TRUE(Sequence_PrepareEvents());

    // Only the name that resolves leads to a call; the unknown one and the missing one do not get
    // that far.
    ASSERT_EQ(g_MethodCalls.size(), 1u);
    // A script is passed as its index plus the script base, here with index 4 from the hook.
    EXPECT_EQ(g_MethodCalls[0].function, kFunctionIdScriptBase + 4);
    EXPECT_EQ(MemberObject(hit, kMomentEventMemberName), g_Methods[kFunctionIdScriptBase + 4]);
    EXPECT_TRUE(IsUnbound(missing, kMomentEventMemberName));
    EXPECT_TRUE(IsUnbound(nameless, kMomentEventMemberName));
    // The name is dropped even when nothing was found, and that is what keeps a later run from
    // trying again.
    for (CMomentEventKey* key : {hit, missing, nameless})
        EXPECT_EQ(key->functionName, nullptr);
    // A second run finds no names left: nothing more is bound.
    ASSERT_TRUE(Sequence_PrepareEvents());
    // The count stays at one and the member keeps its first method object, so preparing twice does
    // not rebind.
    EXPECT_EQ(g_MethodCalls.size(), 1u);
    EXPECT_EQ(MemberObject(hit, kMomentEventMemberName), g_Methods[kFunctionIdScriptBase + 4]);
}

TEST_F(SequencePrepareTest, LoadedHandlersAndMomentsAreBoundFromTheGameData)
{
    GameDataSequence sequence;
    sequence.length = 10.0f;
    // Functions are given by name in the game data. Index 4 is in the bound range and 9 lies past
    // it, so "scr_gone" must not be bound through this handler.
    sequence.eventHandlers = {{4, "scr_hit"}, {9, "scr_gone"}};
    sequence.moments = {{.frame = 5.0f, .channels = {{.channel = 0, .function = "scr_gone"}}}};
    BuildSequences({.sequences = {sequence}});
    ASSERT_TRUE(LoadSequences()) << m_console.text;
    ASSERT_TRUE(Sequence_PrepareEvents());
    CSequence* loaded = g_SequenceManager.GetSequence(0);
    EXPECT_EQ(MemberObject(loaded, "event_step_begin"), g_Methods[kFunctionIdScriptBase + 4]);
    // The moment has a single channel, so its first channel data is the key that was loaded.
    auto* moment = static_cast<CMomentEventKey*>(loaded->momentKeyframes->At(0)->FirstChannelData());
    EXPECT_EQ(MemberObject(moment, kMomentEventMemberName), g_Methods[kFunctionIdScriptBase + 9]);
    // One call comes from handler 4 and one from the moment.
    EXPECT_EQ(g_MethodCalls.size(), 2u) << "index 9 binds nothing";
}

// ---- A sprite's own sequence --------------------------------------------------------------

TEST_F(SequenceLoadTest, ASpritesSequenceBlockLoadsIntoASequenceOutsideTheTable)
{
    GameDataSequence own;
    own.name = std::string("spr_hero_sequence");
    own.playbackSpeed = 8.0f;
    own.playbackSpeedType = 1;
    own.xorigin = 12;
    // A negative origin shows that the value is read as signed: it must come back as -3.0.
    own.yorigin = -3;
    own.length = 4.0f;
    GameDataTrack frames;
    frames.type = GameDataTrackType::SpriteFrames;
    frames.name = std::string("frames");
    // The second keyframe starts at 1 and lasts 3, so the frames end at 4, the length of the
    // sequence.
    frames.keyframes = {{.frame = 0, .length = 1, .channels = {GameDataSpriteFramesKey{0, 0}}},
                        {.frame = 1, .length = 3, .channels = {GameDataSpriteFramesKey{0, 1}}}};
    own.tracks = {frames};
    GameDataSprite sprite;
    sprite.name = std::string("spr_hero");
    sprite.extended = true;
    sprite.recordVersion = 2;
    sprite.sequence = own;
    CGameDataWriter writer;
    GameDataHeader header;
    header.majorVersion = 2;
    writer.SetHeader(header);
    writer.SetSprites({sprite});
    Build(writer);
    // Set by hand because this test drives a reader itself and does not go through LoadSequences,
    // which would set it.
    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};

    // {count, offsets}; the record's word 19 holds the sequence block.
    const uint32_t record = Word(ChunkAt("SPRT") + kGameDataChunkHead + 4);
    // Word 19 is 76 bytes into the record and holds a file offset. Zero would mean no block, and
    // the next line rules that out.
    const uint32_t block = Word(record + 19 * 4);
    ASSERT_NE(block, 0u);
    // The reader is made for the sprite chunk, and that tag is the one named in the error message
    // checked at the end.
    GameDataReader reader = GameDataReader_ForChunk(Chunk("SPRT"));
    float x = 0.0f;
    float y = 0.0f;
    // The sequence starts one word into the block, hence block + 4. The origin is also returned
    // through the two pointers.
    CSequence* sequence = Sequence_LoadForSprite(&reader, block + 4, &x, &y);
    ASSERT_NE(sequence, nullptr) << m_console.text;
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, -3.0f);
    seqloadtest::ExpectSettings(own, sequence);
    seqloadtest::ExpectTrackList(own.tracks, sequence->firstTrack, nullptr);
    // An id of -1 and an empty table show that a sprite's sequence takes no slot, so lookups by
    // index cannot reach it.
    EXPECT_EQ(sequence->id, -1);
    EXPECT_FALSE(g_SequenceManager.IsSequence(sequence));
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);

    float speed = 0.0f;
    int32_t type = 0;
    Sequence_GetPlayback(sequence, &speed, &type);
    EXPECT_EQ(speed, 8.0f);
    EXPECT_EQ(type, 1);
    // Values different from the loaded 8.0 and 1, so a call that changed nothing would fail the
    // checks below.
    Sequence_SetPlayback(sequence, 24.0f, 0);
    EXPECT_EQ(sequence->playbackSpeed, 24.0f);
    EXPECT_EQ(sequence->playbackSpeedType, 0);

    // Kept alive until the sprite lets it go.
    CollectAll();
    EXPECT_STREQ(sequence->name, "spr_hero_sequence");
    // This ends the hold on the sequence, so the pointer is not used again after it.
    Sequence_FreeForSprite(sequence);

    // A damaged block fails the reader naming the sprite chunk.
    PutWord(block + 4 + 36, 0x7FFFFFFF); // its track count
    // A new reader is used because the failed flag belongs to the reader, and this one must start
    // without it.
    GameDataReader damaged = GameDataReader_ForChunk(Chunk("SPRT"));
    EXPECT_EQ(Sequence_LoadForSprite(&damaged, block + 4, &x, &y), nullptr);
    EXPECT_TRUE(damaged.failed);
    // The message must name both the chunk and the field, which shows that loading stopped at the
    // changed count and not somewhere else.
    EXPECT_NE(m_console.text.find("bad game data: SPRT track count"), std::string::npos) << m_console.text;
}

} // namespace
