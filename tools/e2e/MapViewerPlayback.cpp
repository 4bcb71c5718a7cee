/*
 * Turns a small text script of key, click and wait commands into a recorded input stream, one
 * fixed-size encoded frame per step. MapViewerPlayback_Build splits the script into numbered lines
 * of words, and Run walks them with a shared index, calling itself for the body of a repeat.
 * Writer makes the frames, remembers the pointer position between commands and stops at the step
 * limit. A failed script yields an error text and no bytes.
 */
#include "tools/e2e/MapViewerPlayback.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"

#include <cstring>
#include <sstream>

namespace
{

struct NamedKey
{
    const char* name;
    int code;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", 13}, {"Space", 32}, {"Left", 37}, {"Up", 38}, {"Right", 39}, {"Down", 40},
};
constexpr int kLeftButton = 0; // index of button 1

// Build and Run fill the first three members by position, so their order must stay as it is. The
// result is borrowed and must outlive the writer.
struct Writer
{
    PlaybackResult* result;
    int64_t maxSteps = kPlaybackMaxSteps;
    int windowScale = kPlaybackMinScale;
    int pointerX = 0;
    int pointerY = 0;

    // The limit is tested before anything is written, so `steps` never counts a frame that is
    // missing from `bytes`. Frames added before a refusal stay in place.
    bool Frame(const FrameInput& frame)
    {
        if (result->steps >= maxSteps)
            return false;
        uint8_t bytes[kInputFileFrameSize];
        InputFile_EncodeFrame(frame, bytes);
        result->bytes.insert(result->bytes.end(), bytes, bytes + kInputFileFrameSize);
        ++result->steps;
        return true;
    }
    // Zero means no key or button activity. The pointer is filled in, in both places a frame holds
    // it, so that an idle or key step after a click leaves it where it was instead of jumping to
    // 0,0.
    FrameInput Blank() const
    {
        FrameInput frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.mouse[0].x = pointerX;
        frame.mouse[0].y = pointerY;
        frame.mouseX = pointerX;
        frame.mouseY = pointerY;
        return frame;
    }
    bool Idle(int64_t steps)
    {
        for (int64_t i = 0; i < steps; ++i)
            if (!Frame(Blank()))
                return false;
        return true;
    }
    // Takes two steps, a press and a release. The code indexes the frame's key arrays directly, so
    // it has to come from MapViewerPlayback_KeyCode, whose nonzero results run from 13 to 90.
    bool Key(int code)
    {
        FrameInput down = Blank();
        down.keyDown[code] = 1;
        down.keyPressed[code] = 1;
        down.key = code;
        down.lastKey = code;
        FrameInput up = Blank();
        up.keyReleased[code] = 1;
        up.lastKey = code;
        return Frame(down) && Frame(up);
    }
    bool Click(int x, int y)
    {
        // Set before Blank is called, so both frames carry the new position, and later commands
        // keep it.
        pointerX = x;
        pointerY = y;
        FrameInput down = Blank();
        down.mouse[0].down[kLeftButton] = 1;
        down.mouse[0].pressed[kLeftButton] = 1;
        // The button fields count from 1, with 0 left for none, while the arrays above are indexed
        // from 0.
        down.mouse[0].button = 1;
        down.mouse[0].lastButton = 1;
        FrameInput up = Blank();
        up.mouse[0].released[kLeftButton] = 1;
        up.mouse[0].lastButton = 1;
        return Frame(down) && Frame(up);
    }
};

// `words` must not be empty, because Run reads the first one unchecked. `number` is the line's
// place in the script, counted from 1.
struct Line
{
    int number;
    std::vector<std::string> words;
};

bool Run(Writer& writer, const std::vector<Line>& lines, size_t* at, bool inRepeat, std::string* error);

bool Fail(const Line& line, const std::string& why, std::string* error)
{
    *error = "line " + std::to_string(line.number) + ": " + why;
    return false;
}

// Takes decimal digits only, so a sign is refused. Nine digits at most, 999999999, keep the sum
// far from overflow without a check in the loop.
bool Number(const std::string& text, int64_t low, int64_t high, int64_t* out)
{
    if (text.empty() || text.size() > 9)
        return false;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Runs lines from *at until the end (or the "end" closing a repeat).
bool Run(Writer& writer, const std::vector<Line>& lines, size_t* at, bool inRepeat, std::string* error)
{
    constexpr int64_t kMaxCoordinate = 1 << 16;
    while (*at < lines.size())
    {
        const Line& line = lines[*at];
        const std::string& verb = line.words[0];
        // Moved on before the verb is handled, so a repeat finds its body at `*at`, and "end"
        // returns with `*at` just past itself.
        ++*at;
        int64_t a = 0;
        int64_t b = 0;
        if (verb == "end")
            return inRepeat ? true : Fail(line, "\"end\" without \"repeat\"", error);
        // A number out of range makes the condition false, and the line falls through to the
        // "cannot read" error at the bottom of the chain.
        if (verb == "idle" && line.words.size() == 2 && Number(line.words[1], 0, writer.maxSteps, &a))
        {
            if (!writer.Idle(a))
                return Fail(line, "too many steps", error);
        }
        else if (verb == "key" && line.words.size() == 2)
        {
            const int code = MapViewerPlayback_KeyCode(line.words[1]);
            if (code == 0)
                return Fail(line, "unknown key \"" + line.words[1] + "\"", error);
            if (!writer.Key(code))
                return Fail(line, "too many steps", error);
        }
        else if ((verb == "click" || verb == "roomclick") && line.words.size() == 3 &&
                 Number(line.words[1], 0, kMaxCoordinate, &a) && Number(line.words[2], 0, kMaxCoordinate, &b))
        {
            // Room positions are multiplied up to window pixels: at scale 3, "roomclick 10 20"
            // clicks at 30,60.
            const int64_t scale = verb == "roomclick" ? writer.windowScale : 1;
            if (!writer.Click(static_cast<int>(a * scale), static_cast<int>(b * scale)))
                return Fail(line, "too many steps", error);
        }
        else if (verb == "repeat" && line.words.size() == 2 && Number(line.words[1], 0, kPlaybackMaxRepeat, &a))
        {
            // Each pass goes back to this index. With "repeat 2", "idle 1", "end" at indexes 0 to
            // 2, the body is 1 and each pass leaves `*at` at 3, where the outer walk goes on.
            const size_t body = *at;
            if (a == 0)
            {
                // Skip the body: run it into a throw-away writer.
                PlaybackResult skipped;
                // The body is still checked, and nested repeats are matched to their own "end", so
                // a mistake in it fails the script even at a count of 0. The scratch writer has
                // its own step count and pointer, which leaves the real ones untouched.
                Writer scratch{&skipped, writer.maxSteps, writer.windowScale};
                if (!Run(scratch, lines, at, true, error))
                    return false;
                continue;
            }
            for (int64_t i = 0; i < a; ++i)
            {
                *at = body;
                if (!Run(writer, lines, at, true, error))
                    return false;
            }
        }
        else
            return Fail(line,
                        "cannot read \"" + verb + "\" with " + std::to_string(line.words.size() - 1) + " argument(s)",
                        error);
    }
    // The lines ran out inside a body. No single line is to blame, so the message has no line
    // number.
    if (inRepeat)
    {
        *error = "\"repeat\" without \"end\"";
        return false;
    }
    return true;
}

} // namespace

// Returns 0 for an unknown name. The longer names must match exactly, so "enter" is unknown, but a
// letter may be in either case: "a" gives 97 - 97 + 65 = 65, the same as "A".
int MapViewerPlayback_KeyCode(const std::string& name)
{
    for (const NamedKey& key : kNamedKeys)
        if (name == key.name)
            return key.code;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return name[0];
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return name[0] - 'a' + 'A';
    return 0;
}

PlaybackResult MapViewerPlayback_Build(const std::string& script, int64_t maxSteps, int windowScale)
{
    PlaybackResult result;
    if (windowScale < kPlaybackMinScale || windowScale > kPlaybackMaxScale)
    {
        result.error = "window scale " + std::to_string(windowScale) + " out of range";
        return result;
    }
    std::vector<Line> lines;
    std::istringstream in(script);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number)
    {
        std::istringstream words(text);
        Line line{number, {}};
        std::string word;
        while (words >> word)
            line.words.push_back(word);
        // Only a '#' that starts the first word makes a comment; in "idle 5 # wait" the rest
        // counts as extra arguments and the line is refused. Dropped lines still advance `number`,
        // so errors name the line as the script's author sees it.
        if (!line.words.empty() && line.words[0][0] != '#')
            lines.push_back(std::move(line));
    }
    Writer writer{&result, maxSteps, windowScale};
    size_t at = 0;
    result.ok = Run(writer, lines, &at, false, &result.error);
    // Drops the frames written before the error, so that half a script cannot be played. `steps`
    // keeps its count.
    if (!result.ok)
        result.bytes.clear();
    return result;
}
