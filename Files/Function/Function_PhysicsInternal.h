// Shared by the files of the physics built-ins: each file's handlers and the
// texts several of them report. The one registration table is in
// Function_Physics.cpp.
#pragma once

#include "Files/Code/RValue.h"

// Gives the physics source files one list of handler declarations, an instance lookup and a few
// error texts to share. The handlers have one signature, so a table can hold them as plain
// function pointers and call them alike: inputs arrive in args, and an answer goes out through
// result. Some handlers depend on state left in the world by earlier calls. A particle group, for
// example, is described by a begin call, given a shape, perhaps extended with points, and made
// only by the end call.
class CInstance;
class CPhysicsWorld;

// Expands to a plain function declaration, so a line below needs its own semicolon. The
// definitions write the parameter list out by hand; if one differs in a parameter type, it becomes
// a separate overload and the declared handler stays undefined at link time. The macro is
// undefined again after the last handler so that it does not leak into the including files.
#define ZK_PHYSICS_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Function_PhysicsWorld.cpp: the world.
ZK_PHYSICS_HANDLER(F_PhysicsWorldCreate);
ZK_PHYSICS_HANDLER(F_PhysicsWorldGravity);
ZK_PHYSICS_HANDLER(F_PhysicsWorldUpdateSpeed);
ZK_PHYSICS_HANDLER(F_PhysicsWorldUpdateIterations);
ZK_PHYSICS_HANDLER(F_PhysicsPauseEnable);

// Function_PhysicsDraw.cpp: debug drawing.
ZK_PHYSICS_HANDLER(F_PhysicsWorldDrawDebug);
ZK_PHYSICS_HANDLER(F_PhysicsDrawDebug);

// Function_PhysicsFixture.cpp: fixture definitions.
ZK_PHYSICS_HANDLER(F_PhysicsFixtureCreate);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetKinematic);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetAwake);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetDensity);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetRestitution);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetFriction);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetCollisionGroup);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetSensor);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetLinearDamping);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetAngularDamping);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetCircleShape);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetBoxShape);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetEdgeShape);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetPolygonShape);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureSetChainShape);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureAddPoint);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureDelete);

// Function_PhysicsBody.cpp: binding and bound fixtures.
ZK_PHYSICS_HANDLER(F_PhysicsFixtureBind);
ZK_PHYSICS_HANDLER(F_PhysicsFixtureBindExt);
ZK_PHYSICS_HANDLER(F_PhysicsRemoveFixture);
ZK_PHYSICS_HANDLER(F_PhysicsGetFriction);
ZK_PHYSICS_HANDLER(F_PhysicsGetDensity);
ZK_PHYSICS_HANDLER(F_PhysicsGetRestitution);
ZK_PHYSICS_HANDLER(F_PhysicsSetFriction);
ZK_PHYSICS_HANDLER(F_PhysicsSetDensity);
ZK_PHYSICS_HANDLER(F_PhysicsSetRestitution);

// Function_PhysicsForce.cpp: forces, mass and overlap.
ZK_PHYSICS_HANDLER(F_PhysicsApplyForce);
ZK_PHYSICS_HANDLER(F_PhysicsApplyImpulse);
ZK_PHYSICS_HANDLER(F_PhysicsApplyAngularImpulse);
ZK_PHYSICS_HANDLER(F_PhysicsApplyLocalForce);
ZK_PHYSICS_HANDLER(F_PhysicsApplyLocalImpulse);
ZK_PHYSICS_HANDLER(F_PhysicsApplyTorque);
ZK_PHYSICS_HANDLER(F_PhysicsMassProperties);
ZK_PHYSICS_HANDLER(F_PhysicsTestOverlap);

// Function_PhysicsJoint.cpp: joints.
ZK_PHYSICS_HANDLER(F_PhysicsJointDistanceCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointRopeCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointRevoluteCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointPrismaticCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointPulleyCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointWheelCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointGearCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointWeldCreate);
ZK_PHYSICS_HANDLER(F_PhysicsJointFrictionCreate);
// This handler and the next two find the joint by the id in argument 0 and do not ask for a
// current world. Deletion does ask for one, because it goes through the world object.
ZK_PHYSICS_HANDLER(F_PhysicsJointEnableMotor);
ZK_PHYSICS_HANDLER(F_PhysicsJointGetValue);
ZK_PHYSICS_HANDLER(F_PhysicsJointSetValue);
ZK_PHYSICS_HANDLER(F_PhysicsJointDelete);

// Function_PhysicsParticle.cpp: particles, settings and groups.
ZK_PHYSICS_HANDLER(F_PhysicsParticleCreate);
ZK_PHYSICS_HANDLER(F_PhysicsParticleDelete);
ZK_PHYSICS_HANDLER(F_PhysicsParticleDeleteRegionCircle);
ZK_PHYSICS_HANDLER(F_PhysicsParticleDeleteRegionBox);
ZK_PHYSICS_HANDLER(F_PhysicsParticleDeleteRegionPoly);
// An index outside the current particles is ignored without an error.
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetFlags);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetCategoryFlags);
ZK_PHYSICS_HANDLER(F_PhysicsParticleCount);
// The group handlers from here to the group flags are defined in
// Function_PhysicsParticleGroup.cpp. Begin fills the world's group definition but makes no
// particles yet.
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupBegin);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupCircle);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupBox);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupPolygon);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupAddPoint);
// Makes the group from the definition and shape gathered so far, and returns the handle that the
// join, delete and query handlers take.
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupEnd);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupJoin);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupDelete);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupCount);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetMass);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetInertia);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetCentreX);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetCentreY);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetVelX);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetVelY);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetAngVel);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetX);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetY);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetAngle);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetGroupFlags);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetGroupFlags);
// The settings from here on belong to the whole particle system of the room's world and not to one
// group.
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetMaxCount);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetRadius);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetDensity);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetDamping);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetGravityScale);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetMaxCount);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetRadius);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetDensity);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetDamping);
ZK_PHYSICS_HANDLER(F_PhysicsParticleSetGravityScale);

// Function_PhysicsParticleData.cpp: particle data and drawing.
ZK_PHYSICS_HANDLER(F_PhysicsParticleDraw);
ZK_PHYSICS_HANDLER(F_PhysicsParticleDrawExt);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetData);
// Takes the particle index first, so its buffer and flag arguments sit one place later than in
// F_PhysicsParticleGetData.
ZK_PHYSICS_HANDLER(F_PhysicsParticleGetDataParticle);
ZK_PHYSICS_HANDLER(F_PhysicsParticleGroupGetData);

#undef ZK_PHYSICS_HANDLER

// The instance an instance argument names: -1 self, -2 other, 0 to 99999 the
// first instance of that object, 100000 and above the instance with that id;
// null for anything else and for an object without instances.
CInstance* Physics_ResolveInstance(CInstance* self, CInstance* other, int32_t value);

// Texts several built-ins report.
constexpr const char* kPhysicsNoWorldText = "The current room does not have a physics world representation";
// Has no built-in name in it; the joint creators report their own texts, which begin with one.
constexpr const char* kPhysicsNoObjectText = "The instance does not have an associated physics representation";
constexpr const char* kPhysicsNoFixtureText = "The physics fixture does not exist";
// Reported when an id argument finds no joint record, which includes the two source joints of a
// gear.
constexpr const char* kPhysicsNoJointText = "A joint does not exist";
