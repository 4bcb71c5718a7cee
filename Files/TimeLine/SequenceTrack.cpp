// The base track: identity and registration, name and subType, the
// sub-track list, own curves, marking and release.
#include "Files/TimeLine/SequenceTrack.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Platform/MemoryManager.h"

namespace
{

// Gives tracks their identity, child list, own curves and part in garbage collection, and maps
// parameter names to subType numbers. Construction registers the track with the sequence manager,
// and LeaveTables takes it and its curves out again when it is released or its weak references are
// cleared. SetName keeps subType in step with the name, and FindSubTrackBySubType searches on that
// number. Child links run both ways, and Mark follows them so that reaching one track also marks
// its parent, children and later siblings.
struct ParameterName
{
    const char* name;
    int32_t subType;
};

// Built-in parameter names; the first match (ignoring case) wins.
constexpr ParameterName kParameterNames[] = {
    {"position", 14},
    {"scale", 15},
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"mask", 12},
    {"subject", 13},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"image_angle", 8},
    {"image_blend", 10},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
};
// Null and unlisted names both give this value, the same one a new track starts with.
constexpr int32_t kNoParameter = 0;

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    }
    // The loop stops at the end of the shorter string, so both must end together: "scale" against
    // "scales" compares a terminator with an s and fails.
    return *a == *b;
}

} // namespace

int32_t SequenceTrack_SubTypeForName(const char* name)
{
    if (name == nullptr)
        return kNoParameter;
    for (const ParameterName& entry : kParameterNames)
    {
        if (EqualsIgnoringCase(name, entry.name))
            return entry.subType;
    }
    return kNoParameter;
}

// ---- Life cycle --------------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType)
    : id(0), type(trackType), name(nullptr), subType(0), traits(0), defaultFlag(false), ownCurveCount(0),
      ownCurveCapacity(0), ownCurves(nullptr), parent(nullptr), firstChild(nullptr), lastChild(nullptr), tags(nullptr),
      next(nullptr), prev(nullptr)
{
    kind = kObjectKindSequenceTrack;
    id = g_SequenceManager.RegisterTrack(this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    if (name != nullptr)
        ZK_FREE(name);
    name = nullptr;
    if (ownCurves != nullptr)
        ZK_FREE(ownCurves);
    ownCurves = nullptr;
    ownCurveCount = ownCurveCapacity = 0;
    if (tags != nullptr)
    {
        // The map's values are deleted one by one first, since their pointers are out of reach
        // once the map is destroyed.
        for (TrackTagMap::Entry& entry : *tags)
            delete entry.value;
        TrackTagMap::Destroy(tags);
        tags = nullptr;
    }
}

void CSequenceBaseTrack::LeaveTables()
{
    for (int32_t i = 0; i < ownCurveCount; ++i)
    {
        if (ownCurves[i] != nullptr)
            g_AnimCurveManager.Unregister(ownCurves[i]);
    }
    g_SequenceManager.UnregisterTrack(this);
}

void CSequenceBaseTrack::ClearWeakRefs()
{
    LeaveTables();
    ZkObjectBase::ClearWeakRefs();
}

void CSequenceBaseTrack::Release(bool keepSmallMap)
{
    // This has to run before the delete, because it reads ownCurves, which the destructor frees.
    LeaveTables();
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    for (int32_t i = 0; i < ownCurveCount; ++i)
        MarkChild(ownCurves[i]);
    MarkChild(parent);
    // lastChild needs no mark of its own, as the walk along next ends at it.
    for (CSequenceBaseTrack* child = firstChild; child != nullptr; child = child->next)
        MarkChild(child);
    for (CSequenceBaseTrack* sibling = next; sibling != nullptr; sibling = sibling->next)
        MarkChild(sibling);
    // The store the track reads through its links; its own store too, which
    // it reads again when a link stops resolving.
    CSequenceBaseTrack* end = PeekLinkChainEnd();
    MarkChild(end->GetKeyframeStore());
    // When the chain ends at this track both stores are the same one, so the second mark is left
    // out.
    if (end != this)
        MarkChild(GetKeyframeStore());
    MarkChild(PeekLinkedTrack());
    return true;
}

// ---- Class and name ---------------------------------------------------------------------

void CSequenceBaseTrack::InitScriptClass()
{
    const SequencePropertyTable table = SequenceProperties_Track(kSequenceClassTrack);
    SequenceClass_Apply(this, kSequenceClassTrack, table.rows, table.count);
}

IKeyframeStore** CSequenceBaseTrack::GetKeyframeStoreRef()
{
    return nullptr;
}

// The base track holds no keyframe store, so callers have to expect null.
IKeyframeStore* CSequenceBaseTrack::GetKeyframeStore()
{
    return nullptr;
}

bool CSequenceBaseTrack::SetName(const char* text)
{
    if (!SequenceText_Replace(&name, text))
        return false;
    // Worked out from the stored name: "Position" gives 14, and a name outside the list resets it
    // to 0. A failed replacement returns earlier and keeps the old subType.
    subType = SequenceTrack_SubTypeForName(name);
    return true;
}

// ---- Sub-tracks and own curves ---------------------------------------------------------------

void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* child)
{
    if (child == nullptr)
        return;
    // The child goes in at the front, so adding A and then B leaves B before A.
    child->parent = this;
    child->prev = nullptr;
    child->next = firstChild;
    if (firstChild != nullptr)
        firstChild->prev = child;
    else
        lastChild = child;
    firstChild = child;
    GC_WriteBarrier(this, child);
    GC_WriteBarrier(child, this);
}

CSequenceBaseTrack* CSequenceBaseTrack::FindSubTrackBySubType(int32_t wanted) const
{
    // The first match in list order wins; among children added by AddSubTrack that is the one
    // added last.
    for (CSequenceBaseTrack* child = firstChild; child != nullptr; child = child->next)
    {
        if (child->subType == wanted)
            return child;
    }
    return nullptr;
}

bool CSequenceBaseTrack::AddOwnCurve(CAnimCurve* curve)
{
    // Null counts as done and is not stored.
    if (curve == nullptr)
        return true;
    // Room is made before the curve is written, so a failed growth returns with the count as it
    // was.
    if (!GC_GrowArray(ownCurves, ownCurveCapacity, ownCurveCount))
        return false;
    ownCurves[ownCurveCount++] = curve;
    GC_WriteBarrier(this, curve);
    return true;
}

CAnimCurve* CSequenceBaseTrack::FindOwnCurve(int32_t curveId) const
{
    for (int32_t i = 0; i < ownCurveCount; ++i)
    {
        if (ownCurves[i] != nullptr && ownCurves[i]->id == curveId)
            return ownCurves[i];
    }
    return nullptr;
}
