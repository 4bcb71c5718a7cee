/*
 * Backs the video script functions with one static state: a player, the ids of two surfaces, and
 * the volume and loop settings. Opening a video builds the player and surfaces; after that the
 * script has to keep calling the draw function, which asks the player for the frame due and
 * uploads its planes. The settings live outside the player, so they can be changed with no video
 * open and carry over from one video to the next. Errors thrown by the player while opening or
 * drawing are caught here and logged.
 */
#include "Files/Video/VideoBuiltins.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Graphics/Surface.h"
#include "Files/IO/LoadSave.h"
#include "Files/Video/VideoPlayer.h"
#include "Files/Video/VideoSurfaces.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace
{

constexpr int32_t kVideoDrawValues = 3;
constexpr double kMillisecondsPerSecond = 1000.0;

// A null player means no video is open, and -1 stands for a surface that does not exist. Closing
// clears the player and both ids but leaves volume and loop alone; Video_Reset clears them all.
struct VideoState
{
    std::unique_ptr<CVideoPlayer> player;
    double volume = 1.0;
    bool loop = false;
    int32_t luma = -1;
    int32_t chroma = -1;
};
VideoState s_Video;

void SetReal(RValue& result, double value)
{
    result = RValue_MakeReal(value);
}

// A name may not leave the bundle area: no absolute name and no ".." part.
bool StaysInBundle(const char* name)
{
    if (name[0] == '/' || name[0] == '\\')
        return false;
    // Checks whole parts between separators, so "a/../b" is refused at its second part while
    // "a..b", one part of length 4, passes. An empty name passes here, as the loop does not run.
    for (const char* part = name; *part != '\0';)
    {
        const size_t length = strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        // Steps over one separator only. At the end of the name there is none, and stepping on
        // would read past the terminator.
        if (*part != '\0')
            ++part;
    }
    return true;
}

// The null test has to come first, because StaysInBundle reads name[0]. *path is written on
// success only.
bool MakeVideoPath(const char* name, std::string* path)
{
    char mapped[kLoadSavePathSize];
    if (name == nullptr || !StaysInBundle(name) || !LoadSave_MakeBundlePath(mapped, sizeof(mapped), name))
        return false;
    *path = mapped;
    return true;
}

void CloseVideo()
{
    Surface_Free(s_Video.luma, false);
    Surface_Free(s_Video.chroma, false);
    s_Video.luma = -1;
    s_Video.chroma = -1;
    s_Video.player.reset();
}

// Returns 0 when a player was made, otherwise -1. The surface check comes before the running video
// is closed, so a refusal there leaves that video playing; a bad name or an unplayable file is
// found only after the old video is gone.
int32_t OpenVideo(const char* name)
{
    std::string why;
    if (!VideoSurfaces_CanHoldPlanes(&why))
    {
        g_pConsole->Output("video_open: %s\n", why.c_str());
        return -1;
    }
    if (s_Video.player != nullptr)
    {
        g_pConsole->Output("video_open: Video already open, closing\n");
        CloseVideo();
    }
    std::string path;
    if (!MakeVideoPath(name, &path))
    {
        g_pConsole->Output("video_open: Cannot open %s\n", name != nullptr ? name : "");
        return -1;
    }
    // If the constructor throws, the assignment never happens and s_Video.player stays null, as it
    // was after the close above.
    try
    {
        s_Video.player = std::make_unique<CVideoPlayer>(path.c_str(), AV_PIX_FMT_NV12, s_Video.loop, s_Video.volume);
    }
    catch (const std::exception& error)
    {
        g_pConsole->Output("video_open: %s\n", error.what());
        return -1;
    }
    const int32_t width = s_Video.player->DecoderWidth();
    const int32_t height = s_Video.player->DecoderHeight();
    // NV12 keeps chroma at half the width and height, so a 1920x1080 video gets a 1920x1080 luma
    // and a 960x540 chroma surface. A negative id here does not fail the open.
    s_Video.luma = VideoSurfaces_Ensure(-1, width, height, kVideoLumaFormat);
    s_Video.chroma = VideoSurfaces_Ensure(-1, width / 2, height / 2, kVideoChromaFormat);
    Video_PostEvent("video_start");
    return 0;
}

// Builds the array {status, luma id, chroma id}. The ids are included with the failure statuses
// too, and are -1 when no video is open.
void SetDrawResult(RValue& result, double status)
{
    RValue_MakeRealArray(&result, kVideoDrawValues, status, double(s_Video.luma), double(s_Video.chroma));
}

// Uploads the frame's two planes, making the surfaces again when a script
// freed them or the frame's size changed.
void UploadFrame(const AVFrame* frame)
{
    s_Video.luma = VideoSurfaces_Ensure(s_Video.luma, frame->width, frame->height, kVideoLumaFormat);
    s_Video.chroma = VideoSurfaces_Ensure(s_Video.chroma, frame->width / 2, frame->height / 2, kVideoChromaFormat);
    if (s_Video.luma >= 0)
        VideoSurfaces_UploadPlane(s_Video.luma, frame->data[0], frame->linesize[0], frame->width, frame->height, 1);
    // A chroma pixel is a U byte and a V byte side by side, hence 2 as the last argument where
    // luma has 1: a 1920 wide frame has 960 such pairs in a row. The row step comes from linesize,
    // since rows may be padded.
    if (s_Video.chroma >= 0)
        VideoSurfaces_UploadPlane(s_Video.chroma, frame->data[1], frame->linesize[1], frame->width / 2,
                                  frame->height / 2, 2);
}

} // namespace

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, OpenVideo(ZkGS(args, 0)));
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (s_Video.player == nullptr)
        g_pConsole->Output("video_close: No video open\n");
    else
        CloseVideo();
    SetReal(result, kVideoCloseResult);
}

// The checks run in a fixed order: no player, video ended, no luma surface. A status of
// kVideoDrawOk therefore does not promise a new picture, only that none of these three held.
void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_DropRef(&result);
    result = RValue_MakeUndefined();
    CVideoPlayer* player = s_Video.player.get();
    if (player == nullptr)
        return SetDrawResult(result, kVideoDrawNoPlayer);
    if (player->VideoEnded())
        return SetDrawResult(result, kVideoDrawEnded);
    // Returns before NextFrame, so without a luma surface the player is not asked for frames and
    // UploadFrame gets no chance to make the surface again.
    if (s_Video.luma == -1)
        return SetDrawResult(result, kVideoDrawNoSurface);
    try
    {
        // Null means no frame is due yet; nothing is uploaded then, and the script is handed the
        // same surface ids again.
        const AVFrame* frame = player->NextFrame();
        if (frame != nullptr)
            UploadFrame(frame);
    }
    catch (const std::exception& error)
    {
        g_pConsole->Output("video_draw: %s\n", error.what());
    }
    SetDrawResult(result, kVideoDrawOk);
}

// The value is stored first, so a video opened later starts with it, and is then passed on to a
// player that is already open.
void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    s_Video.volume = ZkGR(args, 0);
    if (s_Video.player != nullptr)
        s_Video.player->SetVolume(s_Video.volume);
    result = RValue_MakeUndefined();
}

void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Video.volume);
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (s_Video.player != nullptr)
        s_Video.player->Pause();
    result = RValue_MakeUndefined();
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (s_Video.player != nullptr && s_Video.player->Paused())
        s_Video.player->Resume();
    result = RValue_MakeUndefined();
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    s_Video.loop = ZkGB(args, 0);
    if (s_Video.player != nullptr)
        s_Video.player->SetLoop(s_Video.loop);
    result = RValue_MakeUndefined();
}

void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeBool(s_Video.loop);
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The script counts in milliseconds and the player in seconds: 1500 becomes 1.5, and a
    // negative position such as -20 becomes 0.
    const int64_t position = ZkGI64(args, 0);
    if (s_Video.player != nullptr)
        s_Video.player->Seek(static_cast<double>(position > 0 ? position : 0) / kMillisecondsPerSecond);
    result = RValue_MakeUndefined();
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Video.player != nullptr ? s_Video.player->DurationMs() : 0.0);
}

void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Video.player != nullptr ? s_Video.player->PositionMs() : 0.0);
}

// An ended video reports kVideoStatusNone, just as if none were open, although its player still
// exists until it is closed. Ended is tested before paused and so wins over it.
void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CVideoPlayer* player = s_Video.player.get();
    double status = kVideoStatusNone;
    if (player != nullptr && !player->VideoEnded())
        status = player->Paused() ? kVideoStatusPaused : kVideoStatusPlaying;
    SetReal(result, status);
}

void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kVideoFormatNV12);
}

// CloseVideo must run before the state is replaced: assigning a fresh VideoState would destroy the
// player but lose the surface ids without freeing the surfaces.
void Video_Reset()
{
    if (s_Video.player != nullptr)
        CloseVideo();
    s_Video = VideoState{};
}

namespace
{

// In registration order.
constexpr BuiltinRow kVideoRows[] = {
    {"video_open", F_VideoOpen, 1},
    {"video_close", F_VideoClose, 0},
    {"video_draw", F_VideoDraw, 0},
    {"video_set_volume", F_VideoSetVolume, 1},
    {"video_pause", F_VideoPause, 0},
    {"video_resume", F_VideoResume, 0},
    {"video_enable_loop", F_VideoEnableLoop, 1},
    {"video_seek_to", F_VideoSeekTo, 1},
    {"video_get_duration", F_VideoGetDuration, 0},
    {"video_get_position", F_VideoGetPosition, 0},
    {"video_get_status", F_VideoGetStatus, 0},
    {"video_get_format", F_VideoGetFormat, 0},
    {"video_is_looping", F_VideoIsLooping, 0},
    {"video_get_volume", F_VideoGetVolume, 0},
};

} // namespace

// The number in each row matches what its handler reads: 1 for those that take args[0], 0 for
// those that ignore args.
void Video_RegisterBuiltins()
{
    Builtin_RegisterRows(kVideoRows);
}
