// The _list forms: the query fills a temporary list with the instances it
// matched; their ids go into the script's ds_list, in the order found or by
// distance from the query's reference point.
#include "Files/Run/CollisionQueryInternal.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsTables.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>

namespace
{
// One matched instance with its sort key. The id is copied out, so sorting and appending no longer
// touch the instance.
struct IdDistance
{
    int32_t id;
    // Squared distance from the reference point, not the distance itself.
    float distance;
};

// Three-way result for qsort. Returning the difference as an int would turn 0.5 into 0 and make
// unequal entries look equal. Entries with the same distance come out in no particular order.
int CompareDistance(const void* a, const void* b)
{
    const float da = static_cast<const IdDistance*>(a)->distance;
    const float db = static_cast<const IdDistance*>(b)->distance;
    return da < db ? -1 : (da > db ? 1 : 0);
}

// The cast holds because the queries fill this list with instances; index must be below
// found.Size().
CInstance* EntryInstance(CDS_List& found, int32_t index)
{
    return static_cast<CInstance*>(found.GetValue(index)->ptr);
}

void AppendId(CDS_List* destination, int32_t id)
{
    // Ids go into the list as reals; a double holds every int32_t exactly.
    const RValue value = RValue_MakeReal(double(id));
    destination->Add(&value);
}

// RunList calls this only when something was found, so n is at least 1 and the allocation is never
// empty.
void AppendOrdered(CDS_List& found, CDS_List* destination, float px, float py)
{
    const int32_t n = found.Size();
    auto* pairs = static_cast<IdDistance*>(ZK_ALLOC(sizeof(IdDistance) * size_t(n)));
    for (int32_t i = 0; i < n; ++i)
    {
        const CInstance* instance = EntryInstance(found, i);
        const float dx = instance->x - px;
        const float dy = instance->y - py;
        // No square root is taken, since squares sort in the same order. With the reference point
        // at (10, 20), an instance at (13, 24) gives 3 * 3 + 4 * 4 = 25.
        pairs[i] = {instance->id, dy * dy + dx * dx};
    }
    std::qsort(pairs, size_t(n), sizeof(IdDistance), CompareDistance);
    for (int32_t i = 0; i < n; ++i)
        AppendId(destination, pairs[i].id);
    ZK_FREE(pairs);
}

// Resolves the script's list, runs the query into a temporary list and
// appends the ids; the number appended, or kQueryListMissing.
template <typename Query> int32_t RunList(int32_t listHandle, bool ordered, float px, float py, Query query)
{
    // The handle is resolved first, so a missing list ends the call before any query runs.
    CDS_List* destination = DsList_Resolve(listHandle);
    if (destination == nullptr)
        return kQueryListMissing;
    // Matches are gathered here first, because the ids can only be sorted once all of them are
    // known.
    CDS_List found;
    query(&found);
    const int32_t n = found.Size();
    // Covers a query that could not run as well as one without matches: the script's list stays as
    // it was.
    if (n == 0)
        return 0;
    if (ordered)
        AppendOrdered(found, destination, px, py);
    else
    {
        for (int32_t i = 0; i < n; ++i)
            AppendId(destination, EntryInstance(found, i)->id);
    }
    // Counts this query's matches only. Earlier entries of the script's list are kept and not
    // counted.
    return n;
}

// Midpoint of two coordinates, whichever is larger: 10 and 30 give 20, and so do 30 and 10.
float Centre(float a, float b)
{
    return (a + b) * 0.5f;
}
} // namespace

int32_t Command_CollisionPointList(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                   int32_t listHandle, bool ordered)
{
    return RunList(listHandle, ordered, x, y,
                   [&](CDS_List* found) { Command_CollisionPoint(self, target, precise, notMe, x, y, found); });
}

int32_t Command_CollisionRectangleList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                       float x2, float y2, int32_t listHandle, bool ordered)
{
    // Order is by distance from the middle of the rectangle to each instance's x and y, not to its
    // box.
    return RunList(listHandle, ordered, Centre(x1, x2), Centre(y1, y2),
                   [&](CDS_List* found)
                   { Command_CollisionRectangle(self, target, precise, notMe, x1, y1, x2, y2, found); });
}

int32_t Command_CollisionCircleList(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                    float radius, int32_t listHandle, bool ordered)
{
    return RunList(listHandle, ordered, x, y,
                   [&](CDS_List* found)
                   { Command_CollisionCircle(self, target, precise, notMe, x, y, radius, found); });
}

int32_t Command_CollisionEllipseList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                     float x2, float y2, int32_t listHandle, bool ordered)
{
    return RunList(listHandle, ordered, Centre(x1, x2), Centre(y1, y2),
                   [&](CDS_List* found)
                   { Command_CollisionEllipse(self, target, precise, notMe, x1, y1, x2, y2, found); });
}

int32_t Command_CollisionLineList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                  float x2, float y2, int32_t listHandle, bool ordered)
{
    // A line sorts from its first end point, not its middle, so swapping the ends can change the
    // order of the ids.
    return RunList(listHandle, ordered, x1, y1,
                   [&](CDS_List* found)
                   { Command_CollisionLine(self, target, precise, notMe, x1, y1, x2, y2, found); });
}

int32_t Command_InstancePositionList(int32_t target, float x, float y, int32_t listHandle, bool ordered)
{
    return RunList(listHandle, ordered, x, y, [&](CDS_List* found) { Command_InstancePosition(target, x, y, found); });
}

int32_t Command_InstancePlaceList(CInstance* self, int32_t target, float x, float y, int32_t listHandle, bool ordered)
{
    // Distances are measured from the tested place, not from where self stands.
    return RunList(listHandle, ordered, x, y,
                   [&](CDS_List* found) { Command_InstancePlace(self, target, x, y, found); });
}
