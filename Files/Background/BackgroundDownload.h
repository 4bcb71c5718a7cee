// Background images downloaded over HTTP: the request record and its start.
// The callbacks are declared in BackgroundRuntime.h. Main thread only.
#pragma once

#include <cstdint>

// What a request carries to its callbacks (freed by the cleanup callback).
struct BackgroundDownload
{
    int32_t index; // the background slot the image goes to
    int32_t flags; // kBackgroundDownload* bits
};

// Starts the download of `url` into slot `index` (which holds a background).
void BackgroundDownload_Start(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload);
