// The physics family of built-ins: its registration table, in the order that
// gives the family its ids. Until the particle system exists its rows raise
// the missing-world error, or say that the built-in is not built yet.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"

namespace
{

// The particle rows, in table order.
constexpr const char* kParticleNames[] = {
    "physics_particle_create",
    "physics_particle_delete",
    "physics_particle_delete_region_circle",
    "physics_particle_delete_region_box",
    "physics_particle_delete_region_poly",
    "physics_particle_set_flags",
    "physics_particle_set_category_flags",
    "physics_particle_draw",
    "physics_particle_draw_ext",
    "physics_particle_count",
    "physics_particle_get_data",
    "physics_particle_get_data_particle",
    "physics_particle_group_begin",
    "physics_particle_group_circle",
    "physics_particle_group_box",
    "physics_particle_group_polygon",
    "physics_particle_group_add_point",
    "physics_particle_group_end",
    "physics_particle_group_join",
    "physics_particle_group_delete",
    "physics_particle_group_count",
    "physics_particle_group_get_data",
    "physics_particle_group_get_mass",
    "physics_particle_group_get_inertia",
    "physics_particle_group_get_centre_x",
    "physics_particle_group_get_centre_y",
    "physics_particle_group_get_vel_x",
    "physics_particle_group_get_vel_y",
    "physics_particle_group_get_ang_vel",
    "physics_particle_group_get_x",
    "physics_particle_group_get_y",
    "physics_particle_group_get_angle",
    "physics_particle_set_group_flags",
    "physics_particle_get_group_flags",
    "physics_particle_get_max_count",
    "physics_particle_get_radius",
    "physics_particle_get_density",
    "physics_particle_get_damping",
    "physics_particle_get_gravity_scale",
    "physics_particle_set_max_count",
    "physics_particle_set_radius",
    "physics_particle_set_density",
    "physics_particle_set_damping",
    "physics_particle_set_gravity_scale",
};

// Stands in for a particle built-in: the missing-world error first, as the
// built-in itself would raise it.
template <int Row>
void ParticleNotBuilt(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    if (Physics_CurrentWorld() == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    RaiseRuntimeError("%s: not built yet", kParticleNames[Row]);
}

struct PhysicsBuiltin
{
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr PhysicsBuiltin kPhysicsBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
    {"physics_particle_create", ParticleNotBuilt<0>, 8},
    {"physics_particle_delete", ParticleNotBuilt<1>, 1},
    {"physics_particle_delete_region_circle", ParticleNotBuilt<2>, 3},
    {"physics_particle_delete_region_box", ParticleNotBuilt<3>, 4},
    {"physics_particle_delete_region_poly", ParticleNotBuilt<4>, 1},
    {"physics_particle_set_flags", ParticleNotBuilt<5>, 2},
    {"physics_particle_set_category_flags", ParticleNotBuilt<6>, 2},
    {"physics_particle_draw", ParticleNotBuilt<7>, 4},
    {"physics_particle_draw_ext", ParticleNotBuilt<8>, 9},
    {"physics_particle_count", ParticleNotBuilt<9>, 0},
    {"physics_particle_get_data", ParticleNotBuilt<10>, 2},
    {"physics_particle_get_data_particle", ParticleNotBuilt<11>, 2},
    {"physics_particle_group_begin", ParticleNotBuilt<12>, 12},
    {"physics_particle_group_circle", ParticleNotBuilt<13>, 2},
    {"physics_particle_group_box", ParticleNotBuilt<14>, 3},
    {"physics_particle_group_polygon", ParticleNotBuilt<15>, 1},
    {"physics_particle_group_add_point", ParticleNotBuilt<16>, 3},
    {"physics_particle_group_end", ParticleNotBuilt<17>, 0},
    {"physics_particle_group_join", ParticleNotBuilt<18>, 2},
    {"physics_particle_group_delete", ParticleNotBuilt<19>, 1},
    {"physics_particle_group_count", ParticleNotBuilt<20>, 1},
    {"physics_particle_group_get_data", ParticleNotBuilt<21>, 3},
    {"physics_particle_group_get_mass", ParticleNotBuilt<22>, 1},
    {"physics_particle_group_get_inertia", ParticleNotBuilt<23>, 1},
    {"physics_particle_group_get_centre_x", ParticleNotBuilt<24>, 1},
    {"physics_particle_group_get_centre_y", ParticleNotBuilt<25>, 1},
    {"physics_particle_group_get_vel_x", ParticleNotBuilt<26>, 1},
    {"physics_particle_group_get_vel_y", ParticleNotBuilt<27>, 1},
    {"physics_particle_group_get_ang_vel", ParticleNotBuilt<28>, 1},
    {"physics_particle_group_get_x", ParticleNotBuilt<29>, 1},
    {"physics_particle_group_get_y", ParticleNotBuilt<30>, 1},
    {"physics_particle_group_get_angle", ParticleNotBuilt<31>, 1},
    {"physics_particle_set_group_flags", ParticleNotBuilt<32>, 2},
    {"physics_particle_get_group_flags", ParticleNotBuilt<33>, 1},
    {"physics_particle_get_max_count", ParticleNotBuilt<34>, 0},
    {"physics_particle_get_radius", ParticleNotBuilt<35>, 0},
    {"physics_particle_get_density", ParticleNotBuilt<36>, 0},
    {"physics_particle_get_damping", ParticleNotBuilt<37>, 0},
    {"physics_particle_get_gravity_scale", ParticleNotBuilt<38>, 0},
    {"physics_particle_set_max_count", ParticleNotBuilt<39>, 1},
    {"physics_particle_set_radius", ParticleNotBuilt<40>, 1},
    {"physics_particle_set_density", ParticleNotBuilt<41>, 1},
    {"physics_particle_set_damping", ParticleNotBuilt<42>, 1},
    {"physics_particle_set_gravity_scale", ParticleNotBuilt<43>, 1},
};

} // namespace

void Physics_RegisterBuiltins()
{
    for (const PhysicsBuiltin& row : kPhysicsBuiltins)
        Builtin_Register(row.name, row.handler, row.argumentCount, 0);
}
