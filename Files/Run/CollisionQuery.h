// Collision and position queries: which instance is at a point, inside a
// shape, or would touch `self` if `self` stood elsewhere, and how far away
// instances are. The shape tests themselves are the instance's Collide*
// members and Collision_Instance (Files/Object/Collision.h); the spatial
// index (Files/Object/SpatialIndex.h) supplies candidates for the queries
// that plan.
//
// Targets: -3 all; 0 .. 99999 an object and its descendants; 100000 and up
// one instance id. Only place_meeting and position_meeting resolve -1 and -2
// (self, other) first, and only distance_to_object walks a CWithIterator;
// elsewhere -1 and -2 name objects that do not exist and match nothing.
//
// Every Command_* query returns the first match, or null. With a result list
// it appends every match to the list (as pointer values) and returns null.
// Only live instances (neither destroyed nor deactivated) are ever returned.
//
// Main thread only; queries do not nest (the query context is process-wide).
#pragma once

#include <cstdint>

class CInstance;
class CObjectDefinition;
class CDS_List;

// ---- Planner --------------------------------------------------------------------------

// Strategies of CollisionQuery_Plan.
constexpr int32_t kQueryPlanNone = -1;  // no candidates at all
constexpr int32_t kQueryPlanTree = 1;   // search the spatial index
constexpr int32_t kQueryPlanDirect = 2; // the id's instance or the object's descendant list

// Chooses how a query with this target finds its candidates; `object` (may
// be null) receives the object of an object target. Target all indexes every
// object once (AllObjectsIndexed); an object with at least as many instances
// as the index is deep is indexed on demand (object flag 0x20).
int32_t CollisionQuery_Plan(int32_t target, CObjectDefinition** object);

// ---- Shape queries ----------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                  CDS_List* list);
// The rectangle may be given with its corners in any order.
CInstance* Command_CollisionRectangle(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                      float x2, float y2, CDS_List* list);
// The ellipse inscribed in the box (x1, y1) - (x2, y2).
CInstance* Command_CollisionEllipse(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                    float x2, float y2, CDS_List* list);
// collision_circle: the ellipse test on the box (x - r, y - r, x + r, y + r).
CInstance* Command_CollisionCircle(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                   float radius, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                 float x2, float y2, CDS_List* list);

// ---- Point queries -------------------------------------------------------------------------

// The precise point test over the room list, the object's list or the id.
CInstance* Command_InstancePosition(int32_t target, float x, float y, CDS_List* list);
bool Command_PositionOccupied(int32_t target, float x, float y);
// position_empty: nothing at all occupies the point.
bool Command_PositionEmpty(float x, float y);
// position_meeting: -1 and -2 name self and other; plans.
bool Command_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y);

// ---- Place tests ------------------------------------------------------------------------------
// Each moves `self` to (x, y) for the test and puts it back exactly where it
// was. A `self` that is not an instance raises kQueryErrorSelfNotInstance.

constexpr const char* kQueryErrorSelfNotInstance = "current self is not an instance";

CInstance* Command_InstancePlace(CInstance* self, int32_t target, float x, float y, CDS_List* list);
// True when no live instance of the target collides with `self` at (x, y).
bool Command_PlaceEmpty(CInstance* self, int32_t target, float x, float y);
// True when no live, solid instance other than `self` collides with `self`
// at (x, y); searches the spatial index only.
bool Command_PlaceFree(CInstance* self, float x, float y);
// instance_place found something; -1 and -2 name self and other, -4 is false.
bool Command_PlaceMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y);

// ---- Nearest, furthest, distances ---------------------------------------------------------------

// Over the live instances of all or an object, by squared distance of their
// positions; ties go to the first in list order. An id target gives null.
CInstance* Command_InstanceNearest(int32_t target, float x, float y);
CInstance* Command_InstanceFurthest(int32_t target, float x, float y);

// What distance_to_object gives when nothing it names is there.
constexpr double kQueryNoDistance = 1000000.0;

// Distance from `self`'s bounding box to the point (0 inside);
// kQueryNoDistance when `self` is not an instance.
double Command_DistanceToPoint(CInstance* self, double x, double y);
// The smallest box-to-box distance from `self` to a live instance the target
// names (CWithIterator, so -1, -2 and ids work); kQueryNoDistance when none.
double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target);
// The box-to-box distance between two instances: whole-number gaps, the root
// in single precision; kQueryNoDistance when q is self, null or not live.
float CollisionQuery_InstanceDistance(CInstance* self, CInstance* q);

// ---- List forms -------------------------------------------------------------------------------
// Each runs its query into a temporary list and appends the ids of the
// matches, as reals, to the script's ds_list `listHandle` (after what it
// holds); with `ordered`, sorted by squared distance of their positions from
// the query's reference point (the point, the circle's centre, the box's
// centre, the line's first end). The result is the number appended, or
// kQueryListMissing after the runtime error of a missing list (the built-in
// then leaves its result unset).

constexpr int32_t kQueryListMissing = -1;

int32_t Command_CollisionPointList(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                   int32_t listHandle, bool ordered);
int32_t Command_CollisionRectangleList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                       float x2, float y2, int32_t listHandle, bool ordered);
// collision_circle_list: the ellipse test on the box (x - r, y - r, x + r, y + r).
int32_t Command_CollisionCircleList(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                    float radius, int32_t listHandle, bool ordered);
int32_t Command_CollisionEllipseList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                     float x2, float y2, int32_t listHandle, bool ordered);
int32_t Command_CollisionLineList(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                  float x2, float y2, int32_t listHandle, bool ordered);
int32_t Command_InstancePositionList(int32_t target, float x, float y, int32_t listHandle, bool ordered);
int32_t Command_InstancePlaceList(CInstance* self, int32_t target, float x, float y, int32_t listHandle, bool ordered);

// ---- Direct forms for compiled game code ---------------------------------------------------------

bool Direct_PlaceFree(CInstance* self, float x, float y);
bool Direct_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y);

// interface settled
