// Motion and step planning: commands that move the calling instance (`self`)
// in one go or one step at a time. Random placement, snapping, wrapping
// across the room edges, setting or adding motion, moving to contact with or
// out of other instances, bouncing, and the two step planners (linear and
// potential field), which either take one step towards a goal or lay the
// whole route into a path without moving the instance.
//
// Every free-place test is a collision query (place_free, place_empty,
// place_meeting); every change of position, direction or speed goes through
// the CInstance setters, so bounding boxes, the spatial index and the derived
// motion fields stay consistent.
//
// Angles are degrees, counterclockwise, with the room's y axis pointing down:
// a step of length s along d moves by (s cos d, -s sin d).
//
// Main thread only; the potential-field settings are process-wide.
#pragma once

#include <cstdint>

class CInstance;

// ---- Texts and limits ------------------------------------------------------------

constexpr const char* kMotionErrorNotInstance = "current self is not an instance";
constexpr const char* kMotionErrorNoPath = "Trying to assign to a non-existing path.";

// Candidate positions move_random draws before it gives up.
constexpr int32_t kMotionRandomAttempts = 100;
// place_snapped: how far from the grid a coordinate may lie and still count.
constexpr double kMotionSnapTolerance = 0.001;
// Steps of move_contact / move_outside when the maximum distance is <= 0.
constexpr int32_t kMotionContactDefaultSteps = 1000;
// Advanced bounce: the angle grid and the number of angles tried each way.
constexpr int32_t kMotionBounceAngleStep = 10;
constexpr int32_t kMotionBounceAngleCount = 35;
// Speed factor of every point the planners write into a path.
constexpr float kMotionPathPointSpeed = 100.0f;
// Potential route: stalls in a row (no change of path length) tolerated.
constexpr int32_t kMotionPotentialMaxStalls = 100;

// Potential-field defaults.
constexpr float kMotionPotentialDefaultMaxRotation = 30.0f;
constexpr float kMotionPotentialDefaultRotationStep = 10.0f;
constexpr float kMotionPotentialDefaultAhead = 3.0f;
constexpr bool kMotionPotentialDefaultRotateOnSpot = true;
// Each number the settings take is raised to at least this.
constexpr float kMotionPotentialSettingMinimum = 1.0f;

// Free tests: the planners' target for "all instances".
constexpr int32_t kMotionTargetAll = -3;

// ---- Helpers ---------------------------------------------------------------------

// The integer nearest to v, ties to the even integer.
double Motion_Nearest(double v);
// Direction from (x, y) to (px, py) in 0..360: atan2 in degrees with y down;
// straight down 270, up 90, the same point 0.
float Motion_PointDirection(float x, float y, float px, float py);

// ---- Single moves ----------------------------------------------------------------

// move_random: up to 100 random candidates (snapped to h and v when >= 1)
// that keep the shape's box inside the room; the first place_free one
// becomes the position. Without a room (or an instance self), nothing.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap);
// move_snap: x to nearest(x / h) h when h > 0, y likewise with v; one
// SetPosition. Raises kMotionErrorNotInstance for a self that is no instance.
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// place_snapped: false when a snap > 0 leaves its coordinate 0.001 or more
// off the grid.
bool Motion_PlaceSnapped(const CInstance* self, double hsnap, double vsnap);
// move_wrap: across the room edges with the margin; without a room, nothing.
void Motion_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin);
// hspeed and vspeed towards (px, py), then the speed.
void Command_MoveTowardsPoint(CInstance* self, float px, float py, float speed);
// motion_set: SetDirection, then SetSpeed.
void Motion_Set(CInstance* self, float direction, float speed);
// motion_add: CInstance::AddMotion.
void Motion_Add(CInstance* self, float direction, float speed);

// Steps of one unit along `direction` while the next position is free
// (place_empty with all when `all`, else place_free); nothing when the
// start is not free. maxDistance <= 0: 1000 steps at most.
void Command_MoveContact(CInstance* self, bool all, float direction, float maxDistance);
// Steps of one unit along `direction` until the position is free; nothing
// when it already is.
void Command_MoveOutside(CInstance* self, bool all, float direction, float maxDistance);
// Reverses (plain) or reflects (advanced) the motion against what blocks it.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);

// ---- Step planning ----------------------------------------------------------------

// The planners' free test: target -3 with checkAll: place_empty over all;
// target -3 without: place_free; any other target: not place_meeting.
bool MotionPlan_IsFree(CInstance* self, int32_t target, bool checkAll, float x, float y);

// One straight step of `step` towards the goal; true when the goal was
// within reach (even when blocked there).
bool MotionPlan_LinearStep(CInstance* self, int32_t target, bool checkAll, float gx, float gy, float step);
// The straight route into path `pathIndex` (the instance stays put); false
// for a missing path, step <= 0, or a route that gets stuck.
bool MotionPlan_LinearPath(CInstance* self, int32_t pathIndex, int32_t target, bool checkAll, float gx, float gy,
                           float step);
// One potential-field step; true when the goal was within reach.
bool MotionPlan_PotentialStep(CInstance* self, int32_t target, bool checkAll, float gx, float gy, float step);
// The potential-field route into the path; false for a missing path,
// factor < 1, step <= 0, a route longer than factor times the straight
// distance, or more than 100 stalls in a row.
bool MotionPlan_PotentialPath(CInstance* self, int32_t pathIndex, int32_t target, bool checkAll, float gx, float gy,
                              float step, float factor);

struct MotionPotentialSettings
{
    float maxRotation;  // 30
    float rotationStep; // 10
    float ahead;        // 3
    bool rotateOnSpot;  // true
};

// Stores the settings, each number raised to at least 1.
void MotionPlan_Settings(bool rotateOnSpot, float maxRotation, float rotationStep, float ahead);
const MotionPotentialSettings& MotionPlan_GetSettings();
// Back to the start-up defaults.
void MotionPlan_ResetSettings();

// ---- Direct forms for compiled game code ---------------------------------------------

void Direct_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Direct_MotionSet(CInstance* self, float direction, float speed);
// interface settled
