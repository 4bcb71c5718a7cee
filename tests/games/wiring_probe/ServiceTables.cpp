// Every services table of the engine with its members, and the walk that
// reports each member still null. The static_assert beside each list fails
// the build when a table gains a member the list does not name.
#include "games/wiring_probe/ServiceTables.h"

#include "Files/Background/Background.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInGame.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_GraphicsTexture.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceInternal.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/IO/IO_Input.h"
#include "Files/Input/InputEvents.h"
#include "Files/Networking/Network.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Path/Path.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/Event.h"
#include "Files/Run/Frame.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/SavedGame.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Support/DsValue.h"
#include "Files/TimeLine/SequenceEvaluate.h"

#include <cstddef>
#include <cstring>

namespace
{

// One row of a member list: the text to report for a member and the byte offset at which its
// pointer is read. Keeping an offset instead of a typed member pointer lets one loop read tables
// of unrelated types. The bytes at the offset are read as one pointer, so a row must name a
// pointer-sized member.
struct ServiceMember
{
    // The member as it is written in the row, so a nested one keeps its path: "sounds.find" is
    // reported as AssetLookupServices.sounds.find.
    const char* name;
    // Counted in bytes from the start of the table and worked out by the compiler, so it stays
    // right when the struct's members are reordered.
    size_t offset;
};

// One entry of the walk, tying a live table to the list that describes it. It owns nothing: the
// name is a string literal, the list is a constant of this file, and the table stays with the
// accessor that supplied it.
struct ServiceTable
{
    // Handed to the visitor as the first half of "table.member". It is typed by hand in the walk,
    // so renaming a struct means changing its string there too.
    const char* name;
    const void* table; // null: the table itself is not set
    // The first row of the list. Its offsets make sense only for the struct the list was built
    // from, and the untyped pointer above no longer says which struct that is.
    const ServiceMember* members;
    // The number of rows, which Walked takes from the array's length. The size check beside each
    // list makes it equal the table's size counted in pointers.
    size_t count;
};

// Builds one row from the struct's own declaration: the member's text becomes the string and
// offsetof gives its place. ZK_MEMBER(DsLockHooks, lock) becomes {"lock", offsetof(DsLockHooks,
// lock)}. Renaming or removing a member stops the build at its row, so a stale name cannot stay
// behind.
#define ZK_MEMBER(Table, member)                                                                                       \
    {                                                                                                                  \
#member, offsetof(Table, member)                                                                               \
    }
// Compares the struct's size with the list's length in pointers. With 8-byte pointers a table of
// three is 24 bytes and three rows give 3 * 8 = 24; a fourth member makes it 32 and the build
// stops. The check counts rows and does not compare names, so each member must be listed exactly
// once. It also relies on tables made up purely of pointer-sized members, since a smaller member
// or padding would upset the sum.
#define ZK_TABLE_SIZE(Table, list)                                                                                     \
    static_assert(sizeof(Table) == sizeof(list) / sizeof(list[0]) * sizeof(void*),                                     \
                  #Table " has a member that " #list " does not name")

// The members sit in four nested groups, so the rows carry dotted paths; offsetof accepts such a
// path and gives the distance from the start of the outer struct.
const ServiceMember kAssetLookupServices[] = {
    ZK_MEMBER(AssetLookupServices, sounds.find),     ZK_MEMBER(AssetLookupServices, sounds.name),
    ZK_MEMBER(AssetLookupServices, timelines.find),  ZK_MEMBER(AssetLookupServices, timelines.name),
    ZK_MEMBER(AssetLookupServices, sequences.find),  ZK_MEMBER(AssetLookupServices, sequences.name),
    ZK_MEMBER(AssetLookupServices, animCurves.find), ZK_MEMBER(AssetLookupServices, animCurves.name),
};
// Four groups of two make eight rows, 64 bytes with 8-byte pointers. A fifth group of the same
// shape would need two more rows.
ZK_TABLE_SIZE(AssetLookupServices, kAssetLookupServices);

// The rows may stand in any order, because each has its own offset. Their order decides only the
// order in which null members are reported.
const ServiceMember kAudioEngineServices[] = {
    ZK_MEMBER(AudioEngineServices, soundHardwareStart),
    ZK_MEMBER(AudioEngineServices, listenerCreate),
    ZK_MEMBER(AudioEngineServices, listenerApply),
    ZK_MEMBER(AudioEngineServices, oggSetup),
    ZK_MEMBER(AudioEngineServices, oggTick),
    ZK_MEMBER(AudioEngineServices, oggServesFromMainThread),
    ZK_MEMBER(AudioEngineServices, oggShutdown),
    ZK_MEMBER(AudioEngineServices, oggSuspend),
    ZK_MEMBER(AudioEngineServices, oggResume),
    ZK_MEMBER(AudioEngineServices, decompressOgg),
    ZK_MEMBER(AudioEngineServices, wavToMixerBuffer),
    ZK_MEMBER(AudioEngineServices, groupsCreate),
    ZK_MEMBER(AudioEngineServices, groupCount),
    ZK_MEMBER(AudioEngineServices, groupsCollectSounds),
    ZK_MEMBER(AudioEngineServices, groupAdvanceProgress),
    ZK_MEMBER(AudioEngineServices, groupsTick),
    ZK_MEMBER(AudioEngineServices, groupsShutdown),
    ZK_MEMBER(AudioEngineServices, voiceSoundId),
    ZK_MEMBER(AudioEngineServices, voicesTick),
    ZK_MEMBER(AudioEngineServices, emittersTick),
    ZK_MEMBER(AudioEngineServices, stopAllNow),
    ZK_MEMBER(AudioEngineServices, voicesFree),
    ZK_MEMBER(AudioEngineServices, emittersClearVoices),
};
// Twenty-three rows, so the struct must measure 23 * 8 = 184 bytes where a pointer takes 8.
ZK_TABLE_SIZE(AudioEngineServices, kAudioEngineServices);

// Both this table and AudioEngineServices have members starting with "ogg", but the pointers are
// separate: a null oggStopSound is reported under AudioVoiceServices.
const ServiceMember kAudioVoiceServices[] = {
    ZK_MEMBER(AudioVoiceServices, oggPlaySound),        ZK_MEMBER(AudioVoiceServices, oggStopSound),
    ZK_MEMBER(AudioVoiceServices, oggPauseSound),       ZK_MEMBER(AudioVoiceServices, oggResumeSound),
    ZK_MEMBER(AudioVoiceServices, oggSetPosition),      ZK_MEMBER(AudioVoiceServices, oggProbeStream),
    ZK_MEMBER(AudioVoiceServices, oggChannelPosition),  ZK_MEMBER(AudioVoiceServices, groupIsLoaded),
    ZK_MEMBER(AudioVoiceServices, queueReportShutdown),
};
// Nine rows on five lines, the last line holding one. The check counts rows, so the layout of the
// lines does not matter.
ZK_TABLE_SIZE(AudioVoiceServices, kAudioVoiceServices);

// GameDataTextureServices has a createTexture as well. They are two pointers, and setting one does
// not fill the other.
const ServiceMember kBackgroundBitmapServices[] = {
    ZK_MEMBER(BackgroundBitmapServices, createTexture),
    ZK_MEMBER(BackgroundBitmapServices, width),
    ZK_MEMBER(BackgroundBitmapServices, height),
    ZK_MEMBER(BackgroundBitmapServices, destroy),
};
// Four rows for 32 bytes with 8-byte pointers; on a 32-bit build both sides of the comparison
// halve to 16, so the check holds there too.
ZK_TABLE_SIZE(BackgroundBitmapServices, kBackgroundBitmapServices);

// The profiler rows here are named differently from those of CodeServices, which has profilerIsOn
// where this table has profilerEnabled. Copying rows between the two lists would not compile.
const ServiceMember kCallServices[] = {
    ZK_MEMBER(CallServices, profilerEnabled), ZK_MEMBER(CallServices, profilerEnter),
    ZK_MEMBER(CallServices, profilerLeave),   ZK_MEMBER(CallServices, makeStateCurrent),
    ZK_MEMBER(CallServices, makeMethod),      ZK_MEMBER(CallServices, pushCallFrame),
    ZK_MEMBER(CallServices, setLocalsShared), ZK_MEMBER(CallServices, setSelf),
    ZK_MEMBER(CallServices, localSlotCount),  ZK_MEMBER(CallServices, ignoreBadReferences),
    ZK_MEMBER(CallServices, extensionCall),
};
// Eleven rows, 11 * 8 = 88 bytes with 8-byte pointers. Removing a member from the struct already
// fails at its row, before the sum matters.
ZK_TABLE_SIZE(CallServices, kCallServices);

// FunctionCallServices also has an execute, so the table name in the report is what tells the two
// apart.
const ServiceMember kCodeServices[] = {
    ZK_MEMBER(CodeServices, newBuffer),      ZK_MEMBER(CodeServices, deleteBuffer),
    ZK_MEMBER(CodeServices, bufferLength),   ZK_MEMBER(CodeServices, bufferData),
    ZK_MEMBER(CodeServices, execute),        ZK_MEMBER(CodeServices, getArguments),
    ZK_MEMBER(CodeServices, setArguments),   ZK_MEMBER(CodeServices, debugSourceText),
    ZK_MEMBER(CodeServices, debugLineTable), ZK_MEMBER(CodeServices, profilerIsOn),
    ZK_MEMBER(CodeServices, profilerPush),   ZK_MEMBER(CodeServices, profilerPop),
};
// Twelve rows in six lines of two, which stand for 96 bytes with 8-byte pointers.
ZK_TABLE_SIZE(CodeServices, kCodeServices);

// The table comes from Collision_SkeletonServices(); the skeleton members of the sprite and
// instance tables are separate pointers with lists of their own.
const ServiceMember kCollisionSkeletonServices[] = {
    ZK_MEMBER(CollisionSkeletonServices, boundingBox),    ZK_MEMBER(CollisionSkeletonServices, collideSkeletons),
    ZK_MEMBER(CollisionSkeletonServices, collideMask),    ZK_MEMBER(CollisionSkeletonServices, containsPoint),
    ZK_MEMBER(CollisionSkeletonServices, intersectsRect), ZK_MEMBER(CollisionSkeletonServices, intersectsEllipse),
    ZK_MEMBER(CollisionSkeletonServices, intersectsLine),
};
// Seven rows, 56 bytes with 8-byte pointers. If the table gained an eighth member, 64 would be
// compared with 56 and the build would stop.
ZK_TABLE_SIZE(CollisionSkeletonServices, kCollisionSkeletonServices);

// A null member here is reported even if the overlay is never shown, because the walk looks at the
// pointers and not at whether anything uses them.
const ServiceMember kDebugOverlayServices[] = {
    ZK_MEMBER(DebugOverlayServices, remoteDebuggerActive), ZK_MEMBER(DebugOverlayServices, clickSpaceSize),
    ZK_MEMBER(DebugOverlayServices, clearRoomDrawTime),    ZK_MEMBER(DebugOverlayServices, objectsMarked),
    ZK_MEMBER(DebugOverlayServices, gameVersion),          ZK_MEMBER(DebugOverlayServices, drawAudioPanel),
    ZK_MEMBER(DebugOverlayServices, drawSyncGroupPanel),
};
// Seven rows, as in the list above; equal lengths mean that this check alone would not notice if
// the two lists were swapped, but offsetof ties each row to its struct.
ZK_TABLE_SIZE(DebugOverlayServices, kDebugOverlayServices);

// TexturedQuadServices has a cornerIdsEnabled too; each table needs its own pointer set.
const ServiceMember kDrawColourServices[] = {
    ZK_MEMBER(DrawColourServices, cornerIdsEnabled),
};
// One row, so the struct must be exactly one pointer in size. An empty struct would not pass
// either, as its size in C++ is 1 and not 0.
ZK_TABLE_SIZE(DrawColourServices, kDrawColourServices);

// The accessor of this table returns a pointer that may be null. In that case both rows are
// reported although there is no table to read.
const ServiceMember kDsLockHooks[] = {
    ZK_MEMBER(DsLockHooks, lock),
    ZK_MEMBER(DsLockHooks, unlock),
};
// Two rows, 16 bytes with 8-byte pointers. The check works on the type, so it holds whether or not
// a table has been set.
ZK_TABLE_SIZE(DsLockHooks, kDsLockHooks);

// The three Event tables are separate structs with one member each, so each has its own list, its
// own check and its own line in the walk.
const ServiceMember kEventRoomServices[] = {
    ZK_MEMBER(EventRoomServices, roomIsPersistent),
};
// A second member would make the struct 16 bytes against 1 * 8, and the build would stop until it
// has a row.
ZK_TABLE_SIZE(EventRoomServices, kEventRoomServices);

// The walk gets this table from Event_SequenceServices(); StepServices has a sequenceEvents member
// of its own, which is reported separately.
const ServiceMember kEventSequenceServices[] = {
    ZK_MEMBER(EventSequenceServices, performRoomSequenceEvents),
};
// One row again. The message of a failing check names both the struct and the list, which shows
// which of the three to extend.
ZK_TABLE_SIZE(EventSequenceServices, kEventSequenceServices);

// The walk reads the getMoment pointer and does not call it, so no timeline has to exist for the
// test.
const ServiceMember kEventTimelineServices[] = {
    ZK_MEMBER(EventTimelineServices, getMoment),
};
// One pointer, one row: the sum is 8 = 1 * 8 with 8-byte pointers.
ZK_TABLE_SIZE(EventTimelineServices, kEventTimelineServices);

// The list is about the table returned by Font_RuntimeServices(); text drawing has a second table,
// TextFontServices, further down.
const ServiceMember kFontRuntimeServices[] = {
    ZK_MEMBER(FontRuntimeServices, initLibrary),
    ZK_MEMBER(FontRuntimeServices, releaseFace),
    ZK_MEMBER(FontRuntimeServices, freeCacheCells),
    ZK_MEMBER(FontRuntimeServices, touchGlyph),
};
// Four rows; a new member goes into the struct and into this list in the same change, or the file
// no longer compiles.
ZK_TABLE_SIZE(FontRuntimeServices, kFontRuntimeServices);

// profilerIsOn and profilerPop occur in four tables: this one, CodeServices, InstanceLoopServices
// and SpriteServices. Each holds its own pointer, so one of them can be null while the others are
// set.
const ServiceMember kFrameServices[] = {
    ZK_MEMBER(FrameServices, audioTick),
    ZK_MEMBER(FrameServices, profilerBeginFrame),
    ZK_MEMBER(FrameServices, profilerEndFrame),
    ZK_MEMBER(FrameServices, profilerOwnTime),
    ZK_MEMBER(FrameServices, profilerIsOn),
    ZK_MEMBER(FrameServices, profilerBeginStep),
    ZK_MEMBER(FrameServices, profilerEndStep),
    ZK_MEMBER(FrameServices, profilerPushPhase),
    ZK_MEMBER(FrameServices, profilerPop),
    ZK_MEMBER(FrameServices, debuggerTick),
    ZK_MEMBER(FrameServices, debuggerMessage),
    ZK_MEMBER(FrameServices, debuggerOnGameRestart),
    ZK_MEMBER(FrameServices, allocationTraceMarker),
    ZK_MEMBER(FrameServices, drawVirtualKeys),
    ZK_MEMBER(FrameServices, gamepadReportConnected),
};
// Fifteen rows, 15 * 8 = 120 bytes with 8-byte pointers.
ZK_TABLE_SIZE(FrameServices, kFrameServices);

// The walk takes this table from FunctionObjects_CallServices(), not from Call_Services(), which
// supplies the similarly named CallServices.
const ServiceMember kFunctionCallServices[] = {
    ZK_MEMBER(FunctionCallServices, newLocals),
    ZK_MEMBER(FunctionCallServices, execute),
    ZK_MEMBER(FunctionCallServices, firstOfTarget),
};
// Three rows, 24 bytes with 8-byte pointers. Listing execute twice in place of another member
// would still give 24, which is why every name must appear once.
ZK_TABLE_SIZE(FunctionCallServices, kFunctionCallServices);

// "Hooks" tables are walked just like "Services" tables: a null member is reported in the same way
// and counted in the same total.
const ServiceMember kFunctionLookupHooks[] = {
    ZK_MEMBER(FunctionLookupHooks, scriptFindIndex),
    ZK_MEMBER(FunctionLookupHooks, extensionFindFunction),
    ZK_MEMBER(FunctionLookupHooks, extensionGetArgCount),
};
// Three rows; the scriptFindIndex and extension members are checked one by one, so one null does
// not hide another.
ZK_TABLE_SIZE(FunctionLookupHooks, kFunctionLookupHooks);

// Logging members are listed too, since the walk makes no difference between needed and optional
// members; whoever reads the output has to judge that.
const ServiceMember kGPUTextureLogServices[] = {
    ZK_MEMBER(GPUTextureLogServices, messagesOn),
    ZK_MEMBER(GPUTextureLogServices, logUnpacked),
    ZK_MEMBER(GPUTextureLogServices, logFlushed),
};
// Three rows for three pointers, and the check is made at build time, so it costs nothing when the
// test runs.
ZK_TABLE_SIZE(GPUTextureLogServices, kGPUTextureLogServices);

// The reset and release members do not pair up one to one: seven rows start with "reset" and two
// with "release", and startCamerasAndLayers makes the tenth.
const ServiceMember kGameDataTableServices[] = {
    ZK_MEMBER(GameDataTableServices, resetSprites),   ZK_MEMBER(GameDataTableServices, resetBackgrounds),
    ZK_MEMBER(GameDataTableServices, resetPaths),     ZK_MEMBER(GameDataTableServices, resetFonts),
    ZK_MEMBER(GameDataTableServices, resetTimelines), ZK_MEMBER(GameDataTableServices, resetObjects),
    ZK_MEMBER(GameDataTableServices, resetRooms),     ZK_MEMBER(GameDataTableServices, startCamerasAndLayers),
    ZK_MEMBER(GameDataTableServices, releasePaths),   ZK_MEMBER(GameDataTableServices, releaseTimelines),
};
// Ten rows, 10 * 8 = 80 bytes with 8-byte pointers.
ZK_TABLE_SIZE(GameDataTableServices, kGameDataTableServices);

// This table and the one above come from the same header but from different accessors,
// GameData_TextureServices() and GameData_TableServices(), so their rows must not be mixed.
const ServiceMember kGameDataTextureServices[] = {
    ZK_MEMBER(GameDataTextureServices, createTexture),
    ZK_MEMBER(GameDataTextureServices, setTextureValue),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(GameDataTextureServices, kGameDataTextureServices);

// A null roomSetOrder is reported as GameHeaderServices.roomSetOrder, the struct's name coming
// from the walk and the member's from this row.
const ServiceMember kGameHeaderServices[] = {
    ZK_MEMBER(GameHeaderServices, roomSetOrder),
    ZK_MEMBER(GameHeaderServices, roomSetLastInstanceId),
    ZK_MEMBER(GameHeaderServices, roomSetLastTileId),
    ZK_MEMBER(GameHeaderServices, applicationSurfaceSetSize),
};
// Four rows, checked against the struct and not against the object that GameHeader_Services()
// returns.
ZK_TABLE_SIZE(GameHeaderServices, kGameHeaderServices);

// The accessor is GameData_PrepareServices(), although the struct is called GamePrepareServices;
// search for that name to find the live table.
const ServiceMember kGamePrepareServices[] = {
    ZK_MEMBER(GamePrepareServices, audioInit),
    ZK_MEMBER(GamePrepareServices, extensionPrepare),
    ZK_MEMBER(GamePrepareServices, timelinePrepare),
    ZK_MEMBER(GamePrepareServices, objectPrepare),
    ZK_MEMBER(GamePrepareServices, roomPrepare),
    ZK_MEMBER(GamePrepareServices, sequencesPrepare),
    ZK_MEMBER(GamePrepareServices, audioGroupsPrepare),
    ZK_MEMBER(GamePrepareServices, renderStatePush),
    ZK_MEMBER(GamePrepareServices, applyTextureFiltering),
};
// Nine rows, 9 * 8 = 72 bytes with 8-byte pointers.
ZK_TABLE_SIZE(GamePrepareServices, kGamePrepareServices);

// The accessor is GameVariables_Services(), with an "s" that the struct's name lacks.
// GlobalVariables_Services() supplies the next table.
const ServiceMember kGameVariableServices[] = {
    ZK_MEMBER(GameVariableServices, nowAsTm),
    ZK_MEMBER(GameVariableServices, mouseRoomPosition),
    ZK_MEMBER(GameVariableServices, applicationSurface),
};
// Three rows, so a fourth pointer would compare 32 with 24 and fail.
ZK_TABLE_SIZE(GameVariableServices, kGameVariableServices);

// Both rows belong to the struct GlobalVariableServices; instance variables have a longer list of
// their own further down.
const ServiceMember kGlobalVariableServices[] = {
    ZK_MEMBER(GlobalVariableServices, scriptArguments),
    ZK_MEMBER(GlobalVariableServices, performEventAll),
};
// Two rows, one pointer each.
ZK_TABLE_SIZE(GlobalVariableServices, kGlobalVariableServices);

// Here sequencePlayback is one member, while ResourceSequenceHooks splits playback into
// getPlayback and setPlayback; the three are separate pointers.
const ServiceMember kGraphicsInfoServices[] = {
    ZK_MEMBER(GraphicsInfoServices, addSkeletonMembers),
    ZK_MEMBER(GraphicsInfoServices, sequencePlayback),
    ZK_MEMBER(GraphicsInfoServices, addSequenceMembers),
    ZK_MEMBER(GraphicsInfoServices, nineSliceObject),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(GraphicsInfoServices, kGraphicsInfoServices);

// overlayBegin2D and overlayEnd2D have a row each, so a table with just one of them set is still
// reported.
const ServiceMember kIOGraphicsServices[] = {
    ZK_MEMBER(IOGraphicsServices, windowToGuiMatrix), ZK_MEMBER(IOGraphicsServices, drawArea),
    ZK_MEMBER(IOGraphicsServices, overlayBegin2D),    ZK_MEMBER(IOGraphicsServices, overlayEnd2D),
    ZK_MEMBER(IOGraphicsServices, claimVertices),
};
// Five rows on three lines, 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(IOGraphicsServices, kIOGraphicsServices);

// The rows need not be functions: the walk asks only that each member is as large as a pointer and
// that null means "not set".
const ServiceMember kInputEventServices[] = {
    ZK_MEMBER(InputEventServices, gestures),
    ZK_MEMBER(InputEventServices, windowVisible),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InputEventServices, kInputEventServices);

// debuggerStartThread and debuggerStopThread are read but not called, so the walk starts and stops
// nothing.
const ServiceMember kInputQueryServices[] = {
    ZK_MEMBER(InputQueryServices, debuggerConnected),
    ZK_MEMBER(InputQueryServices, debuggerStartThread),
    ZK_MEMBER(InputQueryServices, debuggerStopThread),
};
// Three rows, 24 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InputQueryServices, kInputQueryServices);

// The instance tables are split over several structs, and Instance_Assets() supplies this one. A
// new member has to go into the list of the struct that declares it.
const ServiceMember kInstanceAssetServices[] = {
    ZK_MEMBER(InstanceAssetServices, deleteSkeleton),
    ZK_MEMBER(InstanceAssetServices, copySkeleton),
};
// Two rows, so the struct must be two pointers in size.
ZK_TABLE_SIZE(InstanceAssetServices, kInstanceAssetServices);

// Supplied by Instance_Code(), whose struct has this one member.
const ServiceMember kInstanceCodeServices[] = {
    ZK_MEMBER(InstanceCodeServices, newMethodPrototype),
};
// One row; the list's length is computed from the array, so no count has to be updated by hand
// when a row is added.
ZK_TABLE_SIZE(InstanceCodeServices, kInstanceCodeServices);

// This table comes from InstanceCommands_Services(), unlike its neighbours, whose accessors start
// with "Instance_".
const ServiceMember kInstanceCommandServices[] = {
    ZK_MEMBER(InstanceCommandServices, collidePoint),
    ZK_MEMBER(InstanceCommandServices, debuggerRestartInProgress),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InstanceCommandServices, kInstanceCommandServices);

// InstanceGameLoopServices and InstanceLoopServices are two structs with similar names. Their
// accessors are Instance_GameLoop() and InstanceLoop_Services(), and the rows here are for the
// first.
const ServiceMember kInstanceGameLoopServices[] = {
    ZK_MEMBER(InstanceGameLoopServices, findObject),
    ZK_MEMBER(InstanceGameLoopServices, describeObject),
    ZK_MEMBER(InstanceGameLoopServices, addInstance),
    ZK_MEMBER(InstanceGameLoopServices, removeInstance),
    ZK_MEMBER(InstanceGameLoopServices, removeFromLists),
    ZK_MEMBER(InstanceGameLoopServices, removeFromSpatialIndex),
    ZK_MEMBER(InstanceGameLoopServices, markSpatialDirty),
    ZK_MEMBER(InstanceGameLoopServices, iterationCounter),
    ZK_MEMBER(InstanceGameLoopServices, computeBoundingBox),
};
// Nine rows, 72 bytes with 8-byte pointers; the table below has thirteen.
ZK_TABLE_SIZE(InstanceGameLoopServices, kInstanceGameLoopServices);

// currentRoom is also a member of LayerServices, and profilerPushPhase also one of FrameServices.
// Filling those tables leaves these rows null.
const ServiceMember kInstanceLoopServices[] = {
    ZK_MEMBER(InstanceLoopServices, spriteShape),       ZK_MEMBER(InstanceLoopServices, nineSliceBox),
    ZK_MEMBER(InstanceLoopServices, spriteName),        ZK_MEMBER(InstanceLoopServices, spatialIndexUpdate),
    ZK_MEMBER(InstanceLoopServices, currentRoom),       ZK_MEMBER(InstanceLoopServices, roomActiveList),
    ZK_MEMBER(InstanceLoopServices, moveToDepthLayer),  ZK_MEMBER(InstanceLoopServices, markCachedListsStale),
    ZK_MEMBER(InstanceLoopServices, objectUsesPhysics), ZK_MEMBER(InstanceLoopServices, debugFormatValue),
    ZK_MEMBER(InstanceLoopServices, profilerIsOn),      ZK_MEMBER(InstanceLoopServices, profilerPushPhase),
    ZK_MEMBER(InstanceLoopServices, profilerPop),
};
// Thirteen rows on seven lines, 13 * 8 = 104 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InstanceLoopServices, kInstanceLoopServices);

// Supplied by Instance_Physics(). The members that work on a body's values are in
// PhysicsBodyServices, which has its own list.
const ServiceMember kInstancePhysicsServices[] = {
    ZK_MEMBER(InstancePhysicsServices, deletePhysicsObject),
    ZK_MEMBER(InstancePhysicsServices, roomWorld),
    ZK_MEMBER(InstancePhysicsServices, pixelToMetre),
    ZK_MEMBER(InstancePhysicsServices, bindFixture),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InstancePhysicsServices, kInstancePhysicsServices);

// Supplied by Instance_Rooms(); ObjectRoomServices from Object_Rooms() is a different struct with
// three members.
const ServiceMember kInstanceRoomServices[] = {
    ZK_MEMBER(InstanceRoomServices, currentDrawDepth),
};
// One row for a struct of one pointer.
ZK_TABLE_SIZE(InstanceRoomServices, kInstanceRoomServices);

// newSkeleton is listed here, while deleteSkeleton and copySkeleton are in InstanceAssetServices,
// so a complete set needs both tables filled.
const ServiceMember kInstanceVariableServices[] = {
    ZK_MEMBER(InstanceVariableServices, describeSprite),     ZK_MEMBER(InstanceVariableServices, sequenceFramePosition),
    ZK_MEMBER(InstanceVariableServices, newSkeleton),        ZK_MEMBER(InstanceVariableServices, skeletonFrameCount),
    ZK_MEMBER(InstanceVariableServices, scaleSkeletonFrame), ZK_MEMBER(InstanceVariableServices, keepInSpatialIndex),
    ZK_MEMBER(InstanceVariableServices, findLayer),          ZK_MEMBER(InstanceVariableServices, detachFromLayer),
    ZK_MEMBER(InstanceVariableServices, attachToLayer),      ZK_MEMBER(InstanceVariableServices, deltaTime),
    ZK_MEMBER(InstanceVariableServices, displayAntiAlias),
};
// Eleven rows on six lines, 11 * 8 = 88 bytes with 8-byte pointers.
ZK_TABLE_SIZE(InstanceVariableServices, kInstanceVariableServices);

// Paired members such as saveState and restoreState are tested apart, so a half-filled pair still
// gives one reported line.
const ServiceMember kInterpreterTryServices[] = {
    ZK_MEMBER(InterpreterTryServices, currentState),   ZK_MEMBER(InterpreterTryServices, previousState),
    ZK_MEMBER(InterpreterTryServices, currentFrame),   ZK_MEMBER(InterpreterTryServices, frameMarker),
    ZK_MEMBER(InterpreterTryServices, frameTryList),   ZK_MEMBER(InterpreterTryServices, enteredFrameCount),
    ZK_MEMBER(InterpreterTryServices, popCallFrame),   ZK_MEMBER(InterpreterTryServices, resumeAt),
    ZK_MEMBER(InterpreterTryServices, stackBase),      ZK_MEMBER(InterpreterTryServices, currentSelf),
    ZK_MEMBER(InterpreterTryServices, currentOther),   ZK_MEMBER(InterpreterTryServices, setSelfOther),
    ZK_MEMBER(InterpreterTryServices, argumentCount),  ZK_MEMBER(InterpreterTryServices, argumentPointer),
    ZK_MEMBER(InterpreterTryServices, saveState),      ZK_MEMBER(InterpreterTryServices, restoreState),
    ZK_MEMBER(InterpreterTryServices, freeSavedState),
};
// Seventeen rows on nine lines, 17 * 8 = 136 bytes with 8-byte pointers. In a list this long a
// repeated row is easy to overlook, and the sum would not show it.
ZK_TABLE_SIZE(InterpreterTryServices, kInterpreterTryServices);

// Three names recur elsewhere as separate pointers: wrapHeadPosition in SequenceEvalServices,
// drawColour in PathServices and drawAlpha in TexturedQuadServices.
const ServiceMember kLayerDrawServices[] = {
    ZK_MEMBER(LayerDrawServices, drawParticleSystem),
    ZK_MEMBER(LayerDrawServices, drawSequenceElement),
    ZK_MEMBER(LayerDrawServices, skeletonFirstAnimationFrames),
    ZK_MEMBER(LayerDrawServices, wrapHeadPosition),
    ZK_MEMBER(LayerDrawServices, spriteFramesKeyAt),
    ZK_MEMBER(LayerDrawServices, collectMessageEvents),
    ZK_MEMBER(LayerDrawServices, drawColour),
    ZK_MEMBER(LayerDrawServices, drawAlpha),
};
// Eight rows, 64 bytes with 8-byte pointers.
ZK_TABLE_SIZE(LayerDrawServices, kLayerDrawServices);

// The accessor is RoomLayers_Services(), which the struct's name does not suggest;
// LayerDraw_Services() gives the table before it.
const ServiceMember kLayerServices[] = {
    ZK_MEMBER(LayerServices, currentRoom),
    ZK_MEMBER(LayerServices, currentRoomIndex),
    ZK_MEMBER(LayerServices, roomAt),
    ZK_MEMBER(LayerServices, destroyInstance),
    ZK_MEMBER(LayerServices, createSequenceInstance),
    ZK_MEMBER(LayerServices, sequenceCreateEvent),
    ZK_MEMBER(LayerServices, destroySequenceInstance),
    ZK_MEMBER(LayerServices, sequenceDestroyEvent),
    ZK_MEMBER(LayerServices, isEffect),
    ZK_MEMBER(LayerServices, createScriptInstance),
    ZK_MEMBER(LayerServices, spriteFrameKeys),
};
// Eleven rows, 88 bytes with 8-byte pointers.
ZK_TABLE_SIZE(LayerServices, kLayerServices);

// A null in this table is reported like any other, so a run without a debugger may still print
// these rows if nothing has set them.
const ServiceMember kNetworkDebuggerHooks[] = {
    ZK_MEMBER(NetworkDebuggerHooks, loggedIn), ZK_MEMBER(NetworkDebuggerHooks, disconnected),
    ZK_MEMBER(NetworkDebuggerHooks, packet),   ZK_MEMBER(NetworkDebuggerHooks, accepted),
    ZK_MEMBER(NetworkDebuggerHooks, ended),
};
// Five rows, 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(NetworkDebuggerHooks, kNetworkDebuggerHooks);

// The accessor, ObjectMembers_ModelServices(), returns a pointer to the table. While that pointer
// is null, all nine rows are reported.
const ServiceMember kObjectModelServices[] = {
    ZK_MEMBER(ObjectModelServices, newProperty),       ZK_MEMBER(ObjectModelServices, initPlainStruct),
    ZK_MEMBER(ObjectModelServices, defaultGet),        ZK_MEMBER(ObjectModelServices, defaultDelete),
    ZK_MEMBER(ObjectModelServices, defaultDefine),     ZK_MEMBER(ObjectModelServices, newStruct),
    ZK_MEMBER(ObjectModelServices, getChainMember),    ZK_MEMBER(ObjectModelServices, callFunction),
    ZK_MEMBER(ObjectModelServices, newNativeFunction),
};
// Nine rows on five lines, 72 bytes with 8-byte pointers.
ZK_TABLE_SIZE(ObjectModelServices, kObjectModelServices);

// activeHead and deactivatedHead are tested for the pointer in the table, not for what it leads
// to, so an empty room changes nothing in the result.
const ServiceMember kObjectRoomServices[] = {
    ZK_MEMBER(ObjectRoomServices, roomExists),
    ZK_MEMBER(ObjectRoomServices, activeHead),
    ZK_MEMBER(ObjectRoomServices, deactivatedHead),
};
// Three rows, 24 bytes with 8-byte pointers.
ZK_TABLE_SIZE(ObjectRoomServices, kObjectRoomServices);

// drawSetColour is this struct's own name for its member; PathServices and LayerDrawServices have
// drawColour.
const ServiceMember kOptionsServices[] = {
    ZK_MEMBER(OptionsServices, windowSetColour),
    ZK_MEMBER(OptionsServices, drawSetColour),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(OptionsServices, kOptionsServices);

// The accessor is Os_QueryServices(), and the struct holds this one pointer.
const ServiceMember kOsQueryServices[] = {
    ZK_MEMBER(OsQueryServices, glString),
};
// One row, so any second member stops the build.
ZK_TABLE_SIZE(OsQueryServices, kOsQueryServices);

const ServiceMember kPathServices[] = {
    ZK_MEMBER(PathServices, drawColour),
};
// One row for one pointer.
ZK_TABLE_SIZE(PathServices, kPathServices);

// The setters and the collision readers share one struct, so a partly filled table shows exactly
// which of its fifteen pointers are left.
const ServiceMember kPhysicsBodyServices[] = {
    ZK_MEMBER(PhysicsBodyServices, worldScale),
    ZK_MEMBER(PhysicsBodyServices, bodyValues),
    ZK_MEMBER(PhysicsBodyServices, setAngle),
    ZK_MEMBER(PhysicsBodyServices, wake),
    ZK_MEMBER(PhysicsBodyServices, setAngularVelocity),
    ZK_MEMBER(PhysicsBodyServices, setPosition),
    ZK_MEMBER(PhysicsBodyServices, setLinearVelocity),
    ZK_MEMBER(PhysicsBodyServices, setLinearDamping),
    ZK_MEMBER(PhysicsBodyServices, setAngularDamping),
    ZK_MEMBER(PhysicsBodyServices, setBullet),
    ZK_MEMBER(PhysicsBodyServices, setFixedRotation),
    ZK_MEMBER(PhysicsBodyServices, setActive),
    ZK_MEMBER(PhysicsBodyServices, collisionPointCount),
    ZK_MEMBER(PhysicsBodyServices, collisionPoint),
    ZK_MEMBER(PhysicsBodyServices, collisionNormal),
};
// Fifteen rows, 120 bytes with 8-byte pointers.
ZK_TABLE_SIZE(PhysicsBodyServices, kPhysicsBodyServices);

// analyticsEvent and analyticsEventExt are two members whose names differ only at the end; each
// needs its row, or the sum is one pointer short.
const ServiceMember kPlatformServiceHooks[] = {
    ZK_MEMBER(PlatformServiceHooks, cloudSave),         ZK_MEMBER(PlatformServiceHooks, cloudSynchronise),
    ZK_MEMBER(PlatformServiceHooks, leaveRating),       ZK_MEMBER(PlatformServiceHooks, analyticsEvent),
    ZK_MEMBER(PlatformServiceHooks, analyticsEventExt),
};
// Five rows, 5 * 8 = 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(PlatformServiceHooks, kPlatformServiceHooks);

// Here timelines is a single pointer, while in AssetLookupServices it is a group with two pointers
// inside; hence the plain name in this list.
const ServiceMember kResourceCountHooks[] = {
    ZK_MEMBER(ResourceCountHooks, timelines),        ZK_MEMBER(ResourceCountHooks, audioEmitters),
    ZK_MEMBER(ResourceCountHooks, particleSystems),  ZK_MEMBER(ResourceCountHooks, particleTypes),
    ZK_MEMBER(ResourceCountHooks, particleEmitters),
};
// Five rows. A group in place of a plain member would make the struct larger than 40 bytes and
// fail this check.
ZK_TABLE_SIZE(ResourceCountHooks, kResourceCountHooks);

// Supplied by Resource_SequenceHooks(); ResourceCountHooks, though named alike, comes from
// Misc_ResourceCountHooks().
const ServiceMember kResourceSequenceHooks[] = {
    ZK_MEMBER(ResourceSequenceHooks, getPlayback),
    ZK_MEMBER(ResourceSequenceHooks, setPlayback),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(ResourceSequenceHooks, kResourceSequenceHooks);

// RoomDrawServices and LayerDrawServices are separate tables, and each has its own member for
// drawing particles.
const ServiceMember kRoomDrawServices[] = {
    ZK_MEMBER(RoomDrawServices, particleMaxDrawDepth),
    ZK_MEMBER(RoomDrawServices, particleNextDrawDepthBelow),
    ZK_MEMBER(RoomDrawServices, particleDrawAtDepth),
    ZK_MEMBER(RoomDrawServices, effectStruct),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(RoomDrawServices, kRoomDrawServices);

// The spatial members differ in name from those of RoomTransitionServices: spatialRebuild here,
// spatialIndexRebuild there. Both must be set for a report without either.
const ServiceMember kRoomServices[] = {
    ZK_MEMBER(RoomServices, spatialAddInstance),
    ZK_MEMBER(RoomServices, spatialRebuild),
    ZK_MEMBER(RoomServices, spatialDelete),
    ZK_MEMBER(RoomServices, physicsCreateWorld),
    ZK_MEMBER(RoomServices, physicsCopyWorld),
    ZK_MEMBER(RoomServices, physicsDestroyWorld),
    ZK_MEMBER(RoomServices, physicsClearRoomFlag),
    ZK_MEMBER(RoomServices, cameraFromView),
    ZK_MEMBER(RoomServices, cameraClone),
    ZK_MEMBER(RoomServices, cameraSetFirstDynamicSlot),
    ZK_MEMBER(RoomServices, resetViewSettings),
    ZK_MEMBER(RoomServices, backgroundSize),
    ZK_MEMBER(RoomServices, addSequenceLayer),
    ZK_MEMBER(RoomServices, carriedCount),
    ZK_MEMBER(RoomServices, carriedAt),
    ZK_MEMBER(RoomServices, gameSpeed),
};
// Sixteen rows, 16 * 8 = 128 bytes with 8-byte pointers.
ZK_TABLE_SIZE(RoomServices, kRoomServices);

// debuggerWaitForConnection is also in ScriptServices as a separate pointer. The room start and
// room end members are listed singly, so one side missing is visible.
const ServiceMember kRoomTransitionServices[] = {
    ZK_MEMBER(RoomTransitionServices, effectsManagerInit),
    ZK_MEMBER(RoomTransitionServices, renderStateRestart),
    ZK_MEMBER(RoomTransitionServices, extensionRunInit),
    ZK_MEMBER(RoomTransitionServices, extensionRunFinal),
    ZK_MEMBER(RoomTransitionServices, profilerStart),
    ZK_MEMBER(RoomTransitionServices, debuggerWaitForConnection),
    ZK_MEMBER(RoomTransitionServices, allocatorMemoryReport),
    ZK_MEMBER(RoomTransitionServices, layerEffectsRoomStart),
    ZK_MEMBER(RoomTransitionServices, layerEffectsRoomEnd),
    ZK_MEMBER(RoomTransitionServices, layerEffectsClear),
    ZK_MEMBER(RoomTransitionServices, camerasRoomEnd),
    ZK_MEMBER(RoomTransitionServices, camerasRoomStart),
    ZK_MEMBER(RoomTransitionServices, particlesClearEffects),
    ZK_MEMBER(RoomTransitionServices, particlesRoomEnd),
    ZK_MEMBER(RoomTransitionServices, particlesRoomStart),
    ZK_MEMBER(RoomTransitionServices, virtualKeysClear),
    ZK_MEMBER(RoomTransitionServices, spatialIndexReset),
    ZK_MEMBER(RoomTransitionServices, spatialIndexRebuild),
    ZK_MEMBER(RoomTransitionServices, spatialIndexExists),
    ZK_MEMBER(RoomTransitionServices, spatialIndexAdd),
    ZK_MEMBER(RoomTransitionServices, applyWindowSize),
    ZK_MEMBER(RoomTransitionServices, audioStopAll),
    ZK_MEMBER(RoomTransitionServices, renderStateInit),
};
// Twenty-three rows, 184 bytes with 8-byte pointers, the same sum as for AudioEngineServices.
ZK_TABLE_SIZE(RoomTransitionServices, kRoomTransitionServices);

// The first fifteen rows are ordinary members. The rest are elements of the array member
// "release", written out by hand: the offset of the array plus the element's index times the size
// of a pointer. An index of 2, for example, lies 2 * 8 = 16 bytes after the array's start with
// 8-byte pointers. The index constants give the place, so the rows may be in any order, and the
// constant's name in the text shows which element is null.
const ServiceMember kRunnerServices[] = {
    ZK_MEMBER(RunnerServices, initExtensions),
    ZK_MEMBER(RunnerServices, initViewPorts),
    ZK_MEMBER(RunnerServices, initParticles),
    ZK_MEMBER(RunnerServices, initPaths),
    ZK_MEMBER(RunnerServices, initHighScores),
    ZK_MEMBER(RunnerServices, registerCameraBuiltins),
    ZK_MEMBER(RunnerServices, graphicsStart),
    ZK_MEMBER(RunnerServices, createParticleTextures),
    ZK_MEMBER(RunnerServices, startRemoteDebugger),
    ZK_MEMBER(RunnerServices, clearBreakpoints),
    ZK_MEMBER(RunnerServices, skeletonErrorCount),
    ZK_MEMBER(RunnerServices, runStart),
    ZK_MEMBER(RunnerServices, runEndGame),
    ZK_MEMBER(RunnerServices, profilerWriteDump),
    ZK_MEMBER(RunnerServices, profilerShutdown),
    {"release[kReleaseGestures]", offsetof(RunnerServices, release) + kReleaseGestures * sizeof(void*)},
    {"release[kReleasePlatformBuiltins]", offsetof(RunnerServices, release) + kReleasePlatformBuiltins * sizeof(void*)},
    {"release[kReleaseSockets]", offsetof(RunnerServices, release) + kReleaseSockets * sizeof(void*)},
    {"release[kReleaseSequences]", offsetof(RunnerServices, release) + kReleaseSequences * sizeof(void*)},
    {"release[kReleaseHighScoresSave]", offsetof(RunnerServices, release) + kReleaseHighScoresSave * sizeof(void*)},
    {"release[kReleaseMotionGrids]", offsetof(RunnerServices, release) + kReleaseMotionGrids * sizeof(void*)},
    {"release[kReleasePersistentInstances]",
     offsetof(RunnerServices, release) + kReleasePersistentInstances * sizeof(void*)},
    {"release[kReleaseParticles]", offsetof(RunnerServices, release) + kReleaseParticles * sizeof(void*)},
    {"release[kReleaseSprites]", offsetof(RunnerServices, release) + kReleaseSprites * sizeof(void*)},
    {"release[kReleaseVertexFormats]", offsetof(RunnerServices, release) + kReleaseVertexFormats * sizeof(void*)},
    {"release[kReleaseGraphicsBackEnd]", offsetof(RunnerServices, release) + kReleaseGraphicsBackEnd * sizeof(void*)},
    {"release[kReleaseBackgrounds]", offsetof(RunnerServices, release) + kReleaseBackgrounds * sizeof(void*)},
    {"release[kReleaseTextures]", offsetof(RunnerServices, release) + kReleaseTextures * sizeof(void*)},
    {"release[kReleaseScripts]", offsetof(RunnerServices, release) + kReleaseScripts * sizeof(void*)},
    {"release[kReleaseFonts]", offsetof(RunnerServices, release) + kReleaseFonts * sizeof(void*)},
    {"release[kReleaseText]", offsetof(RunnerServices, release) + kReleaseText * sizeof(void*)},
    {"release[kReleaseOpenFiles]", offsetof(RunnerServices, release) + kReleaseOpenFiles * sizeof(void*)},
    {"release[kReleaseTimelines]", offsetof(RunnerServices, release) + kReleaseTimelines * sizeof(void*)},
    {"release[kReleaseRemoteDebugger]", offsetof(RunnerServices, release) + kReleaseRemoteDebugger * sizeof(void*)},
    {"release[kReleaseGraphicsLayer]", offsetof(RunnerServices, release) + kReleaseGraphicsLayer * sizeof(void*)},
    {"release[kReleaseDisplayMode]", offsetof(RunnerServices, release) + kReleaseDisplayMode * sizeof(void*)},
    {"release[kReleaseSplashImage]", offsetof(RunnerServices, release) + kReleaseSplashImage * sizeof(void*)},
    {"release[kReleaseBufferSounds]", offsetof(RunnerServices, release) + kReleaseBufferSounds * sizeof(void*)},
};
// Fifteen members and twenty-three array elements make thirty-eight rows, 38 * 8 = 304 bytes with
// 8-byte pointers. A new release index that lengthens the array therefore needs a row here as
// well.
ZK_TABLE_SIZE(RunnerServices, kRunnerServices);

// VariableTargetServices has an objectName too, a separate pointer. Members for rare cases are
// worth listing, because a null in them would otherwise show only when such a case arises.
const ServiceMember kRuntimeErrorServices[] = {
    ZK_MEMBER(RuntimeErrorServices, getCurrentEvent),      ZK_MEMBER(RuntimeErrorServices, getCurrentRoom),
    ZK_MEMBER(RuntimeErrorServices, eventTypeGetName),     ZK_MEMBER(RuntimeErrorServices, objectName),
    ZK_MEMBER(RuntimeErrorServices, roomGetName),          ZK_MEMBER(RuntimeErrorServices, timeLineGetName),
    ZK_MEMBER(RuntimeErrorServices, setRoomChangeCode),    ZK_MEMBER(RuntimeErrorServices, setExitCode),
    ZK_MEMBER(RuntimeErrorServices, getVMContext),         ZK_MEMBER(RuntimeErrorServices, stopVM),
    ZK_MEMBER(RuntimeErrorServices, callUnhandledHandler), ZK_MEMBER(RuntimeErrorServices, ioClear),
    ZK_MEMBER(RuntimeErrorServices, platformGameAborted),  ZK_MEMBER(RuntimeErrorServices, codeErrorDialogRun),
    ZK_MEMBER(RuntimeErrorServices, debuggerTakeError),
};
// Fifteen rows on eight lines, 120 bytes with 8-byte pointers.
ZK_TABLE_SIZE(RuntimeErrorServices, kRuntimeErrorServices);

// The struct is neither "Services" nor "Hooks" by name, but it has the same shape, two pointers,
// and is walked in the same way.
const ServiceMember kSavedGameRoomState[] = {
    ZK_MEMBER(SavedGameRoomState, save),
    ZK_MEMBER(SavedGameRoomState, load),
};
// Two rows, so save and load must be the struct's whole contents.
ZK_TABLE_SIZE(SavedGameRoomState, kSavedGameRoomState);

// debuggerWaitRequested and debuggerWaitForConnection are separate pointers; the second name also
// appears in RoomTransitionServices.
const ServiceMember kScriptServices[] = {
    ZK_MEMBER(ScriptServices, getPendingRoomChange),
    ZK_MEMBER(ScriptServices, debuggerWaitRequested),
    ZK_MEMBER(ScriptServices, debuggerWaitForConnection),
    ZK_MEMBER(ScriptServices, interpreterLastError),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(ScriptServices, kScriptServices);

// wrapHeadPosition is repeated in LayerDrawServices, so a null is reported once for each table
// that lacks it.
const ServiceMember kSequenceEvalServices[] = {
    ZK_MEMBER(SequenceEvalServices, wrapHeadPosition),   ZK_MEMBER(SequenceEvalServices, collectSpriteMessages),
    ZK_MEMBER(SequenceEvalServices, frameRate),          ZK_MEMBER(SequenceEvalServices, evaluateInstanceTrack),
    ZK_MEMBER(SequenceEvalServices, evaluateAudioTrack),
};
// Five rows on three lines, 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(SequenceEvalServices, kSequenceEvalServices);

// This struct is apart from SpriteServices and has its own accessor, SpriteCollision_Services().
const ServiceMember kSpriteCollisionServices[] = {
    ZK_MEMBER(SpriteCollisionServices, vectorBounds),
    ZK_MEMBER(SpriteCollisionServices, buildBitmapsFromFrames),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(SpriteCollisionServices, kSpriteCollisionServices);

// loadSkeleton and loadSkeletonFile are two members, as are drawSkeleton and drawVector; similar
// names here are not repeated rows.
const ServiceMember kSpriteServices[] = {
    ZK_MEMBER(SpriteServices, loadVectorData),     ZK_MEMBER(SpriteServices, freeVectorData),
    ZK_MEMBER(SpriteServices, drawVector),         ZK_MEMBER(SpriteServices, loadSkeleton),
    ZK_MEMBER(SpriteServices, freeSkeleton),       ZK_MEMBER(SpriteServices, drawSkeleton),
    ZK_MEMBER(SpriteServices, skeletonFrameValue), ZK_MEMBER(SpriteServices, setCurrentSkeletonInstance),
    ZK_MEMBER(SpriteServices, loadSequence),       ZK_MEMBER(SpriteServices, freeSequence),
    ZK_MEMBER(SpriteServices, drawNineSlice),      ZK_MEMBER(SpriteServices, profilerIsOn),
    ZK_MEMBER(SpriteServices, profilerPush),       ZK_MEMBER(SpriteServices, profilerPop),
    ZK_MEMBER(SpriteServices, loadSkeletonFile),
};
// Fifteen rows on eight lines, 120 bytes with 8-byte pointers.
ZK_TABLE_SIZE(SpriteServices, kSpriteServices);

// The longest list of plain members. The rows are only read, so their order says nothing about the
// order in which a step uses them.
const ServiceMember kStepServices[] = {
    ZK_MEMBER(StepServices, performPendingLoad),
    ZK_MEMBER(StepServices, renderStateApplyAll),
    ZK_MEMBER(StepServices, pauseEventLatch),
    ZK_MEMBER(StepServices, markerOpen),
    ZK_MEMBER(StepServices, markerClose),
    ZK_MEMBER(StepServices, advanceLayers),
    ZK_MEMBER(StepServices, sequenceEvents),
    ZK_MEMBER(StepServices, networkUpdate),
    ZK_MEMBER(StepServices, keyboardEvents),
    ZK_MEMBER(StepServices, mouseEvents),
    ZK_MEMBER(StepServices, effectsStep),
    ZK_MEMBER(StepServices, sequencesStep),
    ZK_MEMBER(StepServices, deliverBroadcasts),
    ZK_MEMBER(StepServices, physicsWorldStep),
    ZK_MEMBER(StepServices, advancePath),
    ZK_MEMBER(StepServices, collisionEvents),
    ZK_MEMBER(StepServices, particlesUpdate),
    ZK_MEMBER(StepServices, particlesApplyDepthChanges),
    ZK_MEMBER(StepServices, drawRoom),
    ZK_MEMBER(StepServices, scrollViews),
    ZK_MEMBER(StepServices, audioPhaseService),
    ZK_MEMBER(StepServices, roomSize),
    ZK_MEMBER(StepServices, roomSpeed),
    ZK_MEMBER(StepServices, roomViewsEnabled),
    ZK_MEMBER(StepServices, viewArea),
    ZK_MEMBER(StepServices, applyActivationChanges),
    ZK_MEMBER(StepServices, deleteMarkedInstances),
    ZK_MEMBER(StepServices, timelineMomentCount),
    ZK_MEMBER(StepServices, timelineMomentTime),
    ZK_MEMBER(StepServices, spritePlaybackSpeed),
};
// Thirty rows, 30 * 8 = 240 bytes with 8-byte pointers.
ZK_TABLE_SIZE(StepServices, kStepServices);

// getActiveCamera and restoreActiveCamera are tested apart, so setting one without the other still
// shows in the report.
const ServiceMember kSurfaceCameraServices[] = {
    ZK_MEMBER(SurfaceCameraServices, getActiveCamera),     ZK_MEMBER(SurfaceCameraServices, applyDefaultArea),
    ZK_MEMBER(SurfaceCameraServices, restoreActiveCamera), ZK_MEMBER(SurfaceCameraServices, isDrawingGUI),
    ZK_MEMBER(SurfaceCameraServices, guiBeginDraw),
};
// Five rows, 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(SurfaceCameraServices, kSurfaceCameraServices);

// The accessor is Text_FontServices(), and the struct is separate from FontRuntimeServices above.
const ServiceMember kTextFontServices[] = {
    ZK_MEMBER(TextFontServices, makeDefaultFont),
    ZK_MEMBER(TextFontServices, debugGlyphTexture),
    ZK_MEMBER(TextFontServices, debugGlyphRects),
    ZK_MEMBER(TextFontServices, forgetDebugGlyphTexture),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(TextFontServices, kTextFontServices);

// The accessor is TextureGroups_SpriteServices(), with the plural that the struct's name lacks.
const ServiceMember kTextureGroupSpriteServices[] = {
    ZK_MEMBER(TextureGroupSpriteServices, atlasPageCount),
    ZK_MEMBER(TextureGroupSpriteServices, atlasPageTexture),
};
// Two rows, 16 bytes with 8-byte pointers.
ZK_TABLE_SIZE(TextureGroupSpriteServices, kTextureGroupSpriteServices);

// drawAlpha and cornerIdsEnabled each occur in one other table, LayerDrawServices and
// DrawColourServices, as pointers of their own.
const ServiceMember kTexturedQuadServices[] = {
    ZK_MEMBER(TexturedQuadServices, drawAlpha),
    ZK_MEMBER(TexturedQuadServices, quadColours),
    ZK_MEMBER(TexturedQuadServices, cornerIdsEnabled),
};
// Three rows, 24 bytes with 8-byte pointers.
ZK_TABLE_SIZE(TexturedQuadServices, kTexturedQuadServices);

// The three Variable tables that follow each other here are separate structs; this one comes from
// Variable_InterpreterServices().
const ServiceMember kVariableInterpreterServices[] = {
    ZK_MEMBER(VariableInterpreterServices, currentCodeStatics),
    ZK_MEMBER(VariableInterpreterServices, runningSelf),
    ZK_MEMBER(VariableInterpreterServices, resolveTarget),
    ZK_MEMBER(VariableInterpreterServices, readTarget),
};
// Four rows, 32 bytes with 8-byte pointers.
ZK_TABLE_SIZE(VariableInterpreterServices, kVariableInterpreterServices);

// Supplied by ObjectMembers_VariableNameServices(), which returns a reference, unlike
// ObjectMembers_ModelServices() with its pointer.
const ServiceMember kVariableNameServices[] = {
    ZK_MEMBER(VariableNameServices, findMemberId),
    ZK_MEMBER(VariableNameServices, findOrAddId),
    ZK_MEMBER(VariableNameServices, findBuiltinVariable),
    ZK_MEMBER(VariableNameServices, getName),
};
// Four rows, as in the list before it.
ZK_TABLE_SIZE(VariableNameServices, kVariableNameServices);

// Its entry in the walk comes after that of VMServices, while the lists stand the other way round;
// reports follow the walk.
const ServiceMember kVariableTargetServices[] = {
    ZK_MEMBER(VariableTargetServices, forEachRoomInstance),
    ZK_MEMBER(VariableTargetServices, forEachObjectInstance),
    ZK_MEMBER(VariableTargetServices, forEachActivationInstance),
    ZK_MEMBER(VariableTargetServices, objectName),
    ZK_MEMBER(VariableTargetServices, objectDescendsFrom),
};
// Five rows, 40 bytes with 8-byte pointers.
ZK_TABLE_SIZE(VariableTargetServices, kVariableTargetServices);

// The debugger members are pointers like the rest and are reported when null, whether or not a
// debugger is in use.
const ServiceMember kVMServices[] = {
    ZK_MEMBER(VMServices, inImage),
    ZK_MEMBER(VMServices, stringCount),
    ZK_MEMBER(VMServices, stringText),
    ZK_MEMBER(VMServices, traceEnabled),
    ZK_MEMBER(VMServices, debuggerServerExists),
    ZK_MEMBER(VMServices, debuggerStepBreaks),
    ZK_MEMBER(VMServices, debuggerTakePause),
    ZK_MEMBER(VMServices, debuggerCodeWord),
};
// Eight rows, 64 bytes with 8-byte pointers.
ZK_TABLE_SIZE(VMServices, kVMServices);

// cameraViewProj and cameraInvViewProj differ by three letters and are two members, so both rows
// have to stay.
const ServiceMember kViewPortServices[] = {
    ZK_MEMBER(ViewPortServices, appSurface),      ZK_MEMBER(ViewPortServices, setAppSurfaceFlags),
    ZK_MEMBER(ViewPortServices, keepAspectRatio), ZK_MEMBER(ViewPortServices, cameraInvViewProj),
    ZK_MEMBER(ViewPortServices, cameraViewProj),  ZK_MEMBER(ViewPortServices, guiSize),
    ZK_MEMBER(ViewPortServices, guiOffset),
};
// Seven rows on four lines, 56 bytes with 8-byte pointers.
ZK_TABLE_SIZE(ViewPortServices, kViewPortServices);

#undef ZK_TABLE_SIZE
#undef ZK_MEMBER

// The tables as start-up left them.
template <typename Table, size_t Count>
ServiceTable Walked(const char* name, const Table* table, const ServiceMember (&members)[Count])
{
    // The list's length comes from its array type, so it cannot differ from the rows. The table
    // pointer loses its type here and may be null. Nothing ties the table to the list, so the
    // caller must pass the list made for that struct.
    return ServiceTable{name, table, members, Count};
}

} // namespace

// Reads every listed pointer of every table and calls visit, in the order of the rows, for each
// one that is null. The context is passed through untouched. Both counters are written without a
// test, so they must point at real integers, and they count what was examined, not what was null.
// The service members themselves are never called, so the walk changes no engine state of its own;
// run it after start-up, because a table filled later is reported as it stands now.
void WiringProbe_ForEachNull(void (*visit)(const char* table, const char* member, void* context), void* context,
                             int32_t* tables, int32_t* members)
{
    // Sixty-nine rows, built on each call, so the accessors are asked at the time of the walk.
    // Name, accessor and list in a row must belong to the same struct, or the offsets would be
    // applied to another layout. A new table needs a row here as well as a list, because the size
    // checks cannot notice a table that is not walked. Ds_LockHooks() and
    // ObjectMembers_ModelServices() return pointers and so take no &; these are the rows whose
    // table can be null.
    const ServiceTable all[] = {
        Walked("AssetLookupServices", &AssetLookup_Services(), kAssetLookupServices),
        Walked("AudioEngineServices", &Audio_EngineServices(), kAudioEngineServices),
        Walked("AudioVoiceServices", &AudioVoice_Services(), kAudioVoiceServices),
        Walked("BackgroundBitmapServices", &Background_BitmapServices(), kBackgroundBitmapServices),
        Walked("CallServices", &Call_Services(), kCallServices),
        Walked("CodeServices", &Code_Services(), kCodeServices),
        Walked("CollisionSkeletonServices", &Collision_SkeletonServices(), kCollisionSkeletonServices),
        Walked("DebugOverlayServices", &DebugOverlay_Services(), kDebugOverlayServices),
        Walked("DrawColourServices", &DrawColour_Services(), kDrawColourServices),
        Walked("DsLockHooks", Ds_LockHooks(), kDsLockHooks),
        Walked("EventRoomServices", &Event_RoomServices(), kEventRoomServices),
        Walked("EventSequenceServices", &Event_SequenceServices(), kEventSequenceServices),
        Walked("EventTimelineServices", &Event_TimelineServices(), kEventTimelineServices),
        Walked("FontRuntimeServices", &Font_RuntimeServices(), kFontRuntimeServices),
        Walked("FrameServices", &Frame_Services(), kFrameServices),
        Walked("FunctionCallServices", &FunctionObjects_CallServices(), kFunctionCallServices),
        Walked("FunctionLookupHooks", &Function_LookupHooks(), kFunctionLookupHooks),
        Walked("GPUTextureLogServices", &GPUTexture_LogServices(), kGPUTextureLogServices),
        Walked("GameDataTableServices", &GameData_TableServices(), kGameDataTableServices),
        Walked("GameDataTextureServices", &GameData_TextureServices(), kGameDataTextureServices),
        Walked("GameHeaderServices", &GameHeader_Services(), kGameHeaderServices),
        Walked("GamePrepareServices", &GameData_PrepareServices(), kGamePrepareServices),
        Walked("GameVariableServices", &GameVariables_Services(), kGameVariableServices),
        Walked("GlobalVariableServices", &GlobalVariables_Services(), kGlobalVariableServices),
        Walked("GraphicsInfoServices", &GraphicsInfo_Services(), kGraphicsInfoServices),
        Walked("IOGraphicsServices", &IO_GraphicsServices(), kIOGraphicsServices),
        Walked("InputEventServices", &InputEvents_Services(), kInputEventServices),
        Walked("InputQueryServices", &InputQuery_Services(), kInputQueryServices),
        Walked("InstanceAssetServices", &Instance_Assets(), kInstanceAssetServices),
        Walked("InstanceCodeServices", &Instance_Code(), kInstanceCodeServices),
        Walked("InstanceCommandServices", &InstanceCommands_Services(), kInstanceCommandServices),
        Walked("InstanceGameLoopServices", &Instance_GameLoop(), kInstanceGameLoopServices),
        Walked("InstanceLoopServices", &InstanceLoop_Services(), kInstanceLoopServices),
        Walked("InstancePhysicsServices", &Instance_Physics(), kInstancePhysicsServices),
        Walked("InstanceRoomServices", &Instance_Rooms(), kInstanceRoomServices),
        Walked("InstanceVariableServices", &InstanceVariables_Services(), kInstanceVariableServices),
        Walked("InterpreterTryServices", &Interpreter_TryServices(), kInterpreterTryServices),
        Walked("LayerDrawServices", &LayerDraw_Services(), kLayerDrawServices),
        Walked("LayerServices", &RoomLayers_Services(), kLayerServices),
        Walked("NetworkDebuggerHooks", &Network_DebuggerHooks(), kNetworkDebuggerHooks),
        Walked("ObjectModelServices", ObjectMembers_ModelServices(), kObjectModelServices),
        Walked("ObjectRoomServices", &Object_Rooms(), kObjectRoomServices),
        Walked("OptionsServices", &Options_Services(), kOptionsServices),
        Walked("OsQueryServices", &Os_QueryServices(), kOsQueryServices),
        Walked("PathServices", &Path_Services(), kPathServices),
        Walked("PhysicsBodyServices", &PhysicsBody_Services(), kPhysicsBodyServices),
        Walked("PlatformServiceHooks", &Platform_ServiceHooks(), kPlatformServiceHooks),
        Walked("ResourceCountHooks", &Misc_ResourceCountHooks(), kResourceCountHooks),
        Walked("ResourceSequenceHooks", &Resource_SequenceHooks(), kResourceSequenceHooks),
        Walked("RoomDrawServices", &RoomDraw_Services(), kRoomDrawServices),
        Walked("RoomServices", &Room_Services(), kRoomServices),
        Walked("RoomTransitionServices", &RoomTransition_Services(), kRoomTransitionServices),
        Walked("RunnerServices", &Runner_Services(), kRunnerServices),
        Walked("RuntimeErrorServices", &RuntimeError_Services(), kRuntimeErrorServices),
        Walked("SavedGameRoomState", &SavedGame_RoomState(), kSavedGameRoomState),
        Walked("ScriptServices", &Script_Services(), kScriptServices),
        Walked("SequenceEvalServices", &SequenceEval_Services(), kSequenceEvalServices),
        Walked("SpriteCollisionServices", &SpriteCollision_Services(), kSpriteCollisionServices),
        Walked("SpriteServices", &Sprite_Services(), kSpriteServices),
        Walked("StepServices", &Step_Services(), kStepServices),
        Walked("SurfaceCameraServices", &Surface_CameraServices(), kSurfaceCameraServices),
        Walked("TextFontServices", &Text_FontServices(), kTextFontServices),
        Walked("TextureGroupSpriteServices", &TextureGroups_SpriteServices(), kTextureGroupSpriteServices),
        Walked("TexturedQuadServices", &TexturedQuads_Services(), kTexturedQuadServices),
        Walked("VariableInterpreterServices", &Variable_InterpreterServices(), kVariableInterpreterServices),
        Walked("VariableNameServices", &ObjectMembers_VariableNameServices(), kVariableNameServices),
        Walked("VMServices", &VM_Services(), kVMServices),
        Walked("VariableTargetServices", &Variable_TargetServices(), kVariableTargetServices),
        Walked("ViewPortServices", &ViewPort_Services(), kViewPortServices),
    };
    *tables = 0;
    *members = 0;
    // The counters were set to zero just before, so a second walk with the same variables starts
    // afresh.
    for (const ServiceTable& table : all)
    {
        // Counted even when the table is null or fully set, so a complete walk ends at 69.
        ++*tables;
        for (size_t i = 0; i < table.count; ++i)
        {
            // Counted before the null test, so the total is that of the lists: 482 with the rows
            // above, however many of them are null.
            ++*members;
            // Starts as null for each member, which is what makes a table that is not set report
            // all its members: the copy below is skipped and the value stays null.
            void* value = nullptr;
            // Copies the bytes of the member instead of reading it through a cast pointer, because
            // the members have different function types and the list knows only their place. The
            // offset is in bytes, hence the step through const char*.
            if (table.table != nullptr)
                std::memcpy(&value, static_cast<const char*>(table.table) + table.members[i].offset, sizeof(value));
            // Goes on after a report, so one walk lists all the null members. With no Ds lock
            // hooks set, visit is called with "DsLockHooks" and "lock", then with "DsLockHooks"
            // and "unlock".
            if (value == nullptr)
                visit(table.name, table.members[i].name, context);
        }
    }
}
