// The two surfaces a video frame is uploaded into: luma (one 8-bit channel,
// surface format 1) and interleaved chroma at half size (two 8-bit channels,
// surface format 2), the NV12 layout. Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kVideoLumaFormat = 1;
constexpr int32_t kVideoChromaFormat = 2;

// Whether the GL context can hold one- and two-channel textures
// (GL_ARB_texture_rg, as the graphics start-up found it); true while no GL
// back end runs (nothing is uploaded
// then). Else false with the reason in *why.
bool VideoSurfaces_CanHoldPlanes(std::string* why);

// The surface `id` when it exists at width x height; else (freed by a
// script, or of another size) a new surface of that size and format, the
// old one freed. -1 when none can be made.
int32_t VideoSurfaces_Ensure(int32_t id, int32_t width, int32_t height, int32_t format);

// Uploads a plane of `height` rows, `lineSize` bytes apart, `width` texels of
// `channels` bytes each (1 or 2), into the surface's texture. The rows are
// read `lineSize` bytes apart whatever the frame's width; the GL unpack
// state is restored afterwards. Nothing without a GL back end or texture.
void VideoSurfaces_UploadPlane(int32_t surfaceId, const uint8_t* data, int32_t lineSize, int32_t width, int32_t height,
                               int32_t channels);
