// The building blocks of the game's synthesised sounds: note and chord
// names, pulse and triangle voices with their envelopes, noise drums, and a
// loop buffer that folds what rings past its end back onto its start.
//
// All arithmetic is plain IEEE addition, multiplication and division on
// constant tables (no library transcendental functions, no C library
// randomness), so the same calls give the same samples on every machine.
#pragma once

#include "tools/assets/AssetSound.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

constexpr int32_t kChipStepsPerBar = 16; // sixteenth notes
constexpr int32_t kChipNotesPerOctave = 12;
constexpr int32_t kChipNoPitch = -1;
constexpr int32_t kChipMaxChordTones = 4;
constexpr double kChipNoiseScale = 2147483648.0; // int32 range to [-1, 1)

// One token of a score: a note, a chord or a rest, with its length in steps.
struct ChipToken
{
    std::string_view text;
    int32_t steps;
};

struct ChipChord
{
    int32_t root = kChipNoPitch; // pitch class
    int32_t count = 0;
    int32_t intervals[kChipMaxChordTones] = {};
};

enum class ChipWave
{
    Pulse,
    Triangle,
};

struct ChipVoice
{
    ChipWave wave;
    double duty; // pulse only
    double gain;
    double attack;       // seconds
    double decay;        // seconds from full level to `sustain`
    double sustain;      // level
    double release;      // seconds after the gate closes
    double gap;          // seconds the gate closes before the note's end
    double vibratoDepth; // fraction of the frequency
    double vibratoRate;  // Hz
    double vibratoDelay; // seconds
};

// A sample buffer that folds everything written past either end back onto
// the loop, so a note ringing past the end of the loop sounds at its start.
struct ChipLoop
{
    std::vector<double> data;

    void Add(int64_t at, double v)
    {
        int64_t n = static_cast<int64_t>(data.size());
        if (n == 0)
            return;
        int64_t i = at % n;
        data[static_cast<size_t>(i < 0 ? i + n : i)] += v;
    }
};

// xorshift32: the noise of the drums and effects. The state must not be 0.
struct ChipNoise
{
    uint32_t state;

    double Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(static_cast<int32_t>(state)) / kChipNoiseScale;
    }
};

enum class ChipDrum
{
    Kick,
    Snare,
    Hat,
    OpenHat,
};

struct ChipDrumSound
{
    char symbol; // its letter in a drum pattern
    ChipDrum drum;
    double gain;
    double length;     // seconds
    double decay;      // amplitude factor per sample
    double pitchStart; // Hz of the tone part (kick, snare body)
    double pitchEnd;
    double pitchFall; // frequency factor per sample
};

inline constexpr ChipDrumSound kChipDrums[] = {
    {'k', ChipDrum::Kick, 0.55, 0.22, 0.99985, 150.0, 42.0, 0.99955},
    {'s', ChipDrum::Snare, 0.26, 0.16, 0.99930, 190.0, 150.0, 0.99990},
    {'h', ChipDrum::Hat, 0.10, 0.05, 0.99800, 0.0, 0.0, 1.0},
    {'o', ChipDrum::OpenHat, 0.09, 0.20, 0.99950, 0.0, 0.0, 1.0},
};

// Equal-tempered frequency of a MIDI note (A4 = 69 = 440 Hz).
double ChipSynth_NoteFrequency(int32_t midi);

// Splits "E5:2 r:4 G5" into tokens; a token without ":n" lasts one step.
// A malformed length gives 0 steps, which ChipSynth_TotalSteps refuses.
std::vector<ChipToken> ChipSynth_Tokenize(std::string_view score);

// Steps the tokens fill, or -1 when one of them has no length.
int32_t ChipSynth_TotalSteps(const std::vector<ChipToken>& tokens);

// "C#5" -> 73 ("Bb4" flats too); kChipNoPitch for a rest or anything else.
int32_t ChipSynth_ParseNote(std::string_view text);

// "Am", "D7", "Cmaj7", "Esus4", "Bdim", "F" ...; root kChipNoPitch when the
// name is not one of them.
ChipChord ChipSynth_ParseChord(std::string_view text);

// Tone `index` of the chord counted upwards from its root at `rootMidi`
// (past the last tone it starts again an octave higher).
int32_t ChipSynth_ChordTone(const ChipChord& chord, int32_t rootMidi, int32_t index);

// The root's MIDI note within the octave that starts at `lowest`.
int32_t ChipSynth_RootFrom(const ChipChord& chord, int32_t lowest);

// A phase in [0, 2) brought back into [0, 1).
double ChipSynth_Wrap(double phase);

// -1 at phase 0, +1 at phase 0.5.
double ChipSynth_Triangle(double phase);

// One sample of the voice's wave at `phase` advancing `dt` per sample;
// pulse edges are band-limited and the pulse has no offset.
double ChipSynth_Oscillator(const ChipVoice& voice, double phase, double dt);

// Adds one note of `length` samples from `start`, its release after it.
void ChipSynth_RenderNote(ChipLoop& out, const ChipVoice& voice, int64_t start, int64_t length, int32_t midi,
                          double velocity);

// Adds one drum hit from `start`; its noise is seeded by the position, so a
// pattern sounds the same on every run.
void ChipSynth_RenderDrum(ChipLoop& out, const ChipDrumSound& d, int64_t start, double level);

// Adds echoes `delay` and twice `delay` samples late, around the loop.
void ChipSynth_Echo(ChipLoop& loop, int32_t delay, double gain);

// A one-pole low-pass (coefficient `a`, 1 = none) run around the loop: the
// first lap only settles the filter to the state the loop's end leaves.
void ChipSynth_Smooth(std::vector<double>& data, double a);

// Scales the mix so its peak is `peakTarget` of full scale and rounds it to
// 44100 Hz mono 16-bit samples.
AssetSound ChipSynth_ToSound(const std::vector<double>& data, double peakTarget);
