#include "tools/assets/GameAudio.h"

#include "tools/assets/ChipSynth.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace
{
constexpr double kRate = kGameAudioSampleRate;
constexpr int32_t kStepsPerBeat = 4;
constexpr double kOffBeatLevel = 0.75;
constexpr double kMusicPeak = 0.70;  // of full scale: headroom for the decoder
constexpr double kEffectPeak = 0.60; // effects sit under the music

struct Song
{
    int32_t samplesPerStep;
    int32_t bars;
    std::string_view chords; // chord tokens with lengths
    std::string_view lead;   // note tokens with lengths; "r" rests
    ChipVoice leadVoice;
    // One bar each, repeated: bass degrees ('1' root, '3', '5', '7' chord
    // tones, '8' root an octave up), arpeggio tones ('0'..'9' chord tone
    // index, 'c' the whole chord), drums ('k', 's', 'h', 'o'); '.' holds
    // the previous note, '-' silences it.
    std::string_view bass;
    std::string_view arp;
    std::string_view drums;
    std::string_view hats;
    ChipVoice bassVoice;
    ChipVoice arpVoice;
    int32_t bassLowest; // MIDI note where the bass octave starts
    int32_t arpLowest;
    int32_t echoSteps; // 0: dry
    double echoGain;
    double smoothing; // one-pole low-pass coefficient (1: none)
};

// Voices: wave, duty, gain, attack, decay, sustain, release, gap, vibrato depth, rate, delay.
constexpr ChipVoice kBrightLead = {ChipWave::Pulse, 0.25, 0.30, 0.004, 0.10, 0.65, 0.05, 0.012, 0.004, 5.5, 0.15};
constexpr ChipVoice kRoundLead = {ChipWave::Pulse, 0.50, 0.26, 0.004, 0.08, 0.60, 0.04, 0.015, 0.003, 5.0, 0.12};
constexpr ChipVoice kDarkLead = {ChipWave::Pulse, 0.50, 0.26, 0.015, 0.25, 0.55, 0.12, 0.010, 0.005, 4.5, 0.20};
constexpr ChipVoice kGhostLead = {ChipWave::Triangle, 0.50, 0.42, 0.030, 0.30, 0.70, 0.25, 0.020, 0.007, 4.0, 0.25};
constexpr ChipVoice kBass = {ChipWave::Triangle, 0.50, 0.36, 0.003, 0.06, 0.80, 0.03, 0.010, 0.0, 0.0, 0.0};
constexpr ChipVoice kDeepBass = {ChipWave::Triangle, 0.50, 0.42, 0.010, 0.30, 0.70, 0.10, 0.010, 0.0, 0.0, 0.0};
constexpr ChipVoice kArp = {ChipWave::Pulse, 0.125, 0.075, 0.002, 0.05, 0.45, 0.02, 0.004, 0.0, 0.0, 0.0};
constexpr ChipVoice kStab = {ChipWave::Pulse, 0.25, 0.055, 0.003, 0.06, 0.50, 0.03, 0.008, 0.0, 0.0, 0.0};
constexpr ChipVoice kSoftArp = {ChipWave::Pulse, 0.25, 0.060, 0.006, 0.12, 0.40, 0.06, 0.004, 0.0, 0.0, 0.0};
constexpr ChipVoice kShimmer = {ChipWave::Pulse, 0.125, 0.050, 0.004, 0.08, 0.35, 0.08, 0.002, 0.0, 0.0, 0.0};

// Bright: C major, an upward lead over a bouncing bass, 140 beats a minute.
constexpr Song kTitle = {
    .samplesPerStep = 4725,
    .bars = 8,
    .chords = "C:16 G:16 Am:16 F:16 C:16 G:16 F:16 G:16",
    .lead = "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 "
            "D5:2 G5:2 B5:4 A5:2 G5:2 D5:4 "
            "C5:2 E5:2 A5:4 G5:2 E5:2 C5:2 E5:2 "
            "F5:4 A5:2 G5:2 F5:2 E5:2 D5:4 "
            "E5:2 G5:2 C6:4 D6:2 C6:2 B5:2 C6:2 "
            "D6:6 B5:2 G5:4 A5:2 B5:2 "
            "A5:2 C6:2 F6:4 E6:2 C6:2 A5:4 "
            "G5:4 B5:2 D6:2 r:2 D5:2 E5:2 F5:2",
    .leadVoice = kBrightLead,
    .bass = "1.8.5.8.1.8.5.8.",
    .arp = "0123012301230123",
    .drums = "k...s...k.k.s...",
    .hats = "h.h.h.h.h.h.h.ho",
    .bassVoice = kBass,
    .arpVoice = kArp,
    .bassLowest = 40,
    .arpLowest = 60,
    .echoSteps = 0,
    .echoGain = 0.0,
    .smoothing = 0.55,
};

// Cheerful: G major, dotted skipping rhythm over off-beat chords, 120 a minute.
constexpr Song kMap = {
    .samplesPerStep = 5500,
    .bars = 8,
    .chords = "G:16 Em:16 C:16 D:16 G:16 Em:16 Am:8 D7:8 G:8 D7:8",
    .lead = "D5:3 B4:1 G4:2 B4:2 D5:4 G5:4 "
            "E5:3 D5:1 B4:2 E5:2 G5:4 F#5:2 E5:2 "
            "E5:3 D5:1 C5:2 E5:2 G5:4 E5:4 "
            "F#5:3 E5:1 D5:2 F#5:2 A5:6 r:2 "
            "B5:3 A5:1 G5:2 D5:2 B4:2 D5:2 G5:4 "
            "G5:3 F#5:1 E5:2 B4:2 E5:2 G5:2 B5:4 "
            "A5:2 G5:2 E5:2 C5:2 D5:2 F#5:2 A5:2 C6:2 "
            "B5:4 G5:2 D5:2 F#5:2 E5:2 D5:2 C5:2",
    .leadVoice = kRoundLead,
    .bass = "1...5.5.1...5.3.",
    .arp = "--c.--c.--c.--c.",
    .drums = "k.....k.s...k...",
    .hats = "..h...h...h...h.",
    .bassVoice = kBass,
    .arpVoice = kStab,
    .bassLowest = 40,
    .arpLowest = 60,
    .echoSteps = 0,
    .echoGain = 0.0,
    .smoothing = 0.6,
};

// Dark: D minor, slow long notes over a heavy bass and a creeping arpeggio.
constexpr Song kDungeon = {
    .samplesPerStep = 6400,
    .bars = 8,
    .chords = "Dm:16 Bb:16 Gm:16 A:16 Dm:16 Bb:16 Gm:8 A7:8 Dm:8 A:8",
    .lead = "D5:6 E5:2 F5:4 E5:2 D5:2 "
            "D5:6 C5:2 Bb4:4 A4:4 "
            "G4:6 A4:2 Bb4:4 D5:2 C5:2 "
            "C#5:8 E5:4 A4:4 "
            "F5:6 G5:2 A5:4 G5:2 F5:2 "
            "F5:4 D5:4 Bb4:4 D5:2 F5:2 "
            "G5:4 Bb5:2 G5:2 E5:4 C#5:2 E5:2 "
            "D5:8 A4:4 C#5:4",
    .leadVoice = kDarkLead,
    .bass = "1.......1.-.1.5.",
    .arp = "0.1.2.1.0.1.2.1.",
    .drums = "k.......k.k...s.",
    .hats = "................",
    .bassVoice = kDeepBass,
    .arpVoice = kSoftArp,
    .bassLowest = 33,
    .arpLowest = 50,
    .echoSteps = 3,
    .echoGain = 0.35,
    .smoothing = 0.45,
};

// Mysterious: E minor turning to F and B, a floating triangle lead over a
// shimmering echoed arpeggio and no beat.
constexpr Song kSpecial = {
    .samplesPerStep = 5200,
    .bars = 8,
    .chords = "Em:16 Cmaj7:16 Am:16 B:16 Em:16 F:16 C:16 B7:16",
    .lead = "B4:8 E5:4 F#5:4 "
            "G5:8 E5:4 B4:4 "
            "C5:6 B4:2 A4:8 "
            "D#5:8 F#5:4 B4:4 "
            "E5:4 G5:4 B5:8 "
            "A5:6 G5:2 F5:8 "
            "E5:6 D5:2 C5:4 E5:4 "
            "D#5:8 r:4 F#4:4",
    .leadVoice = kGhostLead,
    .bass = "1...............",
    .arp = "0123210301232103",
    .drums = "................",
    .hats = "....h.......h...",
    .bassVoice = kDeepBass,
    .arpVoice = kShimmer,
    .bassLowest = 40,
    .arpLowest = 64,
    .echoSteps = 3,
    .echoGain = 0.45,
    .smoothing = 0.5,
};

constexpr const Song* kSongs[] = {&kTitle, &kMap, &kDungeon, &kSpecial}; // by GameMusic

int64_t StepStart(const Song& song, int32_t step)
{
    return static_cast<int64_t>(step) * song.samplesPerStep;
}

bool RenderLead(ChipLoop& out, const Song& song, int32_t loopSteps)
{
    std::vector<ChipToken> tokens = ChipSynth_Tokenize(song.lead);
    if (ChipSynth_TotalSteps(tokens) != loopSteps)
        return false;
    int32_t step = 0;
    for (const ChipToken& t : tokens)
    {
        int32_t midi = ChipSynth_ParseNote(t.text);
        if (midi == kChipNoPitch && t.text != "r")
            return false;
        if (midi != kChipNoPitch)
            ChipSynth_RenderNote(out, song.leadVoice, StepStart(song, step), StepStart(song, t.steps), midi, 1.0);
        step += t.steps;
    }
    return true;
}

// The chord sounding at every step of the loop.
bool ChordsByStep(const Song& song, int32_t loopSteps, std::vector<ChipChord>* byStep)
{
    std::vector<ChipToken> tokens = ChipSynth_Tokenize(song.chords);
    if (ChipSynth_TotalSteps(tokens) != loopSteps)
        return false;
    for (const ChipToken& t : tokens)
    {
        ChipChord chord = ChipSynth_ParseChord(t.text);
        if (chord.root == kChipNoPitch)
            return false;
        byStep->insert(byStep->end(), static_cast<size_t>(t.steps), chord);
    }
    return true;
}

// Steps that a pattern note at `step` lasts: up to the next symbol that is not '.'.
int32_t HeldSteps(std::string_view pattern, int32_t step, int32_t loopSteps)
{
    int32_t n = 1;
    int32_t size = static_cast<int32_t>(pattern.size());
    while (step + n < loopSteps && pattern[static_cast<size_t>((step + n) % size)] == '.')
        ++n;
    return n;
}

int32_t BassDegree(char symbol)
{
    switch (symbol)
    {
    case '1':
        return 0;
    case '3':
        return 1;
    case '5':
        return 2;
    case '7':
        return 3;
    case '8':
        return -1;
    default:
        return -2;
    }
}

bool RenderPatterns(ChipLoop& out, const Song& song, int32_t loopSteps, const std::vector<ChipChord>& chords)
{
    if (song.bass.size() != kChipStepsPerBar || song.arp.size() != kChipStepsPerBar ||
        song.drums.size() != kChipStepsPerBar || song.hats.size() != kChipStepsPerBar)
        return false;
    for (int32_t step = 0; step < loopSteps; ++step)
    {
        size_t s = static_cast<size_t>(step % kChipStepsPerBar);
        const ChipChord& chord = chords[static_cast<size_t>(step)];
        int64_t start = StepStart(song, step);
        int32_t degree = BassDegree(song.bass[s]);
        if (degree != -2)
        {
            int32_t root = ChipSynth_RootFrom(chord, song.bassLowest);
            int32_t midi =
                degree == -1 ? root + kChipNotesPerOctave : ChipSynth_ChordTone(chord, root, degree % chord.count);
            ChipSynth_RenderNote(out, song.bassVoice, start, StepStart(song, HeldSteps(song.bass, step, loopSteps)),
                                 midi, 1.0);
        }
        // Beats ring out a little above the steps between them, which gives
        // the running arpeggios and hats their pulse.
        double accent = step % kStepsPerBeat == 0 ? 1.0 : kOffBeatLevel;
        char a = song.arp[s];
        int32_t arpRoot = ChipSynth_RootFrom(chord, song.arpLowest);
        int64_t arpLength = StepStart(song, HeldSteps(song.arp, step, loopSteps));
        if (a >= '0' && a <= '9')
            ChipSynth_RenderNote(out, song.arpVoice, start, arpLength, ChipSynth_ChordTone(chord, arpRoot, a - '0'),
                                 accent);
        else if (a == 'c')
            for (int32_t i = 0; i < chord.count; ++i)
                ChipSynth_RenderNote(out, song.arpVoice, start, arpLength, ChipSynth_ChordTone(chord, arpRoot, i),
                                     accent);
        for (std::string_view line : {song.drums, song.hats})
            for (const ChipDrumSound& d : kChipDrums)
                if (line[s] == d.symbol)
                    ChipSynth_RenderDrum(out, d, start, accent);
    }
    return true;
}

AssetSound RenderSong(const Song& song)
{
    int32_t loopSteps = song.bars * kChipStepsPerBar;
    ChipLoop loop;
    loop.data.assign(static_cast<size_t>(StepStart(song, loopSteps)), 0.0);
    std::vector<ChipChord> chords;
    // A score that does not fill its loop exactly gives no sound at all.
    if (!ChordsByStep(song, loopSteps, &chords) || !RenderLead(loop, song, loopSteps) ||
        !RenderPatterns(loop, song, loopSteps, chords))
        return AssetSound{kGameAudioSampleRate, kGameAudioChannels, {}};
    if (song.echoSteps > 0)
        ChipSynth_Echo(loop, song.echoSteps * song.samplesPerStep, song.echoGain);
    ChipSynth_Smooth(loop.data, song.smoothing);
    return ChipSynth_ToSound(loop.data, kMusicPeak);
}

constexpr double kEffectFade = 0.006; // seconds: every effect ends at silence

std::vector<double> Silence(double seconds)
{
    return std::vector<double>(static_cast<size_t>(seconds * kRate), 0.0);
}

void FadeEnds(std::vector<double>& data)
{
    size_t fade = static_cast<size_t>(kEffectFade * kRate);
    size_t n = data.size();
    for (size_t i = 0; i < fade && i < n; ++i)
    {
        double g = static_cast<double>(i) / static_cast<double>(fade);
        data[i] *= g;
        data[n - 1 - i] *= g;
    }
}

constexpr double kBlipAttack = 0.001; // seconds: a tone starts without a click

// A pulse tone with an exponential fall.
struct EffectTone
{
    double from;    // seconds into the effect
    double seconds; // how long it sounds
    std::string_view note;
    double duty;
    double decay; // amplitude factor per sample
};

// A falling triangle thud under a rumble of darkened noise.
struct EffectThud
{
    double pitchStart; // Hz
    double pitchEnd;
    double pitchFall; // frequency factor per sample
    double decay;     // amplitude factor per sample
    double rumbleGain;
    double rumbleSmoothing; // one-pole low-pass coefficient of the noise
    double rumbleDecay;
    uint32_t seed;
};

constexpr int32_t kMaxEffectTones = 2;

struct EffectSpec
{
    double seconds;
    int32_t toneCount;
    EffectTone tones[kMaxEffectTones];
    bool thud;
};

constexpr EffectThud kDoorThud = {180.0, 45.0, 0.99990, 0.99985, 2.4, 0.06, 0.99975, 0x2545F491u};

// By GameEffect: a bright two-tone tick; a quick rising step; a heavy door
// with a low two-note fall.
constexpr EffectSpec kEffects[] = {
    {0.045, 2, {{0.0, 0.045, "E6", 0.5, 0.99880}, {0.012, 0.033, "B6", 0.5, 0.99880}}, false},
    {0.13, 2, {{0.0, 0.05, "G5", 0.25, 0.99990}, {0.045, 0.085, "D6", 0.25, 0.99960}}, false},
    {0.45, 2, {{0.02, 0.18, "A3", 0.5, 0.99985}, {0.16, 0.28, "D3", 0.5, 0.99985}}, true},
};

void AddTone(std::vector<double>& data, const EffectTone& tone)
{
    ChipVoice v = {ChipWave::Pulse, tone.duty, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    size_t start = static_cast<size_t>(tone.from * kRate);
    size_t count = static_cast<size_t>(tone.seconds * kRate);
    double phase = 0.0, amp = 1.0, dt = ChipSynth_NoteFrequency(ChipSynth_ParseNote(tone.note)) / kRate;
    size_t attack = static_cast<size_t>(kBlipAttack * kRate);
    for (size_t k = 0; k < count && start + k < data.size(); ++k)
    {
        double edge = k < attack ? static_cast<double>(k) / static_cast<double>(attack) : 1.0;
        data[start + k] += amp * edge * ChipSynth_Oscillator(v, phase, dt);
        phase = ChipSynth_Wrap(phase + dt);
        amp *= tone.decay;
    }
}

void AddThud(std::vector<double>& data, const EffectThud& thud)
{
    ChipNoise noise{thud.seed};
    double f = thud.pitchStart, phase = 0.0, amp = 1.0, rumble = 0.0, rumbleAmp = thud.rumbleGain;
    for (double& x : data)
    {
        rumble += thud.rumbleSmoothing * (noise.Next() - rumble);
        x += amp * ChipSynth_Triangle(phase) + rumbleAmp * rumble;
        phase = ChipSynth_Wrap(phase + f / kRate);
        f = f * thud.pitchFall < thud.pitchEnd ? thud.pitchEnd : f * thud.pitchFall;
        amp *= thud.decay;
        rumbleAmp *= thud.rumbleDecay;
    }
}

AssetSound RenderEffect(const EffectSpec& spec)
{
    std::vector<double> data = Silence(spec.seconds);
    if (spec.thud)
        AddThud(data, kDoorThud);
    for (int32_t i = 0; i < spec.toneCount; ++i)
        AddTone(data, spec.tones[i]);
    FadeEnds(data);
    return ChipSynth_ToSound(data, kEffectPeak);
}
} // namespace

AssetSound GameAudio_Music(GameMusic music)
{
    size_t i = static_cast<size_t>(music);
    if (i >= sizeof(kSongs) / sizeof(kSongs[0]))
        return AssetSound{kGameAudioSampleRate, kGameAudioChannels, {}};
    return RenderSong(*kSongs[i]);
}

AssetSound GameAudio_Effect(GameEffect effect)
{
    size_t i = static_cast<size_t>(effect);
    if (i >= sizeof(kEffects) / sizeof(kEffects[0]))
        return AssetSound{kGameAudioSampleRate, kGameAudioChannels, {}};
    return RenderEffect(kEffects[i]);
}

AssetSound GameAudio_Sound(const GameSoundEntry& entry)
{
    if (entry.kind == GameSoundKind::Music)
        return GameAudio_Music(static_cast<GameMusic>(entry.which));
    return GameAudio_Effect(static_cast<GameEffect>(entry.which));
}
