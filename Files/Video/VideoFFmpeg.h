// The decoding libraries' C headers, for their types, constants and version
// numbers only: every call goes through the entry points of VideoLibrary.h.
#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
