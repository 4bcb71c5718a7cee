// The rooms', the room drawing's, the layers' and the event dispatch's
// services. Files/Run sits below the graphics, backgrounds, collisions,
// effects and the instance commands in the layout; this file names their
// functions for the rooms.
#include "Files/Run/Wiring.h"

#include "Files/Background/Background.h"
#include "Files/Graphics/Camera.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Event.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/TimeLine/SequenceHooks.h"
#include "Files/TimeLine/SequenceLayer.h"

// Gives the rooms, room drawing, layers and event dispatch the functions they need from modules
// they do not include. Four independent functions each fill an empty local table and pass its
// address to one setter, so they can run in any order among themselves. Nothing is loaded, drawn
// or created here; the work starts when a room or layer later calls through its table. The sources
// include the room module itself, which hands its current room to the layers and to event
// dispatch.
void Wire_RoomServices()
{
    RoomServices rooms = {};
    rooms.spatialAddInstance = SpatialIndex_AddInstance;          // Files/Object
    // The rooms get the rebuild that also clears marks, while the room transition table is given
    // SpatialIndex_Rebuild. The two entries are not interchangeable, so keep the variant when
    // editing either table.
    rooms.spatialRebuild = SpatialIndex_RebuildClearingMarks;     // Files/Object
    rooms.spatialDelete = SpatialIndex_Delete;                    // Files/Object
    // Create, copy and destroy cover the life of one room's physics world and have to agree on who
    // owns it. A change to how a world is allocated affects all three.
    rooms.physicsCreateWorld = Physics_CreateRoomWorld;           // Files/Physics
    rooms.physicsCopyWorld = Physics_CopyRoomWorld;               // Files/Physics
    rooms.physicsDestroyWorld = Physics_DestroyRoomWorld;         // Files/Physics
    rooms.physicsClearRoomFlag = Physics_ClearRoomFlag;           // Files/Physics
    rooms.cameraFromView = Camera_FromRoomView;                   // Files/Graphics
    rooms.cameraClone = Camera_CloneForRoom;                      // Files/Graphics
    rooms.cameraSetFirstDynamicSlot = Camera_SetFirstDynamicSlot; // Files/Graphics
    rooms.resetViewSettings = RoomViews_ResetSettings;            // Files/Room
    rooms.backgroundSize = Background_Size;                       // Files/Background
    rooms.addSequenceLayer = SequenceHooks_AddRoomSequences;      // Files/TimeLine
    // The count and the indexed access below are used together, so both have to describe the same
    // list of carried instances. If only one were replaced, an index within the count could miss
    // the list.
    rooms.carriedCount = Run_PersistentInstanceCount;             // Files/Run
    rooms.carriedAt = Run_PersistentInstanceAt;                   // Files/Run
    rooms.gameSpeed = Physics_GameSpeed;                          // Files/Physics
    Room_SetServices(&rooms);
}

void Wire_RoomDrawServices()
{
    RoomDrawServices drawing = {};
    drawing.particleMaxDrawDepth = ParticleSystem_MaxDrawDepth;             // Files/Particle
    drawing.particleNextDrawDepthBelow = ParticleSystem_NextDrawDepthBelow; // Files/Particle
    drawing.particleDrawAtDepth = ParticleSystem_DrawAtDepth;               // Files/Particle
    // The drawing obtains an effect through this function, while the layer table below gets
    // RValue_IsEffect for the test. Both have to recognise the same kind of value.
    drawing.effectStruct = RValue_GetEffect;                                // Files/Shader
    RoomDraw_SetServices(&drawing);
}

void Wire_LayerServices()
{
    LayerServices layers = {};
    layers.currentRoom = Room_CurrentLayers;                        // Files/Room
    layers.currentRoomIndex = Room_CurrentIndex;                    // Files/Room
    layers.roomAt = Room_LayersAt;                                  // Files/Room
    layers.destroyInstance = InstanceCommands_DestroyById;          // Files/Run
    // Creating and destroying a sequence instance is kept apart from its create and destroy
    // events, giving four hooks. A caller that needs the event has to call it as well as the
    // matching instance hook.
    layers.createSequenceInstance = SequenceLayer_CreateInstance;   // Files/TimeLine
    layers.sequenceCreateEvent = SequenceLayer_CreateEvent;         // Files/TimeLine
    layers.destroySequenceInstance = SequenceLayer_DestroyInstance; // Files/TimeLine
    layers.sequenceDestroyEvent = SequenceLayer_DestroyEvent;       // Files/TimeLine
    layers.isEffect = RValue_IsEffect;                              // Files/Shader
    layers.createScriptInstance = RoomDraw_NewScriptInstance;       // Files/Room
    layers.spriteFrameKeys = SequenceLayer_SpriteFrameKeys;         // Files/TimeLine
    RoomLayers_SetServices(&layers);
}

void Wire_EventRoomServices()
{
    EventRoomServices events = {};
    // Stores the query and not its answer, so the event code sees the room that is current when it
    // asks, even after a room change.
    events.roomIsPersistent = Room_CurrentIsPersistent; // Files/Room
    Event_SetRoomServices(&events);
}
