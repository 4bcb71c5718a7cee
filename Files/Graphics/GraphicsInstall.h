// Puts the graphics layer into the runner: its start and release hooks, the
// texture creator of the game data, the render-state steps of game
// preparation, room transitions and the step, the view ports, the mouse's
// room position and the drawing the input layer does over the game.
#pragma once

// Called once by the runner's initialisation, after the game loop's own
// services are installed (it adds to their records).
void Graphics_InstallServices();
