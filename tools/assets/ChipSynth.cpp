/*
 * Turns score text into notes and chords, and mixes pulse, triangle and noise sounds into a buffer
 * of doubles that ends up as 16-bit samples. Tokens from the splitter go to the note and chord
 * parsers, whose MIDI numbers the note renderer converts to a frequency. Both renderers add to the
 * same ChipLoop, so their order does not matter except for rounding. Echo and smoothing rework
 * what is already in the buffer, and the final conversion measures the peak, so it has to come
 * after them.
 */
#include "tools/assets/ChipSynth.h"

#include "tools/assets/GameAudio.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace
{
constexpr double kRate = kGameAudioSampleRate;
constexpr int32_t kMidiOctaveOffset = 1; // MIDI note = 12 * (octave + 1) + pitch class
constexpr int32_t kMidiC4 = 60;
constexpr double kInt16Full = 32767.0;

// Equal temperament from C4 to B4; other octaves double or halve these.
constexpr double kOctave4[kChipNotesPerOctave] = {
    261.6255653005986,  277.1826309768721, 293.6647679174076,  311.1269837220809, 329.6275569128699,
    349.2282314330039,  369.9944227116344, 391.99543598174927, 415.3046975799451, 440.0,
    466.16376151808993, 493.8833012561241,
};

constexpr int32_t kMaxTokenSteps = 4 * kChipStepsPerBar;

// "4" -> 4; 0 for anything that is not a length from 1 to kMaxTokenSteps.
int32_t ParseSteps(std::string_view digits)
{
    int32_t steps = 0;
    for (char c : digits)
    {
        // Testing `steps` before it is multiplied stops a long digit string from overflowing: it
        // is at most 64 here, so the next value is at most 649.
        if (c < '0' || c > '9' || steps > kMaxTokenSteps)
            return 0;
        steps = steps * 10 + (c - '0');
    }
    return steps <= kMaxTokenSteps ? steps : 0;
}

// Pitch class of the note letter and accidental at the start of `text`, and
// how many characters they take; kChipNoPitch when it is not a note name.
int32_t PitchClass(std::string_view text, size_t* used)
{
    constexpr int32_t kLetters[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return kChipNoPitch;
    int32_t pc = kLetters[text[0] - 'A'];
    *used = 1;
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b'))
    {
        pc += text[1] == '#' ? 1 : -1;
        *used = 2;
    }
    // Adding an octave first keeps the remainder from going negative: "Cb" is 0 - 1 = -1 and
    // becomes 11, while "B#" is 12 and becomes 0.
    return (pc + kChipNotesPerOctave) % kChipNotesPerOctave;
}

// A chord type, matched by everything that follows the root name. Slots past `count` are padding
// and are not copied.
struct ChordQuality
{
    std::string_view suffix;
    int32_t count;
    int32_t intervals[kChipMaxChordTones];
};

constexpr ChordQuality kQualities[] = {
    {"", 3, {0, 4, 7, 0}},      {"m", 3, {0, 3, 7, 0}},    {"7", 4, {0, 4, 7, 10}},  {"m7", 4, {0, 3, 7, 10}},
    {"maj7", 4, {0, 4, 7, 11}}, {"sus4", 3, {0, 5, 7, 0}}, {"dim", 3, {0, 3, 6, 0}},
};

// A band-limited step for the pulse wave's edges (polynomial BLEP), so high
// notes do not alias into a harsh buzz.
double PolyBlep(double t, double dt)
{
    // Just after the edge the correction runs from -1 up to 0, so a pulse that has jumped to +1
    // starts from the midpoint 0.
    if (t < dt)
    {
        double x = t / dt;
        return x + x - x * x - 1.0;
    }
    // Just before the edge it runs from 0 up towards 1, lifting the -1 side to the same midpoint.
    if (t > 1.0 - dt)
    {
        double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// Level at `t` seconds while the gate is open. A zero attack or decay fails its comparison, so
// neither division sees a zero. With sustain 0.6, halfway through the decay gives 0.8.
double Envelope(const ChipVoice& voice, double t)
{
    if (t < voice.attack)
        return t / voice.attack;
    t -= voice.attack;
    if (t < voice.decay)
        return 1.0 - (1.0 - voice.sustain) * (t / voice.decay);
    return voice.sustain;
}

constexpr uint32_t kDrumSeedSpread = 2654435761u; // spreads hit positions over the seeds

constexpr double kDrumFade = 0.004; // seconds of fade at a hit's end
} // namespace

double ChipSynth_NoteFrequency(int32_t midi)
{
    // Rounds down for negative notes too, so the pitch class stays within 0..11: -1 gives octave
    // -1 and pitch class 11.
    int32_t octave =
        (midi >= 0 ? midi / kChipNotesPerOctave : (midi - (kChipNotesPerOctave - 1)) / kChipNotesPerOctave);
    int32_t pitchClass = midi - octave * kChipNotesPerOctave;
    double f = kOctave4[pitchClass];
    for (int32_t o = octave; o < kMidiC4 / kChipNotesPerOctave; ++o)
        f *= 0.5;
    for (int32_t o = kMidiC4 / kChipNotesPerOctave; o < octave; ++o)
        f *= 2.0;
    return f;
}

// The token texts are views into `score`, so its characters must outlive the tokens.
std::vector<ChipToken> ChipSynth_Tokenize(std::string_view score)
{
    std::vector<ChipToken> tokens;
    size_t at = 0;
    while (at < score.size())
    {
        while (at < score.size() && score[at] == ' ')
            ++at;
        size_t end = score.find(' ', at);
        if (end == std::string_view::npos)
            end = score.size();
        if (end > at)
        {
            std::string_view word = score.substr(at, end - at);
            size_t colon = word.find(':');
            tokens.push_back(
                {word.substr(0, colon), colon == std::string_view::npos ? 1 : ParseSteps(word.substr(colon + 1))});
        }
        at = end;
    }
    return tokens;
}

int32_t ChipSynth_TotalSteps(const std::vector<ChipToken>& tokens)
{
    int32_t total = 0;
    for (const ChipToken& t : tokens)
    {
        if (t.steps <= 0)
            return -1;
        total += t.steps;
    }
    return total;
}

int32_t ChipSynth_ParseNote(std::string_view text)
{
    size_t used = 0;
    int32_t pc = PitchClass(text, &used);
    // Exactly one octave digit may follow the name, and the size test must precede the read of
    // `text[used]`. "C#5" has pitch class 1 and gives 12 * (5 + 1) + 1 = 73.
    if (pc == kChipNoPitch || used + 1 != text.size() || text[used] < '0' || text[used] > '8')
        return kChipNoPitch;
    return kChipNotesPerOctave * (text[used] - '0' + kMidiOctaveOffset) + pc;
}

ChipChord ChipSynth_ParseChord(std::string_view text)
{
    ChipChord chord;
    size_t used = 0;
    int32_t pc = PitchClass(text, &used);
    if (pc == kChipNoPitch)
        return chord;
    for (const ChordQuality& q : kQualities)
    {
        // The whole remainder must match, so "Am7" cannot stop at "m". The root is set only here,
        // which leaves an unknown suffix with kChipNoPitch.
        if (text.substr(used) == q.suffix)
        {
            chord.root = pc;
            chord.count = q.count;
            for (int32_t i = 0; i < q.count; ++i)
                chord.intervals[i] = q.intervals[i];
        }
    }
    return chord;
}

// Needs a parsed chord, since a `count` of 0 would divide by zero. For C major at 60, index 4
// takes interval 4 one octave up: 76.
int32_t ChipSynth_ChordTone(const ChipChord& chord, int32_t rootMidi, int32_t index)
{
    return rootMidi + chord.intervals[index % chord.count] + kChipNotesPerOctave * (index / chord.count);
}

int32_t ChipSynth_RootFrom(const ChipChord& chord, int32_t lowest)
{
    // For root 2 and lowest 57, (2 - 9 + 12) % 12 = 5, giving 62.
    return lowest + (chord.root - lowest % kChipNotesPerOctave + kChipNotesPerOctave) % kChipNotesPerOctave;
}

double ChipSynth_Wrap(double phase)
{
    while (phase >= 1.0)
        phase -= 1.0;
    return phase;
}

double ChipSynth_Triangle(double phase)
{
    double v = 4.0 * (phase < 0.5 ? phase : 1.0 - phase) - 1.0;
    return v;
}

double ChipSynth_Oscillator(const ChipVoice& voice, double phase, double dt)
{
    if (voice.wave == ChipWave::Triangle)
        return ChipSynth_Triangle(phase);
    double naive = phase < voice.duty ? 1.0 : -1.0;
    // The second term shifts the phase so that the falling edge at `duty` lands on 0, and is
    // subtracted because that edge goes down.
    double v = naive + PolyBlep(phase, dt) - PolyBlep(ChipSynth_Wrap(phase + 1.0 - voice.duty), dt);
    // The mean of the raw pulse is 2 * duty - 1; at duty 0.25 that is -0.5, so the levels become
    // 1.5 and -0.5.
    return v - (2.0 * voice.duty - 1.0); // no offset, whatever the duty
}

void ChipSynth_RenderNote(ChipLoop& out, const ChipVoice& voice, int64_t start, int64_t length, int32_t midi,
                          double velocity)
{
    double frequency = ChipSynth_NoteFrequency(midi);
    double gate = static_cast<double>(length) / kRate - voice.gap;
    // However short the note, the gate stays open until the attack is complete.
    if (gate < voice.attack)
        gate = voice.attack;
    // The release fades from the level reached at the gate, so a note cut off during its decay
    // does not jump.
    double gateLevel = Envelope(voice, gate);
    int64_t total = static_cast<int64_t>((gate + voice.release) * kRate);
    double phase = 0.0;
    double lfo = 0.25; // the vibrato starts from the true pitch
    double baseDt = frequency / kRate;
    for (int64_t k = 0; k < total; ++k)
    {
        double t = static_cast<double>(k) / kRate;
        double level = t < gate ? Envelope(voice, t) : gateLevel * (1.0 - (t - gate) / voice.release);
        double dt = baseDt;
        if (voice.vibratoDepth > 0.0 && t > voice.vibratoDelay)
        {
            dt = baseDt * (1.0 + voice.vibratoDepth * ChipSynth_Triangle(lfo));
            lfo = ChipSynth_Wrap(lfo + voice.vibratoRate / kRate);
        }
        out.Add(start + k, voice.gain * velocity * level * ChipSynth_Oscillator(voice, phase, dt));
        // Accumulating the phase, instead of computing it from `t`, keeps the wave continuous
        // while vibrato changes `dt`.
        phase = ChipSynth_Wrap(phase + dt);
    }
}

void ChipSynth_RenderDrum(ChipLoop& out, const ChipDrumSound& d, int64_t start, double level)
{
    ChipNoise noise{static_cast<uint32_t>(start * kDrumSeedSpread) | 1u}; // xorshift never leaves 0
    int64_t total = static_cast<int64_t>(d.length * kRate);
    int64_t fade = static_cast<int64_t>(kDrumFade * kRate);
    double amp = 1.0, f = d.pitchStart, phase = 0.0, previous = 0.0;
    for (int64_t k = 0; k < total; ++k)
    {
        double v = 0.0;
        double n = noise.Next();
        switch (d.drum)
        {
        case ChipDrum::Kick:
            v = ChipSynth_Triangle(phase);
            break;
        case ChipDrum::Snare:
            // The tone is multiplied by `amp` here and again in the mix below, so it dies away
            // faster than the noise.
            v = 0.7 * n + 0.5 * ChipSynth_Triangle(phase) * amp;
            break;
        case ChipDrum::Hat:
        case ChipDrum::OpenHat:
            v = 0.5 * (n - previous); // a first difference keeps only the hiss
            break;
        }
        previous = n;
        // Ramps the hit in as well as out, so it neither starts nor stops with a click.
        double edge = k < fade ? static_cast<double>(k) / static_cast<double>(fade)
                               : (total - k < fade ? static_cast<double>(total - k) / static_cast<double>(fade) : 1.0);
        out.Add(start + k, d.gain * level * amp * edge * v);
        amp *= d.decay;
        phase = ChipSynth_Wrap(phase + f / kRate);
        f = f * d.pitchFall < d.pitchEnd ? d.pitchEnd : f * d.pitchFall;
    }
}

void ChipSynth_Echo(ChipLoop& loop, int32_t delay, double gain)
{
    // Echoes are read from a copy, so they are not echoed again. A gain of 0.5 gives repeats at
    // 0.5 and 0.25.
    std::vector<double> dry = loop.data;
    int64_t n = static_cast<int64_t>(dry.size());
    for (int64_t i = 0; i < n; ++i)
    {
        double v = dry[static_cast<size_t>(i)];
        loop.Add(i + delay, gain * v);
        loop.Add(i + 2 * static_cast<int64_t>(delay), gain * gain * v);
    }
}

void ChipSynth_Smooth(std::vector<double>& data, double a)
{
    // `y` carries over from the first pass into the second, which is the one that writes;
    // resetting it between them would leave a seam at the loop point.
    double y = 0.0;
    for (double x : data)
        y += a * (x - y);
    for (double& x : data)
    {
        y += a * (x - y);
        x = y;
    }
}

AssetSound ChipSynth_ToSound(const std::vector<double>& data, double peakTarget)
{
    double peak = 0.0;
    for (double v : data)
        peak = v > peak ? v : (-v > peak ? -v : peak);
    AssetSound sound;
    sound.sampleRate = kGameAudioSampleRate;
    sound.channels = kGameAudioChannels;
    sound.samples.reserve(data.size());
    // Silence gets scale 0 instead of a division by zero.
    double scale = peak > 0.0 ? peakTarget * kInt16Full / peak : 0.0;
    for (double v : data)
    {
        double s = v * scale;
        // The cast truncates towards zero, so half a unit is added away from zero to round to
        // nearest.
        sound.samples.push_back(static_cast<int16_t>(s >= 0.0 ? s + 0.5 : s - 0.5));
    }
    return sound;
}
