// The compiled units of the physics test program. Objects:
// 0 obj_floor, 1 obj_crate, 2 obj_ghost: bodies made from their objects'
// physics settings in rm_data, whose world comes from the game data; the
// floor and the crate have collision events with each other, the ghost has
// none. 3 obj_data_ctrl runs rm_data. 4 obj_script_ctrl makes rm_script's
// world with physics_world_create and binds script fixtures to instances of
// 5 obj_chain, 6 obj_ball (collision events with each other), 7 obj_anchor
// and 8 obj_bob (joined by a distance joint). 9 obj_particle_ctrl makes
// rm_particles's world, a static container of obj_anchor instances, and
// pours particle groups into it: an elastic block, a block of powder, and
// a red and a blue block of colour-mixing water side by side.
//
// Lines, each "physics: ...":
// - "data step <n> crate <x> <y> <angle> ghost <x> <y> events crate <c>
//   floor <f>" at the end of each step of rm_data, with the collision events
//   each instance got during that step's update; the next room follows the
//   End Step event of step kDataSteps;
// - "pause <0|1> at step <n>" when obj_data_ctrl switches the world's pause
//   in the Step event of step n (before that step's update);
// - "joint <id> length <value of code 15>" when the joint is made;
// - "script step <n> ball1 <x> <y> ball2 <x> <y> ball3 <x> <y> ball4 <x> <y>
//   bob <x> <y> distance <d> events ball <b> chain <c>" at the end of each
//   step of rm_script (balls 1 and 3 at the chain whose points run left to
//   right, 2 and 4 at the other; 1 and 2 above, 3 and 4 below);
// - the screen is saved ("saved the screen") in the Draw GUI End event of
//   step kScriptSteps of rm_script, whose Draw event drew the world's
//   shapes, and the game goes to rm_particles;
// - "particles start count <n> elastic <gyration>" when rm_particles's
//   groups are made, then "particles step <n> count <c> elastic <x> <y>
//   <gyration> powder <x> <y> mixing <x> <y>" at the end of each of its
//   steps: the count of particles, the centre of the elastic group, its
//   radius of gyration (the root of its inertia over its mass), the centres
//   of the powder and of the red mixing group, all in room units;
// - the window is saved as "particles.png" ("saved the particles") and the
//   game ends in the Draw GUI End event of step kParticleSteps of
//   rm_particles, whose Draw event drew the particles with a 4 x 4 white
//   sprite in their own colours.
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cmath>
#include <cstdint>

namespace
{

// The schedule of rm_data: the world pauses in the Step event of
// kPauseStep and resumes in that of kResumeStep; the room has kDataSteps
// steps.
constexpr int32_t kPauseStep = 20;
constexpr int32_t kResumeStep = 24;
constexpr int32_t kDataSteps = 55;
constexpr int32_t kScriptSteps = 50;
constexpr int32_t kParticleSteps = 90;

enum : int32_t
{
    kObjFloor,
    kObjCrate,
    kObjGhost,
    kObjDataCtrl,
    kObjScriptCtrl,
    kObjChain,
    kObjBall,
    kObjAnchor,
    kObjBob,
    kObjParticleCtrl,
};

constexpr int32_t kParticleRoom = 2;
constexpr int32_t kDotSprite = 1;

// rm_data's instances, kept by their Create events; used only while rm_data
// runs.
CInstance* s_Crate = nullptr;
CInstance* s_Ghost = nullptr;
int32_t s_DataStep = 0;
int32_t s_CrateEvents = 0;
int32_t s_FloorEvents = 0;

// rm_script's instances; used only while rm_script runs.
CInstance* s_LastCreated = nullptr;
CInstance* s_Ball1 = nullptr;
CInstance* s_Ball2 = nullptr;
CInstance* s_Ball3 = nullptr;
CInstance* s_Ball4 = nullptr;
CInstance* s_Anchor = nullptr;
CInstance* s_Bob = nullptr;
int32_t s_ScriptStep = 0;
int32_t s_BallEvents = 0;
int32_t s_ChainEvents = 0;

void Crate_Create(CInstance* self, CInstance*)
{
    s_Crate = self;
}

void Ghost_Create(CInstance* self, CInstance*)
{
    s_Ghost = self;
}

void Crate_Collide(CInstance*, CInstance*)
{
    s_CrateEvents++;
}

void Floor_Collide(CInstance*, CInstance*)
{
    s_FloorEvents++;
}

void SetPause(bool pause)
{
    Call("physics_pause_enable", {pause ? 1.0 : 0.0});
    g_pConsole->Output("physics: pause %d at step %d\n", pause ? 1 : 0, s_DataStep);
}

void DataCtrl_Step(CInstance*, CInstance*)
{
    s_DataStep++;
    if (s_DataStep == kPauseStep)
        SetPause(true);
    if (s_DataStep == kResumeStep)
        SetPause(false);
}

void DataCtrl_EndStep(CInstance*, CInstance*)
{
    g_pConsole->Output("physics: data step %d crate %.2f %.2f %.2f ghost %.2f %.2f events crate %d floor %d\n",
                       s_DataStep, s_Crate->x, s_Crate->y, s_Crate->imageAngle, s_Ghost->x, s_Ghost->y, s_CrateEvents,
                       s_FloorEvents);
    s_CrateEvents = 0;
    s_FloorEvents = 0;
    if (s_DataStep == kDataSteps)
        Call("room_goto", {1.0});
}

// Instances made by obj_script_ctrl report themselves here.
void Made_Create(CInstance* self, CInstance*)
{
    s_LastCreated = self;
}

void Ball_Collide(CInstance*, CInstance*)
{
    s_BallEvents++;
}

void Chain_Collide(CInstance*, CInstance*)
{
    s_ChainEvents++;
}

constexpr double kScale = 0.1;
constexpr double kGravity = 10.0;
constexpr double kBallRadius = 8.0;
constexpr double kBallDensity = 0.5;

CInstance* Make(double x, double y, int32_t object)
{
    s_LastCreated = nullptr;
    Number("instance_create_layer", {x, y, "Instances", double(object)});
    return s_LastCreated;
}

// A fixture made by `shape`, bound to the instance and deleted again.
template <typename Shape> void BindNew(CInstance* instance, double density, Shape shape)
{
    const double fixture = Number("physics_fixture_create", {});
    shape(fixture);
    Call("physics_fixture_set_density", {fixture, density});
    Call("physics_fixture_set_restitution", {fixture, 0.0});
    Call("physics_fixture_bind", {fixture, double(instance->id)});
    Call("physics_fixture_delete", {fixture});
}

// An open chain of three points 80 room units wide, from left to right or
// from right to left.
void BindChain(CInstance* chain, bool leftToRight)
{
    const double side = leftToRight ? 1.0 : -1.0;
    BindNew(chain, 0.0,
            [side](double fixture)
            {
                Call("physics_fixture_set_chain_shape", {fixture, 0.0});
                Call("physics_fixture_add_point", {fixture, -40.0 * side, 0.0});
                Call("physics_fixture_add_point", {fixture, 0.0, 0.0});
                Call("physics_fixture_add_point", {fixture, 40.0 * side, 0.0});
            });
}

void BindCircle(CInstance* instance, double radius, double density)
{
    BindNew(instance, density,
            [radius](double fixture) {
                Call("physics_fixture_set_circle_shape", {fixture, radius});
            });
}

// Two chains at y 150, a ball above each and one below each; a static 16 x 16 anchor at
// (160, 40) and a bob 50 units to its right, joined at their origins.
void ScriptCtrl_Create(CInstance*, CInstance*)
{
    Call("physics_world_create", {kScale});
    Call("physics_world_gravity", {0.0, kGravity});
    BindChain(Make(80.0, 150.0, kObjChain), true);
    BindChain(Make(240.0, 150.0, kObjChain), false);
    s_Ball1 = Make(80.0, 100.0, kObjBall);
    s_Ball2 = Make(240.0, 100.0, kObjBall);
    s_Ball3 = Make(80.0, 200.0, kObjBall);
    s_Ball4 = Make(240.0, 200.0, kObjBall);
    for (CInstance* ball : {s_Ball1, s_Ball2, s_Ball3, s_Ball4})
        BindCircle(ball, kBallRadius, kBallDensity);
    s_Anchor = Make(160.0, 40.0, kObjAnchor);
    s_Bob = Make(210.0, 40.0, kObjBob);
    BindNew(s_Anchor, 0.0, [](double fixture) { Call("physics_fixture_set_box_shape", {fixture, 8.0, 8.0}); });
    BindCircle(s_Bob, 6.0, 1.0);
    const double joint = Number("physics_joint_distance_create",
                                {double(s_Anchor->id), double(s_Bob->id), 160.0, 40.0, 210.0, 40.0, 0.0});
    constexpr double kLengthCode = 15.0;
    g_pConsole->Output("physics: joint %g length %.2f\n", joint,
                       Number("physics_joint_get_value", {joint, kLengthCode}));
}

// The balls below the chains are pushed up by twice their weight, so they
// fall upwards as fast as the others fall down.
void ScriptCtrl_Step(CInstance*, CInstance*)
{
    s_ScriptStep++;
    const double mass = kBallDensity * M_PI * (kBallRadius * kScale) * (kBallRadius * kScale);
    for (CInstance* ball : {s_Ball3, s_Ball4})
        CallAs(ball, "physics_apply_local_force", {0.0, 0.0, 0.0, -2.0 * mass * kGravity});
}

void ScriptCtrl_EndStep(CInstance*, CInstance*)
{
    const double distance = std::hypot(s_Bob->x - s_Anchor->x, s_Bob->y - s_Anchor->y);
    g_pConsole->Output("physics: script step %d ball1 %.2f %.2f ball2 %.2f %.2f ball3 %.2f %.2f ball4 %.2f %.2f "
                       "bob %.2f %.2f distance %.2f events ball %d chain %d\n",
                       s_ScriptStep, s_Ball1->x, s_Ball1->y, s_Ball2->x, s_Ball2->y, s_Ball3->x, s_Ball3->y, s_Ball4->x,
                       s_Ball4->y, s_Bob->x, s_Bob->y, distance, s_BallEvents, s_ChainEvents);
    s_BallEvents = 0;
    s_ChainEvents = 0;
}

void ScriptCtrl_Draw(CInstance*, CInstance*)
{
    constexpr double kShapes = 1.0;
    Call("physics_world_draw_debug", {kShapes});
}

void ScriptCtrl_DrawGUIEnd(CInstance*, CInstance*)
{
    if (s_ScriptStep != kScriptSteps)
        return;
    Call("screen_save", {"screen.png"});
    g_pConsole->Output("physics: saved the screen\n");
    Call("room_goto", {double(kParticleRoom)});
}

// ---- rm_particles --------------------------------------------------------------------------------

// Particle flags and the groups' colours (0xBBGGRR).
constexpr double kElastic = 16.0;
constexpr double kPowder = 64.0;
constexpr double kColourMixing = 256.0;
constexpr double kGreen = 0x00FF00;
constexpr double kYellow = 0x00FFFF;
constexpr double kRed = 0x0000FF;
constexpr double kBlue = 0xFF0000;
constexpr double kParticleRadius = 3.0;
// The container: its floor's top at y 220, its walls' inner faces at x 16
// and 304.
constexpr double kFloorTop = 220.0;

int32_t s_ParticleStep = 0;
double s_Elastic = -1.0;
double s_Powder = -1.0;
double s_Mixing = -1.0;

void BindBox(double x, double y, double halfWidth, double halfHeight)
{
    BindNew(Make(x, y, kObjAnchor), 0.0,
            [=](double fixture) {
                Call("physics_fixture_set_box_shape", {fixture, halfWidth, halfHeight});
            });
}

// A box group of those flags and colour centred at (x, y); its handle.
double Pour(double flags, double x, double y, double halfWidth, double halfHeight, double colour, double category)
{
    Call("physics_particle_group_begin", {flags, 0.0, x, y, 0.0, 0.0, 0.0, 0.0, colour, 1.0, 1.0, category});
    Call("physics_particle_group_box", {halfWidth, halfHeight});
    return Number("physics_particle_group_end", {});
}

double Gyration(double group)
{
    const double mass = Number("physics_particle_group_get_mass", {group});
    return mass > 0.0 ? std::sqrt(Number("physics_particle_group_get_inertia", {group}) / mass) / kScale : 0.0;
}

void ParticleCtrl_Create(CInstance*, CInstance*)
{
    Call("physics_world_create", {kScale});
    Call("physics_world_gravity", {0.0, kGravity});
    BindBox(160.0, kFloorTop + 8.0, 152.0, 8.0);
    BindBox(8.0, 130.0, 8.0, 98.0);
    BindBox(312.0, 130.0, 8.0, 98.0);
    Call("physics_particle_set_radius", {kParticleRadius});
    s_Elastic = Pour(kElastic, 70.0, 180.0, 30.0, 15.0, kGreen, 1.0);
    s_Powder = Pour(kPowder, 150.0, 80.0, 20.0, 20.0, kYellow, 2.0);
    s_Mixing = Pour(kColourMixing, 230.0, 160.0, 20.0, 20.0, kRed, 3.0);
    Pour(kColourMixing, 272.0, 160.0, 20.0, 20.0, kBlue, 3.0);
    g_pConsole->Output("physics: particles start count %.0f elastic %.2f\n", Number("physics_particle_count", {}),
                       Gyration(s_Elastic));
}

double CentreX(double group)
{
    return Number("physics_particle_group_get_centre_x", {group});
}

double CentreY(double group)
{
    return Number("physics_particle_group_get_centre_y", {group});
}

void ParticleCtrl_EndStep(CInstance*, CInstance*)
{
    s_ParticleStep++;
    g_pConsole->Output("physics: particles step %d count %.0f elastic %.2f %.2f %.2f powder %.2f %.2f mixing %.2f "
                       "%.2f\n",
                       s_ParticleStep, Number("physics_particle_count", {}), CentreX(s_Elastic), CentreY(s_Elastic),
                       Gyration(s_Elastic), CentreX(s_Powder), CentreY(s_Powder), CentreX(s_Mixing), CentreY(s_Mixing));
}

// Every particle (any flags, any category) with the dot, in its colour.
void ParticleCtrl_Draw(CInstance*, CInstance*)
{
    constexpr double kAllFlags = 0xFFFFFFFF;
    Call("physics_particle_draw", {kAllFlags, 0.0, double(kDotSprite), 0.0});
}

void ParticleCtrl_DrawGUIEnd(CInstance*, CInstance*)
{
    if (s_ParticleStep < kParticleSteps)
        return;
    Call("screen_save", {"particles.png"});
    g_pConsole->Output("physics: saved the particles\n");
    EndGame(0.0);
}

ZK_EVENT_UNIT(Crate_Create)
ZK_EVENT_UNIT(Ghost_Create)
ZK_EVENT_UNIT(Crate_Collide)
ZK_EVENT_UNIT(Floor_Collide)
ZK_EVENT_UNIT(DataCtrl_Step)
ZK_EVENT_UNIT(DataCtrl_EndStep)
ZK_EVENT_UNIT(Made_Create)
ZK_EVENT_UNIT(Ball_Collide)
ZK_EVENT_UNIT(Chain_Collide)
ZK_EVENT_UNIT(ScriptCtrl_Create)
ZK_EVENT_UNIT(ScriptCtrl_Step)
ZK_EVENT_UNIT(ScriptCtrl_EndStep)
ZK_EVENT_UNIT(ScriptCtrl_Draw)
ZK_EVENT_UNIT(ScriptCtrl_DrawGUIEnd)
ZK_EVENT_UNIT(ParticleCtrl_Create)
ZK_EVENT_UNIT(ParticleCtrl_EndStep)
ZK_EVENT_UNIT(ParticleCtrl_Draw)
ZK_EVENT_UNIT(ParticleCtrl_DrawGUIEnd)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Crate_Create),         ZK_UNIT_ROW(Ghost_Create),          ZK_UNIT_ROW(Crate_Collide),
    ZK_UNIT_ROW(Floor_Collide),        ZK_UNIT_ROW(DataCtrl_Step),         ZK_UNIT_ROW(DataCtrl_EndStep),
    ZK_UNIT_ROW(Made_Create),          ZK_UNIT_ROW(Ball_Collide),          ZK_UNIT_ROW(Chain_Collide),
    ZK_UNIT_ROW(ScriptCtrl_Create),    ZK_UNIT_ROW(ScriptCtrl_Step),       ZK_UNIT_ROW(ScriptCtrl_EndStep),
    ZK_UNIT_ROW(ScriptCtrl_Draw),      ZK_UNIT_ROW(ScriptCtrl_DrawGUIEnd), ZK_UNIT_ROW(ParticleCtrl_Create),
    ZK_UNIT_ROW(ParticleCtrl_EndStep), ZK_UNIT_ROW(ParticleCtrl_Draw),     ZK_UNIT_ROW(ParticleCtrl_DrawGUIEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "physics");
}
