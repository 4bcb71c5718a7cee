// The GL driver module the GLX library loads for a context. Mesa unloads it
// when the last context goes away; the leak check of a sanitizer build then
// finds the driver's own caches unreachable at exit, and the report's stacks,
// which point into a module that is gone, cost a moment each to symbolize.
// Kept mapped until the process ends, the driver's caches stay reachable, as
// they are while a context is open.
#pragma once

// Keeps every loaded GL driver module (a library under a "/dri/" directory)
// mapped until the process ends. Call it once a context has been made
// current: the driver is loaded then. Calling it again does no harm.
void GLDriver_KeepLoaded();
