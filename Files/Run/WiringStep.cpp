// The step's services. Files/Run sits below the graphics, assets, rooms and
// audio in the layout; this file names their functions for the step.
#include "Files/Run/Wiring.h"

#include "Files/Function/Function_OS.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Input/InputEvents.h"
#include "Files/Networking/Network.h"
#include "Files/Object/CollisionEvents.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Path/Path.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/SavedGame.h"
#include "Files/Run/Step.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/SequenceHooks.h"
#include "Files/TimeLine/TimeLine.h"

// Supplies the game step with its functions for input, movement, collisions, sequences, particles,
// drawing and sound, and supplies saved games with a way to save and load a room's state. Both
// functions fill an empty local table and pass its address to a setter. The order of the
// assignments is not the order of the step: the code that calls through the table decides that.
// Saved games are tied to the step through performPendingLoad, so both tables have to be set
// before a pending load is carried out.
void Wire_StepServices()
{
    StepServices step = {};
    step.performPendingLoad = SavedGame_PerformPendingLoad;              // Files/Run
    step.renderStateApplyAll = RenderState_ApplyAll;                     // Files/Graphics
    step.pauseEventLatch = Platform_PollPauseEvent;                      // Files/Function
    // The open and close markers bracket a timed section, so both must come from the same timing
    // code and be called in matched pairs.
    step.markerOpen = Overlay_TimingBegin;                               // Files/Graphics_API
    step.markerClose = Overlay_TimingEnd;                                // Files/Graphics_API
    step.advanceLayers = LayerDraw_AdvanceRoomLayers;                    // Files/Room
    // Sequences take part through three separate hooks: step events here, then the room's
    // sequences and the sprite messages below. They are separate so that the step can do other
    // work between them.
    step.sequenceEvents = SequenceHooks_StepEvents;                      // Files/TimeLine
    step.networkUpdate = Network_Update;                                 // Files/Networking
    step.keyboardEvents = HandleKeyboardEvents;                          // Files/Input
    step.mouseEvents = HandleMouse;                                      // Files/Input
    step.effectsStep = EffectsManager_StepCurrentRoom;                   // Files/Shader
    step.sequencesStep = SequenceHooks_StepRoom;                         // Files/TimeLine
    step.deliverBroadcasts = SequenceHooks_DeliverSpriteMessages;        // Files/TimeLine
    step.physicsWorldStep = Physics_StepRoom;                            // Files/Physics
    step.advancePath = Path_AdvanceInstance;                             // Files/Path
    step.collisionEvents = HandleCollision;                              // Files/Object
    // Updating particles and applying their depth changes are two hooks, so a depth change can
    // wait until the update has finished walking the systems.
    step.particlesUpdate = ParticleSystem_UpdateAll;                     // Files/Particle
    step.particlesApplyDepthChanges = ParticleSystems_ApplyDepthChanges; // Files/Particle
    step.drawRoom = DrawRoom;                                            // Files/Room
    step.scrollViews = RoomViews_ScrollBackgrounds;                      // Files/Room
    // This is a different entry from the frame table's audioTick, which is Audio_Tick. Replacing
    // one leaves the other in place.
    step.audioPhaseService = Audio_PollStreams;                          // Files/Sound
    step.roomSize = RoomStep_Size;                                       // Files/Room
    step.roomSpeed = RoomStep_Speed;                                     // Files/Room
    step.roomViewsEnabled = RoomViews_Enabled;                           // Files/Room
    step.viewArea = RoomViews_ViewArea;                                  // Files/Room
    step.applyActivationChanges = RoomStep_ApplyActivationChanges;       // Files/Room
    step.deleteMarkedInstances = RoomStep_DeleteMarkedInstances;         // Files/Room
    // The count and the time lookup read the same timeline, so a moment index is only meaningful
    // to the second if it lies within the first.
    step.timelineMomentCount = TimeLine_MomentCountOf;                   // Files/TimeLine
    step.timelineMomentTime = TimeLine_MomentTimeOf;                     // Files/TimeLine
    step.spritePlaybackSpeed = Sprite_PlaybackSpeed;                     // Files/Sprite
    Step_SetServices(&step);
}

void Wire_SavedGameServices()
{
    SavedGameRoomState rooms = {};
    // SaveState is a member function, so the lambda turns it into a free function that takes the
    // room as its first argument, and passes its result on unchanged. It uses the room without a
    // null check, so the caller has to pass a real one. Having no capture, it converts to a plain
    // function pointer.
    rooms.save = [](CRoomRecord* room, IBuffer* buffer) { return room->SaveState(buffer); }; // Files/Room
    // Works like the save wrapper and also forwards registerInstances untouched, so the caller
    // alone decides about registration. The buffer has to hold what SaveState wrote, which means
    // the two formats must change together.
    rooms.load = [](CRoomRecord* room, IBuffer* buffer, bool registerInstances)
    { return room->LoadState(buffer, registerInstances); }; // Files/Room
    SavedGame_SetRoomState(&rooms);
}
