// The instance record's, the instance loop's and the built-in instance
// variables' services. Files/Run sits above the instance code; this file
// names the functions of the objects, rooms, layers, sprites, collisions
// and the graphics back end for them.
#include "Files/Animation/Skeleton.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/Wiring.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Object/Object.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Step.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/TimeLine/SequenceLayer.h"

void Wire_InstanceGameLoopServices()
{
    InstanceGameLoopServices loop = {};
    loop.findObject = Object_FindDefinition;                   // Files/Object
    loop.describeObject = Object_Describe;                     // Files/Object
    loop.addInstance = Object_AddInstanceTo;                   // Files/Object
    loop.removeInstance = Object_RemoveInstanceFrom;           // Files/Object
    loop.removeFromLists = Room_RemoveInstanceFromLists;       // Files/Room
    loop.removeFromSpatialIndex = SpatialIndex_RemoveInstance; // Files/Object
    loop.markSpatialDirty = SpatialIndex_MarkDirty;            // Files/Object
    loop.iterationCounter = DispatchCounter_Get;               // Files/Run
    loop.computeBoundingBox = Instance_ComputeBoundingBox;     // Files/Code
    Instance_SetGameLoopServices(&loop);
}

void Wire_InstanceLoopServices()
{
    InstanceLoopServices loop = {};
    loop.spriteShape = Sprite_CollisionShape;            // Files/Sprite
    loop.nineSliceBox = Sprite_NineSliceBox;             // Files/Sprite
    loop.spriteName = Sprite_NameOf;                     // Files/Sprite
    loop.spatialIndexUpdate = SpatialIndex_Update;       // Files/Object
    loop.currentRoom = Room_CurrentHandle;               // Files/Room
    loop.roomActiveList = Room_ActiveList;               // Files/Room
    loop.moveToDepthLayer = RoomLayers_MoveToDepthLayer; // Files/Room
    loop.markCachedListsStale = InstanceCache_MarkStale; // Files/Run
    loop.objectUsesPhysics = Object_UsesPhysics;         // Files/Object
    loop.debugFormatValue = Debug_FormatRValue;          // Files/Debug
    loop.profilerIsOn = Profiler_Active;                 // Files/Debug
    loop.profilerPushPhase = Profiler_PushPhase;         // Files/Debug
    loop.profilerPop = Profiler_Pop;                     // Files/Debug
    InstanceLoop_SetServices(&loop);
}

void Wire_InstanceVariableServices()
{
    InstanceVariableServices variables = {};
    variables.describeSprite = Sprite_Describe;                          // Files/Sprite
    variables.sequenceFramePosition = SequenceLayer_SpriteFramePosition; // Files/TimeLine
    variables.newSkeleton = SkeletonAnimation_NewForSprite;              // Files/Animation
    variables.skeletonFrameCount = SkeletonAnimation_FrameCount;         // Files/Animation
    variables.scaleSkeletonFrame = SkeletonAnimation_ScaleFrame;         // Files/Animation
    variables.keepInSpatialIndex = SpatialIndex_KeepsNonSolid;           // Files/Object
    variables.findLayer = RoomLayers_FindCurrentLayer;                   // Files/Room
    variables.detachFromLayer = RoomLayers_DetachFromCurrent;            // Files/Room
    variables.attachToLayer = RoomLayers_AttachInCurrent;                // Files/Room
    variables.deltaTime = Step_DeltaTime;                                // Files/Run
    variables.displayAntiAlias = Gfx_GetDisplayAntiAlias;                // Files/Graphics_API
    InstanceVariables_SetServices(&variables);
}
