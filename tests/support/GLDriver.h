// Mesa unloads its GL driver when the last context goes away. A leak check at
// exit then finds the driver's own caches unreachable and cannot even name
// the driver's frames. Keeping the driver mapped for the rest of the process
// leaves those caches reachable, as they are while the runner runs. Call it
// once a context has been made current (the driver is loaded then).
#pragma once

void TestGLDriver_KeepLoaded();
