// The decoding libraries of video playback, loaded at run time on the first
// video_open (the runner does not link them). Their sonames follow the major
// versions of the headers the runner was built with. When a library or an
// entry point is missing, video playback is unavailable and nothing else is
// affected; the next video_open tries again.
//
// Main thread only.
#pragma once

#include "Files/Video/VideoFFmpeg.h"

#include <string>

// The libraries in load order.
enum VideoLibraryIndex
{
    kVideoLibAvcodec,
    kVideoLibAvformat,
    kVideoLibAvutil,
    kVideoLibSwscale,
    kVideoLibSwresample,
    kVideoLibCount
};

// The entry points, in the order they are looked up.
struct VideoLibraryApi
{
    // avcodec
    AVPacket* (*av_packet_alloc)();
    // Frees a packet of av_packet_alloc (its data and the record).
    void (*av_packet_free)(AVPacket**);
    void (*av_packet_unref)(AVPacket*);
    AVCodecContext* (*avcodec_alloc_context3)(const AVCodec*);
    const AVCodec* (*avcodec_find_decoder)(enum AVCodecID);
    void (*avcodec_flush_buffers)(AVCodecContext*);
    void (*avcodec_free_context)(AVCodecContext**);
    int (*avcodec_open2)(AVCodecContext*, const AVCodec*, AVDictionary**);
    int (*avcodec_parameters_to_context)(AVCodecContext*, const AVCodecParameters*);
    int (*avcodec_receive_frame)(AVCodecContext*, AVFrame*);
    int (*avcodec_send_packet)(AVCodecContext*, const AVPacket*);
    // avformat
    int (*av_find_best_stream)(AVFormatContext*, enum AVMediaType, int, int, const AVCodec**, int);
    int (*av_read_frame)(AVFormatContext*, AVPacket*);
    int (*av_seek_frame)(AVFormatContext*, int, int64_t, int);
    void (*avformat_close_input)(AVFormatContext**);
    int (*avformat_open_input)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
    // avutil
    AVFrame* (*av_frame_alloc)();
    void (*av_frame_free)(AVFrame**);
    int (*av_frame_get_buffer)(AVFrame*, int);
    const char* (*av_get_media_type_string)(enum AVMediaType);
    const char* (*av_get_pix_fmt_name)(enum AVPixelFormat);
    int (*av_strerror)(int, char*, size_t);
    // The demuxer's options: the protocol whitelist that keeps it on local
    // files.
    int (*av_dict_set)(AVDictionary**, const char*, const char*, int);
    void (*av_dict_free)(AVDictionary**);
    // swresample
    SwrContext* (*swr_alloc_set_opts)(SwrContext*, int64_t, enum AVSampleFormat, int, int64_t, enum AVSampleFormat, int,
                                      int, void*);
    int (*swr_convert)(SwrContext*, uint8_t**, int, const uint8_t**, int);
    void (*swr_free)(SwrContext**);
    int (*swr_init)(SwrContext*);
    // swscale
    void (*sws_freeContext)(SwsContext*);
    SwsContext* (*sws_getContext)(int, int, enum AVPixelFormat, int, int, enum AVPixelFormat, int, SwsFilter*,
                                  SwsFilter*, const double*);
    int (*sws_scale)(SwsContext*, const uint8_t* const[], const int[], int, int, uint8_t* const[], const int[]);
};

// Loads the libraries and looks up every entry point, unless that was done.
// True when all are there; else false with the reason in *error ("Cannot
// load avcodec - video playback not available", "Cannot find symbol ... in
// ... - video playback not available").
bool VideoLibrary_Load(std::string* error);
bool VideoLibrary_IsLoaded();
// Forgets the libraries (no player may be left; they stay in the process):
// the next load looks them up again, by the file names then set.
void VideoLibrary_Unload();
// The entry points; valid only while VideoLibrary_IsLoaded().
const VideoLibraryApi& VideoLibrary_Api();

// The file name each library is loaded by (the soname by default).
const char* VideoLibrary_FileName(VideoLibraryIndex library);
// Points a library at another file name (null: back to the soname). Takes
// effect at the next load, and only while the libraries are not loaded.
void VideoLibrary_SetFileName(VideoLibraryIndex library, const char* fileName);

// The text of an error code of the libraries.
std::string VideoLibrary_ErrorText(int code);
