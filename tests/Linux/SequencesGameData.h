// The game data of the sequences test program (tests/games/sequences): one
// room of 160 x 120 whose asset layer holds six sequence elements and whose
// record lists sequences 0 and 7 (7 does not exist), the sprites and tones
// the sequences show and play, and obj_conductor, the one instance that
// logs. The layout, by the tests' names:
//
// - el_hello (seq_hello): loop mode 1, length 10, 1 frame per game frame, the
//   message "hello" at 0.2, a moment (scr_hello_moment) at 9.8, and
//   "event_step" bound to scr_hello_step.
// - el_draw (seq_draw) at (100, 100), origin (32, 32), played once: a red
//   4 x 4 sprite at sequence (32, 32) from frame 0; a two-frame sprite (blue,
//   then yellow; 1 frame per game frame) at (40, 32) keyed from frame 10; a
//   hidden track with a green sprite at (48, 32); a clip track whose mask
//   (red) and subject (green) show sprites at (56, 32) and (58, 32).
// - el_sound (seq_sound): an audio key of a 440 Hz tone over frames 0..20.
// - el_muted (seq_muted): volume 0, an audio key of a 660 Hz tone over
//   frames 20..60.
// - el_gc (seq_gc): moments at 3.2 (scr_gc_first) and 3.6 (scr_gc_second).
// - el_witness (seq_witness): a moment at 3.8 (scr_gc_witness).
// - sprite 3 (spr_timed) plays a sequence of its own at 12 frames per game
//   frame with the messages "first" at 0 and "second" at 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sequencesgame
{

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
constexpr double kToneHz = 440.0;
constexpr double kMutedToneHz = 660.0;
// Game frames per second: the tones' keys are frames of the sequences, at
// one sequence frame per game frame.
constexpr int32_t kGameSpeed = 30;

// The game data; the tones are sampled at `toneRate`.
std::vector<uint8_t> GameImage(int32_t toneRate);

} // namespace sequencesgame
