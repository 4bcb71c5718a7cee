// The check that a new list of tracks keeps the track tree a tree. Linking
// tracks into a list rewrites their sibling links, and those links may also
// be walked from another track's child list (a track moved to a new parent
// without leaving its old list) or from a stale parent link. So the check
// does not trust parent links: it walks the child lists as they would be
// after the write and looks for a walk that comes back to a track it is in.
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

constexpr const char* kTrackCycle = "Entry %d in array passed to tracks property would create a cycle";

using Track = const CSequenceBaseTrack;

// The child lists as they would be after the array's tracks became the
// children of `parent`, or the top-level list of a sequence (null parent,
// linked in reverse array order).
class PlannedLists
{
  public:
    PlannedLists(Track* parent, const std::vector<Track*>& listed) : m_parent(parent)
    {
        const size_t n = listed.size();
        for (size_t i = 0; i < n; i++)
        {
            Track* following = nullptr;
            if (parent != nullptr)
                following = i + 1 < n ? listed[i + 1] : nullptr;
            else
                following = i > 0 ? listed[i - 1] : nullptr;
            m_next.emplace(listed[i], following);
        }
        if (parent != nullptr)
            m_first = n > 0 ? listed[0] : nullptr;
    }

    // The children of `track` in list order. A sibling chain that comes back
    // to a track it passed (never made by a list write) ends there.
    std::vector<Track*> ChildrenOf(Track* track) const
    {
        std::vector<Track*> children;
        std::unordered_set<Track*> passed;
        for (Track* child = FirstChild(track); child != nullptr && passed.insert(child).second; child = Next(child))
            children.push_back(child);
        return children;
    }

  private:
    Track* FirstChild(Track* track) const { return track == m_parent ? m_first : track->firstChild; }

    Track* Next(Track* track) const
    {
        const auto planned = m_next.find(track);
        return planned != m_next.end() ? planned->second : track->next;
    }

    Track* m_parent;
    Track* m_first = nullptr;
    std::unordered_map<Track*, Track*> m_next;
};

enum class Visit : uint8_t
{
    Open, // on the current walk
    Done, // nothing below it comes back
};

struct Frame
{
    Track* track;
    std::vector<Track*> children;
    size_t at;
};

// True when a walk down the child lists from `start` reaches a track that
// is already on the walk. Tracks found clean stay Done for later starts.
bool WalkComesBack(const PlannedLists& lists, Track* start, std::unordered_map<Track*, Visit>* visits)
{
    if (visits->count(start) != 0)
        return false;
    std::vector<Frame> walk;
    (*visits)[start] = Visit::Open;
    walk.push_back({start, lists.ChildrenOf(start), 0});
    while (!walk.empty())
    {
        Frame& top = walk.back();
        if (top.at == top.children.size())
        {
            (*visits)[top.track] = Visit::Done;
            walk.pop_back();
            continue;
        }
        Track* child = top.children[top.at++];
        const auto seen = visits->find(child);
        if (seen != visits->end())
        {
            if (seen->second == Visit::Open)
                return true;
            continue;
        }
        (*visits)[child] = Visit::Open;
        walk.push_back({child, lists.ChildrenOf(child), 0});
    }
    return false;
}

} // namespace

bool SeqProp_CheckTrackTree(const CSequenceBaseTrack* parent, RefDynamicArrayOfRValue* array)
{
    std::vector<Track*> listed;
    listed.reserve(static_cast<size_t>(array->length));
    for (int32_t i = 0; i < array->length; i++)
        listed.push_back(static_cast<Track*>(SeqProp_ObjectOf(&array->elements[i])));
    // Every walk the write makes new leads into the listed tracks (only
    // their sibling links and the parent's first child change), so a walk
    // that would come back passes through one of them.
    const PlannedLists lists(parent, listed);
    std::unordered_map<Track*, Visit> visits;
    for (size_t i = 0; i < listed.size(); i++)
    {
        if (WalkComesBack(lists, listed[i], &visits))
        {
            RaiseRuntimeError(kTrackCycle, static_cast<int32_t>(i));
            return false;
        }
    }
    return true;
}
