// Track links: resolving a link through the track-id map, following link
// chains to the store they end at, cutting chains that loop, and what a
// linked track keeps alive.
#include "KeyframeTestSupport.h"

#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

using seqtest::AddFrames;
using seqtest::KeyframeTest;

using TrackLinkTest = KeyframeTest;

void Link(CSequenceBaseTrack* from, const CSequenceBaseTrack* to)
{
    ASSERT_TRUE(from->AddTag(new TagLink(to->id)));
}

// A graphic track holding `keyframes` keyframes.
CSequenceGraphicTrack* TrackWithKeyframes(int32_t keyframes)
{
    auto* track = new CSequenceGraphicTrack();
    for (int32_t i = 0; i < keyframes; ++i)
        track->GetTypedStore()->AddKeyframe(float(i), 1.0f, false, nullptr);
    return track;
}

TEST_F(TrackLinkTest, ALinkResolvesOnceItsTrackExistsAndTheChainEndsAtTheLastTrack)
{
    auto* first = TrackWithKeyframes(1);
    // The link names the id the next track will take.
    ASSERT_TRUE(first->AddTag(new TagLink(SequenceTrack_NextId())));
    EXPECT_EQ(first->GetLinkedTrack(), nullptr);
    auto* tag = static_cast<TagLink*>(first->FindTag(kTrackTagLink));
    EXPECT_EQ(tag->track, nullptr);
    EXPECT_EQ(first->GetLinkChainEnd(), first);

    auto* second = TrackWithKeyframes(2);
    auto* third = TrackWithKeyframes(3);
    Link(second, third);
    EXPECT_EQ(first->GetLinkedTrack(), second);
    EXPECT_EQ(tag->track, second);
    EXPECT_EQ(first->GetLinkChainEnd(), third);
    EXPECT_EQ(first->GetLinkedKeyframeStore(), third->keyframeStore);
    EXPECT_EQ(first->GetNumKeyframes(), 3);
    EXPECT_EQ(second->GetNumKeyframes(), 3);
    EXPECT_EQ(third->GetNumKeyframes(), 3);
    // The track's own store is left as it was.
    EXPECT_EQ(first->GetKeyframeStore()->count, 1);

    // A chain ending in a track without keys has no store.
    auto* linked = new CSequenceGraphicTrack();
    auto* group = new CSequenceGroupTrack();
    Link(linked, group);
    EXPECT_EQ(linked->GetLinkedKeyframeStore(), nullptr);
    EXPECT_EQ(linked->GetNumKeyframes(), 0);
}

TEST_F(TrackLinkTest, ALoopingLinkChainIsCutAtTheFirstRepeatedTrack)
{
    // a -> b -> c -> a: from a, c's link leads back to a, so c ends the chain.
    auto* a = TrackWithKeyframes(1);
    auto* b = TrackWithKeyframes(2);
    auto* c = TrackWithKeyframes(3);
    Link(a, b);
    Link(b, c);
    Link(c, a);
    EXPECT_EQ(a->GetLinkChainEnd(), c);
    EXPECT_EQ(a->GetLinkedKeyframeStore(), c->keyframeStore);
    EXPECT_EQ(a->GetNumKeyframes(), 3);
    EXPECT_EQ(b->GetLinkChainEnd(), a);
    EXPECT_EQ(b->GetNumKeyframes(), 1);
    EXPECT_EQ(c->GetLinkChainEnd(), b);

    // A track linked to itself counts as unlinked.
    auto* self = TrackWithKeyframes(4);
    Link(self, self);
    EXPECT_EQ(self->GetLinkChainEnd(), self);
    EXPECT_EQ(self->GetNumKeyframes(), 4);

    // A tail leading into a loop: d -> e -> f -> e ends at f.
    auto* d = TrackWithKeyframes(1);
    auto* e = TrackWithKeyframes(2);
    auto* f = TrackWithKeyframes(5);
    Link(d, e);
    Link(e, f);
    Link(f, e);
    EXPECT_EQ(d->GetLinkChainEnd(), f);
    EXPECT_EQ(d->GetNumKeyframes(), 5);

    // Marking walks the same chains without following them forever.
    Hold("a", a);
    Hold("self", self);
    Hold("d", d);
    CollectAll();
    for (CSequenceGraphicTrack* track : {a, b, c, self, d, e, f})
        EXPECT_TRUE(IsLive(track, track->slotIndex));
}

TEST_F(TrackLinkTest, AHeldTrackKeepsItsLinkedTrackAndBothStores)
{
    auto* linker = TrackWithKeyframes(1);
    auto* linked = TrackWithKeyframes(2);
    IKeyframeStore* ownStore = linker->keyframeStore;
    IKeyframeStore* linkedStore = linked->keyframeStore;
    Keyframe<int>* linkedKeyframe = linkedStore->At(1);
    Link(linker, linked);
    // Held before the link was ever used: marking resolves it.
    Hold("linker", linker);
    CollectAll();
    EXPECT_TRUE(IsLive(linked, linked->slotIndex));
    EXPECT_TRUE(IsLive(linkedStore, linkedStore->slotIndex));
    EXPECT_TRUE(IsLive(linkedKeyframe, linkedKeyframe->slotIndex));
    EXPECT_TRUE(IsLive(ownStore, ownStore->slotIndex));
    EXPECT_EQ(linker->GetLinkedTrack(), linked);
}

TEST_F(TrackLinkTest, ALinkToAReleasedTrackNoLongerResolves)
{
    auto* linker = TrackWithKeyframes(1);
    auto* linked = TrackWithKeyframes(2);
    Link(linker, linked);
    const int32_t linkedId = linked->id;
    Hold("linker", linker);
    // Released before the link was resolved: the id leaves the map with it.
    linked->Release(false);
    EXPECT_EQ(g_SequenceManager.FindTrack(linkedId), nullptr);
    EXPECT_EQ(linker->GetLinkedTrack(), nullptr);
    EXPECT_EQ(linker->GetNumKeyframes(), 1);
    CollectAll();
    EXPECT_TRUE(IsLive(linker, linker->slotIndex));
}

} // namespace
