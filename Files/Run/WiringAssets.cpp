// The services of the asset tables and their loading, of the layer and path
// drawing, of the collisions and the object iteration, of the event dispatch's
// timelines and sequences, of the instance commands, and of the audio engine
// and its voices. Files/Run sits below the graphics, sprites, rooms, paths,
// fonts, backgrounds and audio in the layout; this file names their
// functions for them.
#include "Files/Animation/Skeleton.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Run/Wiring.h"

#include "Files/Animation/SkeletonDrawServices.h"
#include "Files/Animation/SkeletonServices.h"
#include "Files/Background/Background.h"
#include "Files/Debug/Debugger.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Path/Path.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/LayerDrawSequence.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioQueue.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/VectorSprite.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceHooks.h"
#include "Files/TimeLine/SequenceLookup.h"
#include "Files/TimeLine/SequenceSprite.h"
#include "Files/TimeLine/TimeLine.h"

// Hands the asset, drawing, collision, timeline and audio code the functions it calls in other
// folders. The usual shape is a zeroed local table, one assignment per member and a setter given
// the table's address, which is good only until the function returns. The audio tables are filled
// by several functions, so the Members functions start from a copy of the table in place, change
// their own entries and set it again. The two audio Services functions therefore lay down a fresh
// base table first and call the Members functions after it.
void Wire_LayerDrawServices()
{
    // The empty braces zero every member that has no initialiser of its own, so a member added to
    // the struct but not named below is null instead of garbage.
    LayerDrawServices layer = {};
    layer.drawParticleSystem = ParticleSystem_DrawByIndex;                       // Files/Particle
    layer.drawSequenceElement = SequenceElement_Draw;                            // Files/Room
    layer.skeletonFirstAnimationFrames = SkeletonAnimation_FirstAnimationFrames; // Files/Animation
    // Wire_SequenceEvalServices fills a member of the same name with SequenceHooks_WrapHead, a
    // different function. A change to how the head wraps has to look at both.
    layer.wrapHeadPosition = Sequence_WrapHead;                                  // Files/Room
    layer.spriteFramesKeyAt = Sequence_SpriteFramesKeyAt;                        // Files/Room
    // The evaluation's collectSpriteMessages gets this same function, so its signature must fit
    // the member types of both tables.
    layer.collectMessageEvents = SequenceHooks_CollectSpriteMessages;            // Files/TimeLine
    layer.drawColour = Draw_GetColourRGB;                                        // Files/Graphics
    layer.drawAlpha = Draw_GetAlpha;                                             // Files/Graphics
    LayerDraw_SetServices(&layer);
}

// One table covers a skeleton's box and its tests against another skeleton, a mask, a point, a
// rectangle, an ellipse and a line. A further kind of test needs a member in the struct, a line
// here and a call in the collision code.
void Wire_CollisionSkeletonServices()
{
    CollisionSkeletonServices skeleton = {};
    skeleton.boundingBox = Skeleton_CollisionBox;            // Files/Animation
    skeleton.collideSkeletons = Skeleton_CollideInstances;   // Files/Animation
    skeleton.collideMask = Skeleton_CollideMask;             // Files/Animation
    skeleton.containsPoint = Skeleton_ContainsPoint;         // Files/Animation
    skeleton.intersectsRect = Skeleton_IntersectsRect;       // Files/Animation
    skeleton.intersectsEllipse = Skeleton_IntersectsEllipse; // Files/Animation
    skeleton.intersectsLine = Skeleton_IntersectsLine;       // Files/Animation
    Collision_SetSkeletonServices(&skeleton);
}

void Wire_PathServices()
{
    PathServices path = {};
    // Paths take Draw_GetColour where the layers take Draw_GetColourRGB. They are separate
    // functions, so neither can stand in for the other without checking what the caller does with
    // the result.
    path.drawColour = Draw_GetColour; // Files/Graphics
    Path_SetServices(&path);
}

void Wire_EventSequenceServices()
{
    EventSequenceServices sequences = {};
    sequences.performRoomSequenceEvents = SequenceHooks_RoomEvents; // Files/TimeLine
    Event_SetSequenceServices(&sequences);
}

void Wire_SequenceEvalServices()
{
    SequenceEvalServices evaluation = {};
    evaluation.wrapHeadPosition = SequenceHooks_WrapHead;                   // Files/TimeLine
    evaluation.collectSpriteMessages = SequenceHooks_CollectSpriteMessages; // Files/TimeLine
    // The rate is handed over as a function, not as a number read here, so evaluation gets the
    // answer that holds when it asks and not the one from the time of wiring.
    evaluation.frameRate = SequenceHooks_FrameRate;                         // Files/TimeLine
    evaluation.evaluateInstanceTrack = SequenceHooks_EvaluateInstanceTrack; // Files/TimeLine
    evaluation.evaluateAudioTrack = SequenceHooks_EvaluateAudioTrack;       // Files/TimeLine
    SequenceEval_SetServices(&evaluation);
}

void Wire_EventTimelineServices()
{
    EventTimelineServices timelines = {};
    timelines.getMoment = TimeLine_GetMoment; // Files/TimeLine
    Event_SetTimelineServices(&timelines);
}

// The object iteration gets functions that fetch the list heads, not the heads themselves. A head
// stored at wiring time would go stale as soon as the current room or its first instance changed.
void Wire_ObjectRoomServices()
{
    ObjectRoomServices rooms = {};
    rooms.roomExists = Room_CurrentExists;               // Files/Room
    rooms.activeHead = Room_CurrentActiveHead;           // Files/Room
    rooms.deactivatedHead = Room_CurrentDeactivatedHead; // Files/Room
    Object_SetRoomServices(&rooms);
}

void Wire_InstanceCommandServices()
{
    InstanceCommandServices commands = {};
    commands.collidePoint = Collision_PointPrecise;               // Files/Object
    // Instance commands ask the debugger through this pointer at the moment they need to know, so
    // a restart that becomes pending after the wiring is still seen.
    commands.debuggerRestartInProgress = Debugger_RestartPending; // Files/Debug
    InstanceCommands_SetServices(&commands);
}

void Wire_GameDataTableServices()
{
    GameDataTableServices tables = {};
    tables.resetSprites = Sprite_Init;                  // Files/Sprite
    tables.resetBackgrounds = Background_Clear;         // Files/Background
    // Path_FreeAll also fills releasePaths below, so a change to it affects both the reset and the
    // release. Timelines differ: they have TimeLine_Init for the reset and TimeLine_FreeAll for
    // the release.
    tables.resetPaths = Path_FreeAll;                   // Files/Path
    tables.resetFonts = Font_Reset;                     // Files/Font
    tables.resetTimelines = TimeLine_Init;              // Files/TimeLine
    tables.resetObjects = Object_ResetTable;            // Files/Object
    tables.resetRooms = Room_InitGlobals;               // Files/Room
    tables.startCamerasAndLayers = Camera_StartForLoad; // Files/Graphics
    tables.releasePaths = Path_FreeAll;                 // Files/Path
    tables.releaseTimelines = TimeLine_FreeAll;         // Files/TimeLine
    GameData_SetTableServices(&tables);
}

// These lines only store pointers. The order in which the steps run is decided by the game data
// code that calls through the table, so moving a line here does not move a step.
void Wire_GamePrepareServices()
{
    GamePrepareServices prepare = {};
    prepare.audioInit = Audio_Init;                                 // Files/Sound
    prepare.extensionPrepare = Extension_Prepare;                   // Files/Extension
    prepare.timelinePrepare = TimeLine_PrepareAll;                  // Files/TimeLine
    prepare.objectPrepare = Object_Prepare;                         // Files/Object
    prepare.roomPrepare = Room_Prepare;                             // Files/Room
    prepare.sequencesPrepare = Sequence_PrepareEvents;              // Files/TimeLine
    prepare.audioGroupsPrepare = Audio_PrepareSounds;               // Files/Sound
    prepare.renderStatePush = RenderState_Push;                     // Files/Graphics
    prepare.applyTextureFiltering = Graphics_ApplyTextureFiltering; // Files/Graphics
    GameData_SetPrepareServices(&prepare);
}

void Wire_GameDataTextureServices()
{
    GameDataTextureServices textures = {};
    textures.createTexture = Texture_CreateForPage;  // Files/Graphics
    textures.setTextureValue = Texture_SetPageValue; // Files/Graphics
    GameData_SetTextureServices(&textures);
}

void Wire_EmbeddedImageHooks()
{
    // The hook is a single global pointer with no table or setter. Assigning it drops whatever
    // function it held before, so a second listener would have to be called from this one.
    g_pEmbeddedImagesLoadedHook = ParticleShapes_FindEmbeddedImages; // Files/Particle
}

void Wire_AudioVoiceMembers()
{
    // This starts from a copy of the table in place, not from empty braces. With empty braces, the
    // call below would hand over null for the Ogg, group and hardware members that other functions
    // have filled.
    AudioEngineServices engine = Audio_EngineServices();
    engine.listenerCreate = AudioListener_Create;             // Files/Sound
    engine.listenerApply = AudioListener_Apply;               // Files/Sound
    engine.voiceSoundId = AudioVoice_SoundIdOf;               // Files/Sound
    engine.voicesTick = AudioVoice_TickAll;                   // Files/Sound
    engine.emittersTick = AudioEmitter_TickAll;               // Files/Sound
    engine.stopAllNow = AudioVoice_StopAllNow;                // Files/Sound
    engine.voicesFree = AudioVoice_FreeAll;                   // Files/Sound
    engine.emittersClearVoices = AudioEmitter_ClearAllVoices; // Files/Sound
    // The assignments above changed only the local copy. They reach the audio engine through this
    // call.
    Audio_SetEngineServices(&engine);
}

// Ogg playback has entries in both audio tables, seven in the engine's and seven in the voices',
// so this function updates the two in turn. A fixture that calls it alone gets those fourteen and
// keeps the rest of each table.
void Wire_AudioOggMembers()
{
    AudioEngineServices engine = Audio_EngineServices();
    engine.oggSetup = AudioOgg_Setup;                               // Files/Sound
    engine.oggTick = AudioOgg_Tick;                                 // Files/Sound
    engine.oggServesFromMainThread = AudioOgg_ServesFromMainThread; // Files/Sound
    engine.oggShutdown = AudioOgg_Shutdown;                         // Files/Sound
    engine.oggSuspend = AudioOgg_Suspend;                           // Files/Sound
    engine.oggResume = AudioOgg_Resume;                             // Files/Sound
    engine.decompressOgg = AudioOgg_Decompress;                     // Files/Sound
    Audio_SetEngineServices(&engine);
    // The voices' table is read and set separately from the engine's, again as a copy so that
    // queueReportShutdown and groupIsLoaded survive.
    AudioVoiceServices voices = AudioVoice_Services();
    voices.oggPlaySound = AudioOgg_PlaySound;             // Files/Sound
    voices.oggStopSound = AudioOgg_StopSound;             // Files/Sound
    voices.oggPauseSound = AudioOgg_PauseSound;           // Files/Sound
    voices.oggResumeSound = AudioOgg_ResumeSound;         // Files/Sound
    voices.oggSetPosition = AudioOgg_SetPosition;         // Files/Sound
    voices.oggProbeStream = AudioOgg_ProbeStream;         // Files/Sound
    voices.oggChannelPosition = AudioOgg_ChannelPosition; // Files/Sound
    AudioVoice_SetServices(&voices);
}

// Sound groups fill six engine members and one voice member. The voices need only the question
// whether a group is loaded; creating, counting, ticking and freeing groups stay with the engine's
// table.
void Wire_AudioGroupMembers()
{
    AudioEngineServices engine = Audio_EngineServices();
    engine.groupsCreate = AudioGroup_CreateNamed;             // Files/Sound
    engine.groupCount = AudioGroup_Count;                     // Files/Sound
    engine.groupsCollectSounds = AudioGroup_CollectSounds;    // Files/Sound
    engine.groupAdvanceProgress = AudioGroup_AdvanceProgress; // Files/Sound
    engine.groupsTick = AudioGroup_Tick;                      // Files/Sound
    engine.groupsShutdown = AudioGroup_FreeAll;               // Files/Sound
    Audio_SetEngineServices(&engine);
    AudioVoiceServices voices = AudioVoice_Services();
    voices.groupIsLoaded = AudioGroup_IsLoaded; // Files/Sound
    AudioVoice_SetServices(&voices);
}

// Fills the voices' table from nothing: one member here, seven from the Ogg function and one from
// the group function, nine in all. Those two functions also set their thirteen members of the
// engine's table, but leave its other ten alone.
void Wire_AudioVoiceServices()
{
    AudioVoiceServices voices = {};
    voices.queueReportShutdown = AudioQueue_ReportShutdown; // Files/Sound
    // The base table has to be set before the two calls below. Set after them, it would put null
    // over the Ogg and group members they had just filled.
    AudioVoice_SetServices(&voices);
    Wire_AudioOggMembers();
    Wire_AudioGroupMembers();
}

// Fills the engine's table from nothing: two hardware members here, then eight for voices and
// emitters, seven for Ogg and six for groups, 23 in all. It can run before or after
// Wire_AudioVoiceServices with the same result, because each rebuilds its own table and only sets
// the same Ogg and group pointers again in the other's.
void Wire_AudioEngineServices()
{
    AudioEngineServices engine = {};
    engine.soundHardwareStart = SoundHardware_Start;          // Files/Sound
    engine.wavToMixerBuffer = SoundHardware_WavToMixerBuffer; // Files/Sound
    // As with the voices, this comes first because the three calls below copy the table it sets
    // and add to it.
    Audio_SetEngineServices(&engine);
    Wire_AudioVoiceMembers();
    Wire_AudioOggMembers();
    Wire_AudioGroupMembers();
}

// Gives the collision code two ways into the sprite code: the bounds of a vector sprite and the
// building of bitmaps from frames. Both are function pointers, so the work is done when collision
// asks for it.
void Wire_SpriteCollisionServices()
{
    SpriteCollisionServices collision = {};
    collision.vectorBounds = VectorSprite_Bounds;                     // Files/Sprite
    collision.buildBitmapsFromFrames = Sprite_BuildBitmapsFromFrames; // Files/Sprite
    SpriteCollision_SetServices(&collision);
}

// Gathers what a sprite needs for its vector, skeleton, sequence and nine-slice forms. The load
// and free entries of one form belong together: if one is replaced, the other must still be able
// to release what it made.
void Wire_SpriteServices()
{
    SpriteServices sprites = {};
    sprites.loadVectorData = VectorSprite_LoadData;                   // Files/Sprite
    sprites.freeVectorData = VectorSprite_Free;                       // Files/Sprite
    sprites.drawVector = VectorSprite_Draw;                           // Files/Sprite
    sprites.loadSkeleton = Skeleton_LoadSpriteBody;                   // Files/Animation
    sprites.freeSkeleton = Skeleton_FreeResource;                     // Files/Animation
    sprites.drawSkeleton = Skeleton_DrawSprite;                       // Files/Animation
    sprites.loadSkeletonFile = Skeleton_LoadResourceFile;             // Files/Animation
    sprites.skeletonFrameValue = SkeletonAnimation_FrameValue;        // Files/Animation
    sprites.setCurrentSkeletonInstance = Skeleton_SetCurrentInstance; // Files/Animation
    sprites.loadSequence = Sequence_LoadForSprite;                    // Files/TimeLine
    sprites.freeSequence = Sequence_FreeForSprite;                    // Files/TimeLine
    sprites.drawNineSlice = NineSlice_DrawSprite;                     // Files/Sprite
    sprites.profilerIsOn = Profiler_Active;                           // Files/Debug
    // Sprites push by Profiler_PushNamed and the code records by Profiler_PushCode, yet both leave
    // through Profiler_Pop. A change to Profiler_Pop must suit either kind of push.
    sprites.profilerPush = Profiler_PushNamed;                        // Files/Debug
    sprites.profilerPop = Profiler_Pop;                               // Files/Debug
    Sprite_SetServices(&sprites);
}
