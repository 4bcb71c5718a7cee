// The video_ built-ins: one video at a time, decoded on the main thread and
// uploaded by video_draw into a luma and a chroma surface that the script
// draws with a shader of its own. Video_RegisterBuiltins adds them in their
// fixed order; the platform family calls it at their place in its order
// (Zekko_Functions.cpp).
#pragma once

#include "Files/Code/FunctionRegistry.h"

// video_close's answer, with or without a video.
constexpr double kVideoCloseResult = 99.0;
// video_draw's first element.
constexpr double kVideoDrawOk = 0.0;
constexpr double kVideoDrawNoPlayer = -1.0;
constexpr double kVideoDrawEnded = -2.0;
constexpr double kVideoDrawNoSurface = -3.0;
// video_get_status.
constexpr double kVideoStatusNone = 0.0;
constexpr double kVideoStatusPlaying = 2.0;
constexpr double kVideoStatusPaused = 3.0;
// video_get_format: always the two-surface NV12 form.
constexpr double kVideoFormatNV12 = 1.0;

// The video_ rows, in their fixed order (their ids follow it).
void Video_RegisterBuiltins();

void F_VideoOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoClose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoDraw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoSetVolume(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoPause(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoResume(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoEnableLoop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoSeekTo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoGetDuration(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoGetPosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoGetStatus(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoGetFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoIsLooping(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VideoGetVolume(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Closes the video (as video_close does, without its log line) and puts the
// volume and loop settings back to their start values (game end, tests).
void Video_Reset();
