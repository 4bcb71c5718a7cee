// Shared between the Ogg layer's own source files and its tests.
#pragma once

struct COggThread;

// One streaming pass over the thread's channels; true when it saw the quit
// flag (every stream of the thread is then stopped).
bool OggThread_ServicePass(COggThread* thread);

// Test seam: while set, streaming threads are not created and every thread
// record that starts is served from the main thread (as when the system
// refuses to create the thread).
void OggThread_RefuseCreationForTest(bool refuse);
