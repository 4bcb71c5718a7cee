// Shared by the files of the game built-in family: the handlers the
// registrar lists, and the small helpers they share.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

// Gives the handlers of the game family one common signature and groups their declarations by the
// .cpp file that defines them. A handler receives the calling instance in self, its arguments as
// an array of argc values, and a result it may write or leave alone. GameBuiltin_Have is the guard
// to pass before indexing that array, and GameBuiltin_SetReal is the way a number goes back to the
// script. A forward declaration of CInstance is enough here because the signatures use only
// pointers to it; code that looks inside an instance needs the full definition.
class CInstance;

// The result becomes the real x.
void GameBuiltin_SetReal(RValue& result, double x);
// The registry does not enforce argument counts: a handler with fewer
// arguments than it reads leaves its default result and does nothing, rather
// than reading past the caller's array.
inline bool GameBuiltin_Have(int argc, int needed)
{
    // The second parameter is a count, not an index: reading args[3] needs 4, so argc 3 fails and
    // argc 4 passes. Surplus arguments pass too and are simply not read.
    return argc >= needed;
}

// The definitions write this parameter list out in full. Changing it here alone would make them
// separate overloads and leave the declared functions undefined at link time.
#define ZK_GAME_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Instances (Function_GameInstance.cpp) ------------------------------------------------
ZK_GAME_HANDLER(F_InstanceFind);
ZK_GAME_HANDLER(F_InstanceExists);
ZK_GAME_HANDLER(F_InstanceNumber);
ZK_GAME_HANDLER(F_InstanceCreateDepth);
ZK_GAME_HANDLER(F_InstanceCreateLayer);
ZK_GAME_HANDLER(F_InstanceCopy);
ZK_GAME_HANDLER(F_InstanceChange);
ZK_GAME_HANDLER(F_InstanceDestroy);
ZK_GAME_HANDLER(F_PositionDestroy);
ZK_GAME_HANDLER(F_PositionChange);
ZK_GAME_HANDLER(F_InstanceIdGet);
ZK_GAME_HANDLER(F_InstanceDeactivateAll);
ZK_GAME_HANDLER(F_InstanceDeactivateObject);
ZK_GAME_HANDLER(F_InstanceDeactivateRegion);
ZK_GAME_HANDLER(F_InstanceActivateAll);
ZK_GAME_HANDLER(F_InstanceActivateObject);
ZK_GAME_HANDLER(F_InstanceActivateRegion);

// ---- Rooms and the game (Function_GameRoom.cpp) -------------------------------------------
ZK_GAME_HANDLER(F_RoomGoto);
ZK_GAME_HANDLER(F_RoomGotoPrevious);
ZK_GAME_HANDLER(F_RoomGotoNext);
// Writes -1 before checking the count, so a call without a room gives the same answer as a room
// with no neighbour.
ZK_GAME_HANDLER(F_RoomPrevious);
ZK_GAME_HANDLER(F_RoomNext);
ZK_GAME_HANDLER(F_RoomRestart);
// Hands argc and args on together without reading them, because the argument is optional at this
// level.
ZK_GAME_HANDLER(F_GameEnd);
ZK_GAME_HANDLER(F_GameRestart);
// Ignores its arguments and answers -1, as does F_TransitionExists.
ZK_GAME_HANDLER(F_TransitionDefine);
ZK_GAME_HANDLER(F_TransitionExists);
// Multiplies the milliseconds by 1000 in wrapping 32-bit arithmetic; 2147483 is the largest
// argument whose product still fits.
ZK_GAME_HANDLER(F_Sleep);
// Accepts the call and does nothing, so F_SchedulerResolutionGet answers -1 whatever was set.
ZK_GAME_HANDLER(F_SchedulerResolutionSet);
ZK_GAME_HANDLER(F_SchedulerResolutionGet);

// ---- Saved games (Function_GameSave.cpp) -----------------------------------------------------
ZK_GAME_HANDLER(F_GameLoad);
// Saves nothing when the name is missing, and leaves the result untouched in either case.
ZK_GAME_HANDLER(F_GameSave);
ZK_GAME_HANDLER(F_GameSaveBuffer);
ZK_GAME_HANDLER(F_GameLoadBuffer);

// ---- Collision and position queries (Function_GameCollision.cpp) ---------------------------
ZK_GAME_HANDLER(F_CollisionPoint);
ZK_GAME_HANDLER(F_CollisionPointList);
ZK_GAME_HANDLER(F_CollisionRectangle);
ZK_GAME_HANDLER(F_CollisionRectangleList);
ZK_GAME_HANDLER(F_CollisionCircle);
ZK_GAME_HANDLER(F_CollisionCircleList);
ZK_GAME_HANDLER(F_CollisionEllipse);
ZK_GAME_HANDLER(F_CollisionEllipseList);
ZK_GAME_HANDLER(F_CollisionLine);
ZK_GAME_HANDLER(F_CollisionLineList);
ZK_GAME_HANDLER(F_InstancePosition);
ZK_GAME_HANDLER(F_InstancePositionList);
ZK_GAME_HANDLER(F_InstanceNearest);
ZK_GAME_HANDLER(F_InstanceFurthest);
ZK_GAME_HANDLER(F_InstancePlace);
ZK_GAME_HANDLER(F_InstancePlaceList);
ZK_GAME_HANDLER(F_PlaceFree);
ZK_GAME_HANDLER(F_PlaceEmpty);
ZK_GAME_HANDLER(F_PlaceMeeting);
ZK_GAME_HANDLER(F_PositionEmpty);
ZK_GAME_HANDLER(F_PositionMeeting);
ZK_GAME_HANDLER(F_DistanceToPoint);
ZK_GAME_HANDLER(F_DistanceToObject);

// ---- Motion and step planning (Function_GameMotion.cpp) ---------------------------------
ZK_GAME_HANDLER(F_MoveRandom);
// Unlike the move handlers around it, this one answers a question and writes a result.
ZK_GAME_HANDLER(F_PlaceSnapped);
ZK_GAME_HANDLER(F_MoveSnap);
ZK_GAME_HANDLER(F_MoveTowardsPoint);
ZK_GAME_HANDLER(F_MoveContactSolid);
ZK_GAME_HANDLER(F_MoveContactAll);
ZK_GAME_HANDLER(F_MoveOutsideSolid);
ZK_GAME_HANDLER(F_MoveOutsideAll);
ZK_GAME_HANDLER(F_MoveBounceSolid);
ZK_GAME_HANDLER(F_MoveBounceAll);
ZK_GAME_HANDLER(F_MoveWrap);
ZK_GAME_HANDLER(F_MotionSet);
ZK_GAME_HANDLER(F_MotionAdd);
ZK_GAME_HANDLER(F_MpLinearStep);
ZK_GAME_HANDLER(F_MpLinearStepObject);
ZK_GAME_HANDLER(F_MpPotentialSettings);
ZK_GAME_HANDLER(F_MpPotentialStep);
ZK_GAME_HANDLER(F_MpPotentialStepObject);

// ---- Motion-planning grids (Function_GameGrid.cpp) ----------------------------------------
ZK_GAME_HANDLER(F_MpGridCreate);
ZK_GAME_HANDLER(F_MpGridDestroy);
ZK_GAME_HANDLER(F_MpGridClearAll);
ZK_GAME_HANDLER(F_MpGridClearCell);
ZK_GAME_HANDLER(F_MpGridClearRectangle);
ZK_GAME_HANDLER(F_MpGridAddCell);
ZK_GAME_HANDLER(F_MpGridGetCell);
ZK_GAME_HANDLER(F_MpGridAddRectangle);
ZK_GAME_HANDLER(F_MpGridAddInstances);
ZK_GAME_HANDLER(F_MpGridDraw);
ZK_GAME_HANDLER(F_MpGridToDsGrid);

// ---- Paths (Function_GamePath.cpp) --------------------------------------------------------
ZK_GAME_HANDLER(F_PathStart);
ZK_GAME_HANDLER(F_PathEnd);
ZK_GAME_HANDLER(F_MpLinearPath);
ZK_GAME_HANDLER(F_MpLinearPathObject);
ZK_GAME_HANDLER(F_MpPotentialPath);
ZK_GAME_HANDLER(F_MpPotentialPathObject);
ZK_GAME_HANDLER(F_MpGridPath);

// ---- Shape predicates (Function_GameShapes.cpp) -------------------------------------------
ZK_GAME_HANDLER(F_PointInRectangle);
ZK_GAME_HANDLER(F_PointInTriangle);
ZK_GAME_HANDLER(F_PointInCircle);
// The three rectangle tests answer with one of the kShape values (outside, inside, overlap), not
// with a plain true or false.
ZK_GAME_HANDLER(F_RectangleInRectangle);
ZK_GAME_HANDLER(F_RectangleInTriangle);
ZK_GAME_HANDLER(F_RectangleInCircle);

#undef ZK_GAME_HANDLER
