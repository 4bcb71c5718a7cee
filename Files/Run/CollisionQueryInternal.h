// Shared by the files of the collision and position queries: the query
// context, the candidate filter and the two ways of visiting candidates
// (directly from the room's or an object's list, or through the spatial
// index).
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Run/CollisionQuery.h"

#include <cstdint>

class CRoomRecord;
struct QueryContext;

// The shape test a query runs on each candidate that passed the filter.
using QueryShapeTest = bool (*)(CInstance* candidate, const QueryContext& context);

// One query's state: set before the candidates are visited and read by the
// visit. Lives on the querying routine's stack; queries do not nest.
struct QueryContext
{
    int32_t target;
    bool precise;
    bool notMe;
    CInstance* self;
    // The shape: a point (x1, y1), a box or a segment.
    float x1;
    float y1;
    float x2;
    float y2;
    CDS_List* list;   // every match goes here when set
    CInstance* found; // the first match when there is no list
    QueryShapeTest test;
};

QueryContext Query_MakeContext(CInstance* self, int32_t target, bool precise, bool notMe, QueryShapeTest test,
                               CDS_List* list);

// The room being played, or null.
CRoomRecord* Query_Room();
// Neither destroyed (0x1) nor deactivated (0x2).
inline bool Query_IsLive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) == 0;
}
// A CInstance record (object kind 1).
bool Query_IsInstance(const CInstance* instance);
// All: any; an object: that object or a descendant; an id: that id.
bool Query_TargetSelects(const CInstance* candidate, int32_t target);

// The per-candidate step shared by both visits, after the liveness and
// target filters: skips `self` under not-me and runs the shape test. A hit is
// appended to the list, or recorded. The result tells whether to go on.
bool Query_Visit(QueryContext& context, CInstance* candidate);

// Strategy 2 and the routines that never plan: the id's instance (none when
// not-me names `self`), the object's descendant list, or the room's active
// list for all.
CInstance* Query_Direct(QueryContext& context);
// Strategy 1: flush the index, then search the box (normalised) or, for a
// segment, the line; candidates pass the liveness, kind and target filters.
CInstance* Query_TreeBox(QueryContext& context, float left, float top, float right, float bottom);
CInstance* Query_TreeLine(QueryContext& context);
// Plans, then visits the candidates accordingly; the box is the tree's query
// box.
CInstance* Query_Planned(QueryContext& context, float left, float top, float right, float bottom);

// The spatial index's depth (root level), 0 without a tree.
int32_t Query_TreeDepth();

// Moves `self` to (x, y) for a place test with its box current, and back
// (exactly where it was) when it goes out of scope.
class PlaceScope
{
  public:
    PlaceScope(CInstance* self, float x, float y);
    ~PlaceScope();
    PlaceScope(const PlaceScope&) = delete;
    PlaceScope& operator=(const PlaceScope&) = delete;

  private:
    CInstance* m_self;
    float m_x;
    float m_y;
};

// The place test's shape test: Collision_Instance (candidate, self).
bool Query_TestInstance(CInstance* candidate, const QueryContext& context);
