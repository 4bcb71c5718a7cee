// The drawing's services, the assets' and the built-in library's. Files/Run
// sits below the graphics, the assets, the rooms and the built-in library in
// the layout; this file names their functions for the modules that call them.
#include "Files/Run/Wiring.h"

#include "Files/Animation/SkeletonServices.h"
#include "Files/Background/Background.h"
#include "Files/Buffer/VertexBuffer.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Debug/Debugger.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Function/Function_GraphicsTexture.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceInternal.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DefaultFont.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomViews.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioDebug.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Support/DsTables.h"
#include "Files/Support/DsValue.h"
#include "Files/TimeLine/SequenceLayer.h"
#include "Files/TimeLine/SequenceLookup.h"
#include "Files/TimeLine/SequenceSprite.h"
#include "Files/TimeLine/TimeLine.h"

// Connects the drawing, asset, input and built-in library modules by handing them function
// pointers, so a caller reaches code above it without including its headers. The usual pattern is
// an empty local table, a few assignments, then one call or assignment that hands the table over.
// Three functions depart from it: the lock hooks live in a static table, the graphics info table
// is read back and extended, and the vertex format hooks are set one at a time. The functions
// named in the tables are not run here, only their addresses are taken, so the wiring has to be
// done before a module calls through its table.
void Wire_FontRuntimeServices()
{
    // The empty braces matter: a pointer member with no assignment below starts as null instead of
    // an indeterminate value. A member added to the struct therefore also needs a line here, or
    // its caller finds null.
    FontRuntimeServices fonts = {};
    fonts.initLibrary = FontRuntime_InitLibrary;       // Files/Font
    fonts.releaseFace = FontRuntime_ReleaseFace;       // Files/Font
    fonts.freeCacheCells = FontRuntime_FreeCacheCells; // Files/Font
    fonts.touchGlyph = FontRuntime_TouchGlyph;         // Files/Font
    // The table is a local and ends with this function, so the receiver may use this address only
    // during the call. The same holds for the other setters here that are given the address of a
    // local.
    Font_SetRuntimeServices(&fonts);
}

void Wire_DsLockHooks()
{
    // The data-structure classes keep the pointer.
    static DsLockHooks lock = {};
    // Both members point at the same mutex's functions and have to be changed together, since an
    // enter without its matching leave would keep other threads out.
    lock.lock = DsMutex_Enter;   // Files/Function
    lock.unlock = DsMutex_Leave; // Files/Function
    // Passed after both members are filled, so the hooks do not become visible half set. Because
    // the table is static, the kept pointer stays valid after the return, and a later change to
    // the table would be seen through it.
    Ds_SetLockHooks(&lock);
}

void Wire_GraphicsInfoServices()
{
    // Read-modify-write, as every installer of this table does.
    GraphicsInfoServices info = GraphicsInfo_Services();
    // Only the four members assigned here change. Whatever another installer put in the remaining
    // members came in with the copy above and goes back unchanged; starting from empty braces
    // would erase it.
    info.addSkeletonMembers = Skeleton_AddSpriteInfo;      // Files/Animation
    info.sequencePlayback = SequenceLayer_Playback;        // Files/TimeLine
    info.addSequenceMembers = SequenceLayer_AddSpriteInfo; // Files/TimeLine
    info.nineSliceObject = NineSlice_InfoObject;           // Files/Sprite
    // The assignments above touched only the local copy, so without this call they would be lost.
    GraphicsInfo_SetServices(&info);
}

void Wire_ResourceCountHooks()
{
    ResourceCountHooks counts = {};
    // The name without parentheses stores the function, not a number. The count is taken when the
    // hook is called, so it reflects the resources at that moment and not at wiring time.
    counts.timelines = TimeLine_CountLive;                 // Files/TimeLine
    counts.audioEmitters = Audio_EmitterCount;             // Files/Sound
    counts.particleSystems = ParticleSystems_CountInUse;   // Files/Particle
    counts.particleTypes = ParticleTypes_CountInUse;       // Files/Particle
    counts.particleEmitters = ParticleEmitters_CountInUse; // Files/Particle
    Misc_SetResourceCountHooks(&counts);
}

void Wire_AssetLookupServices()
{
    AssetLookupServices assets = {};
    // The table is nested by asset kind, and each of the four kinds gets a find and a name
    // function. The two should come from the same module, because an asset found through one is
    // expected to be named by the other.
    assets.sounds.find = Audio_FindByName;       // Files/Sound
    assets.sounds.name = Audio_SoundNameAt;      // Files/Sound
    assets.timelines.find = TimeLine_Find;       // Files/TimeLine
    assets.timelines.name = TimeLine_NameOrNull; // Files/TimeLine
    assets.sequences.find = Sequence_Find;       // Files/TimeLine
    assets.sequences.name = Sequence_GetName;    // Files/TimeLine
    assets.animCurves.find = AnimCurve_Find;     // Files/TimeLine
    assets.animCurves.name = AnimCurve_GetName;  // Files/TimeLine
    AssetLookup_SetServices(&assets);
}

void Wire_ResourceSequenceHooks()
{
    ResourceSequenceHooks sequences = {};
    // Reading and writing go through separate hooks, and both have to work on the same playback
    // state for a value that is set to be read back.
    sequences.getPlayback = Sequence_GetPlayback; // Files/TimeLine
    sequences.setPlayback = Sequence_SetPlayback; // Files/TimeLine
    Resource_SetSequenceHooks(&sequences);
}

void Wire_TextureGroupSpriteServices()
{
    TextureGroupSpriteServices sprites = {};
    sprites.atlasPageCount = Skeleton_SpriteAtlasPageCount;     // Files/Animation
    sprites.atlasPageTexture = Skeleton_SpriteAtlasPageTexture; // Files/Animation
    TextureGroups_SetSpriteServices(&sprites);
}

void Wire_GPUTextureLogServices()
{
    GPUTextureLogServices log = {};
    log.messagesOn = Texture_MessagesOn;   // Files/Function
    log.logUnpacked = Texture_LogUnpacked; // Files/Function
    log.logFlushed = Texture_LogFlushed;   // Files/Function
    GPUTexture_SetLogServices(&log);
}

void Wire_PlatformServiceHooks()
{
    PlatformServiceHooks platform = {};
    // Calling through a null function pointer is undefined behaviour, so code that uses these
    // hooks has to test them first. The braces above already make them null; the five lines record
    // that the absence is deliberate, and a real function can be put in one line without touching
    // the others.
    platform.cloudSave = nullptr;         // none on this platform (cloud, rating, analytics)
    platform.cloudSynchronise = nullptr;  // none on this platform (cloud, rating, analytics)
    platform.leaveRating = nullptr;       // none on this platform (cloud, rating, analytics)
    platform.analyticsEvent = nullptr;    // none on this platform (cloud, rating, analytics)
    platform.analyticsEventExt = nullptr; // none on this platform (cloud, rating, analytics)
    // Assigns the whole table through the accessor, with no setter. Any hook stored there earlier
    // is replaced, here by null.
    Platform_ServiceHooks() = platform;
}

void Wire_BackgroundBitmapServices()
{
    BackgroundBitmapServices bitmaps = {};
    // The four members work on one bitmap type: the texture maker, both size queries and the
    // destroy function have to agree on it. Replacing the bitmap class means changing all four
    // together.
    bitmaps.createTexture = Texture_CreateFromBitmap; // Files/Graphics
    bitmaps.width = Bitmap32_Width;                   // Files/Graphics
    bitmaps.height = Bitmap32_Height;                 // Files/Graphics
    bitmaps.destroy = Bitmap32_Delete;                // Files/Graphics
    Background_SetBitmapServices(&bitmaps);
}

void Wire_TextFontServices()
{
    TextFontServices fonts = {};
    fonts.makeDefaultFont = DefaultFont_Make;                            // Files/Graphics
    fonts.debugGlyphTexture = DefaultFont_DebugGlyphTexture;             // Files/Graphics
    fonts.debugGlyphRects = DefaultFont_DebugGlyphRects;                 // Files/Graphics
    fonts.forgetDebugGlyphTexture = DefaultFont_ForgetDebugGlyphTexture; // Files/Graphics
    Text_SetFontServices(&fonts);
}

void Wire_DrawColourServices()
{
    DrawColourServices colour = {};
    // This member has the same name as one in the textured quad table but a different source:
    // DrawSwitch_CornerIdsEnabled here, Draw_CornerIdsEnabled there. Changing one does not change
    // the other.
    colour.cornerIdsEnabled = DrawSwitch_CornerIdsEnabled; // Files/Function
    DrawColour_SetServices(&colour);
}

void Wire_TexturedQuadServices()
{
    TexturedQuadServices quads = {};
    quads.drawAlpha = Draw_GetAlpha;                // Files/Graphics
    quads.quadColours = Draw_GetQuadColours;        // Files/Graphics
    quads.cornerIdsEnabled = Draw_CornerIdsEnabled; // Files/Graphics
    TexturedQuads_SetServices(&quads);
}

void Wire_IOGraphicsServices()
{
    IOGraphicsServices input = {};
    input.windowToGuiMatrix = Graphics_WindowToGuiMatrix; // Files/Graphics
    input.drawArea = Graphics_InputDrawArea;              // Files/Graphics
    // Begin and end form a pair around overlay drawing, so a replacement for one has to match the
    // state handling of the other.
    input.overlayBegin2D = Overlay_Begin2D;               // Files/Graphics_API
    input.overlayEnd2D = Overlay_End2D;                   // Files/Graphics_API
    input.claimVertices = Graphics_ClaimVertices;         // Files/Graphics
    IO_SetGraphicsServices(&input);
}

void Wire_SurfaceCameraServices()
{
    SurfaceCameraServices surfaces = {};
    surfaces.getActiveCamera = Camera_GetActiveState;      // Files/Graphics
    surfaces.applyDefaultArea = Camera_SetDefaultViewArea; // Files/Room
    surfaces.restoreActiveCamera = Camera_RestoreActive;   // Files/Room
    surfaces.isDrawingGUI = GUI_IsDrawing;                 // Files/Room
    surfaces.guiBeginDraw = GUI_BeginDraw;                 // Files/Room
    Surface_SetCameraServices(&surfaces);
}

void Wire_ViewPortServices()
{
    ViewPortServices ports = {};
    ports.appSurface = AppSurface_PortInfo;         // Files/Room
    ports.setAppSurfaceFlags = AppSurface_SetFlags; // Files/Room
    ports.keepAspectRatio = Gfx_GetKeepAspectRatio; // Files/Graphics_API
    ports.cameraInvViewProj = Camera_InvViewProjOf; // Files/Graphics
    ports.cameraViewProj = Camera_ViewProjOf;       // Files/Graphics
    ports.guiSize = GUI_GetSize;                    // Files/Room
    ports.guiOffset = GUI_GetWindowOffset;          // Files/Room
    ViewPort_SetServices(&ports);
}

void Wire_DebugOverlayServices()
{
    DebugOverlayServices overlay = {};
    overlay.remoteDebuggerActive = Debugger_IsConnected;                  // Files/Debug
    overlay.clickSpaceSize = RoomViews_OverlayClickSpace;                 // Files/Room
    overlay.clearRoomDrawTime = Room_ClearGPUWaitTime;                    // Files/Room
    overlay.objectsMarked = Object_SpriteMarkerSet;                       // Files/Object
    overlay.gameVersion = GameHeader_OverlayVersion;                      // Files/Runner
    overlay.drawAudioPanel = Audio_DrawDebug;                             // Files/Sound
    // DrawSyncGroupDebug is a member function and cannot be stored as a plain function pointer, so
    // a lambda supplies the object. It needs no capture because g_OggAudio is a global, which is
    // looked up when the panel is drawn and not when this line runs.
    overlay.drawSyncGroupPanel = [] { g_OggAudio.DrawSyncGroupDebug(); }; // Files/Sound
    DebugOverlay_Services() = overlay;
}

void Wire_VertexFormatHooks()
{
    // This hook is a global variable written directly, so it takes effect at once and there is no
    // table to submit afterwards.
    g_VertexFormat_FindHook = VertexFormat_Find;                  // Files/Buffer
    // Registers VertexBuffer_SetReleaseMode itself as the binder; it is not called here. This
    // registration is independent of the hook above, and neither line relies on the other having
    // run.
    Platform_SetVertexWritersBinder(VertexBuffer_SetReleaseMode); // Files/Buffer
}
