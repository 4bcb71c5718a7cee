// instance_nearest, instance_furthest, distance_to_point and
// distance_to_object.
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionQueryInternal.h"

#include <cfloat>
#include <cmath>

namespace
{
// Nearest starts above every key, furthest below every key; a candidate
// replaces the best only when strictly better, so ties keep the first.
constexpr float kNearestStart = FLT_MAX;
// A squared distance is never below 0, so -1 lets an instance exactly on the point win, which a
// start of 0 would refuse under the strict comparison.
constexpr float kFurthestStart = -1.0f;

// The root is left out because it would not change the order: offsets of 3 and 4 give 25.
float SquaredDistance(const CInstance* instance, float x, float y)
{
    const float dx = instance->x - x;
    const float dy = instance->y - y;
    return dy * dy + dx * dx;
}

// Nearest and furthest share this walk and differ only in the start key and the comparison. The
// result stays null when no live instance replaces the start.
template <typename Better> CInstance* BestByDistance(int32_t target, float x, float y, float start, Better better)
{
    CRoomRecord* room = Query_Room();
    if (room == nullptr || target >= kTargetInstanceIdBase)
        return nullptr;
    CInstance* best = nullptr;
    float bestKey = start;
    auto consider = [&](CInstance* instance)
    {
        if (!Query_IsLive(instance))
            return;
        const float key = SquaredDistance(instance, x, y);
        if (better(key, bestKey))
        {
            bestKey = key;
            best = instance;
        }
    };
    if (target == kTargetAll)
    {
        for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
            consider(instance);
        return best;
    }
    const CObjectDefinition* object = Object_Get(target);
    if (object == nullptr)
        return nullptr;
    for (const ObjectInstanceNode* node = object->instancesWithDescendants.head; node != nullptr; node = node->next)
        consider(node->instance);
    return best;
}

// The bbox fields may be stale while the dirty flag is set, so this has to run before they are
// read.
void MakeBoxCurrent(CInstance* instance)
{
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
}

// A gap truncated toward zero to a whole number; gaps beyond the int32 range
// are held at its ends rather than overflowing.
int64_t WholeGap(float gap)
{
    // Casting NaN or a float outside the int32 range is undefined, so those cases are settled
    // before the cast. Within the range 3.9 becomes 3 and -3.9 becomes -3.
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    if (std::isnan(gap))
        return 0;
    if (gap >= kLimit)
        return int64_t(kLimit);
    if (gap <= -kLimit)
        return -int64_t(kLimit);
    return int64_t(int32_t(gap));
}
} // namespace

CInstance* Command_InstanceNearest(int32_t target, float x, float y)
{
    return BestByDistance(target, x, y, kNearestStart, [](float key, float best) { return key < best; });
}

CInstance* Command_InstanceFurthest(int32_t target, float x, float y)
{
    return BestByDistance(target, x, y, kFurthestStart, [](float key, float best) { return key > best; });
}

// Each axis contributes only the part by which the point lies outside the box. For a box from 10
// to 20 across, x = 25 gives 5, and with a vertical gap of 12 the distance is 13. Fractions are
// kept here, unlike in the distance between instances.
double Command_DistanceToPoint(CInstance* self, double x, double y)
{
    if (!Query_IsInstance(self))
        return kQueryNoDistance;
    MakeBoxCurrent(self);
    double dx = 0.0;
    if (x > self->bboxRight)
        dx = x - self->bboxRight;
    if (x < self->bboxLeft)
        dx = x - self->bboxLeft;
    double dy = 0.0;
    if (y > self->bboxBottom)
        dy = y - self->bboxBottom;
    if (y < self->bboxTop)
        dy = y - self->bboxTop;
    return std::sqrt(dx * dx + dy * dy);
}

float CollisionQuery_InstanceDistance(CInstance* self, CInstance* q)
{
    if (q == nullptr || q == self || !Query_IsLive(q) || !Query_IsInstance(self))
        return float(kQueryNoDistance);
    MakeBoxCurrent(self);
    MakeBoxCurrent(q);
    // A gap stays 0 when the boxes overlap or touch on that axis. It is negative when `q` lies to
    // the left, which squaring removes.
    float gapH = 0.0f;
    if (q->bboxLeft > self->bboxRight)
        gapH = q->bboxLeft - self->bboxRight;
    if (q->bboxRight < self->bboxLeft)
        gapH = q->bboxRight - self->bboxLeft;
    float gapV = 0.0f;
    if (q->bboxTop > self->bboxBottom)
        gapV = q->bboxTop - self->bboxBottom;
    if (q->bboxBottom < self->bboxTop)
        gapV = q->bboxBottom - self->bboxTop;
    // Each gap is truncated before squaring, so gaps of 3.9 and 4.2 count as 3 and 4 and give 5,
    // and boxes less than one unit apart on both axes are at distance 0.
    const int64_t h = WholeGap(gapH);
    const int64_t v = WholeGap(gapV);
    // Squares of whole gaps summed without overflow (they would wrap in 32
    // bits from a gap of 46341 on), the root in single precision.
    return std::sqrt(float(h * h + v * v));
}

double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target)
{
    double result = kQueryNoDistance;
    CWithIterator walk;
    walk.Init(target, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        // The walk advances before the liveness test, otherwise the `continue` below would meet
        // the same instance forever.
        walk.Next();
        if (!Query_IsLive(instance))
            continue;
        const double distance = CollisionQuery_InstanceDistance(self, instance);
        // `self` and other refused pairs come back as kQueryNoDistance, which is not below the
        // starting result and so leaves it unchanged.
        if (distance < result)
            result = distance;
    }
    return result;
}
