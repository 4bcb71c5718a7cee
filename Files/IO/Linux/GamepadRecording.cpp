// The evemu text format reader.
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Files/IO/Linux/GamepadRecording.h"

namespace
{

constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr uint32_t kMaxWord = 0xffff;
constexpr uint32_t kMaxByte = 0xff;

// The blank-separated fields of one line, read in order.
struct LineReader
{
    std::vector<std::string> fields;
    // Index of the first field not yet taken. The parse functions share it through the reader, so
    // the order of their calls is the order of fields in the line.
    size_t next = 0;

    explicit LineReader(const std::string& text)
    {
        std::istringstream stream(text);
        std::string field;
        // Splitting on any white space also drops the carriage return of files with Windows line
        // ends.
        while (stream >> field)
            fields.push_back(field);
    }

    bool Text(std::string* out)
    {
        if (next >= fields.size())
            return false;
        *out = fields[next++];
        return true;
    }
    // Takes the field even when it turns out to be bad, so a caller must give up on the line after
    // a failure. The output is written only on success.
    bool Number(int base, int64_t minimum, int64_t maximum, int64_t* out)
    {
        std::string field;
        if (!Text(&field))
            return false;
        // strtoll sets errno when a number overflows but does not reset it on success, so an old
        // error would otherwise look like a new one.
        errno = 0;
        char* end = nullptr;
        const long long value = strtoll(field.c_str(), &end, base);
        // The end pointer catches fields without digits as well as trailing characters, such as
        // "12x".
        if (errno != 0 || end == field.c_str() || *end != '\0' || value < minimum || value > maximum)
            return false;
        *out = value;
        return true;
    }
    // Accepts the digits with or without a prefix: "1f" and "0x1f" both give 31. The lower bound
    // of 0 refuses negative numbers.
    bool Hex(uint32_t maximum, uint32_t* out)
    {
        int64_t value = 0;
        if (!Number(kHexBase, 0, maximum, &value))
            return false;
        *out = uint32_t(value);
        return true;
    }
    bool Int(int32_t* out)
    {
        int64_t value = 0;
        if (!Number(kDecimalBase, INT32_MIN, INT32_MAX, &value))
            return false;
        *out = int32_t(value);
        return true;
    }
    bool AtEnd() const { return next >= fields.size(); }
};

bool ParseId(LineReader& line, GamepadRecording* recording)
{
    uint32_t values[4] = {};
    for (uint32_t& value : values)
        if (!line.Hex(kMaxWord, &value))
            return false;
    // The fields come in the order of input_id: bus type, vendor, product, version. "I: 0003 1234
    // 5678 0110" gives bus 3 and vendor 0x1234.
    recording->id = input_id{uint16_t(values[0]), uint16_t(values[1]), uint16_t(values[2]), uint16_t(values[3])};
    return line.AtEnd();
}

bool ParseBits(LineReader& line, GamepadRecording* recording)
{
    uint32_t type = 0;
    if (!line.Hex(kRecordingTypeCount - 1, &type))
        return false;
    // A reference, so the count lasts from line to line: a second B: line of the same type goes on
    // where the first stopped. Two lines of eight bytes fill bytes 0 to 7 and 8 to 15.
    int& used = recording->bitBytes[type];
    while (!line.AtEnd())
    {
        uint32_t byte = 0;
        // The room is checked before the byte is read, so a type with too many bytes makes the
        // line malformed instead of writing past its row.
        if (used >= kRecordingBitBytes || !line.Hex(kMaxByte, &byte))
            return false;
        recording->bits[type][used++] = uint8_t(byte);
    }
    return true;
}

bool ParseAbs(LineReader& line, GamepadRecording* recording)
{
    uint32_t code = 0;
    input_absinfo info = {};
    // The code is limited before it is used as an index. "A: 00 0 255 0 15" describes axis 0 with
    // range 0..255, fuzz 0 and flat 15.
    if (!line.Hex(kRecordingAbsCount - 1, &code) || !line.Int(&info.minimum) || !line.Int(&info.maximum) ||
        !line.Int(&info.fuzz) || !line.Int(&info.flat))
        return false;
    // The resolution is optional and stays 0 when left out.
    if (!line.AtEnd() && !line.Int(&info.resolution))
        return false;
    recording->hasAbs[code] = true;
    recording->abs[code] = info;
    return line.AtEnd();
}

bool ParseTime(const std::string& field, input_event* event)
{
    const size_t dot = field.find('.');
    // Both halves must have text: strtoll turns an empty string into 0 with the end pointer on the
    // terminator, which would pass the checks below. "12.000345" gives 12 seconds and 345
    // microseconds.
    if (dot == std::string::npos || dot == 0 || dot + 1 == field.size())
        return false;
    const std::string secondsText = field.substr(0, dot);
    const std::string microsText = field.substr(dot + 1);
    char* end = nullptr;
    errno = 0;
    const long long seconds = strtoll(secondsText.c_str(), &end, kDecimalBase);
    if (errno != 0 || *end != '\0' || seconds < 0)
        return false;
    // errno is still 0 here, because the first conversion would have returned otherwise.
    const long long micros = strtoll(microsText.c_str(), &end, kDecimalBase);
    if (errno != 0 || *end != '\0' || micros < 0 || micros > 999999)
        return false;
    event->time.tv_sec = seconds;
    event->time.tv_usec = micros;
    return true;
}

// In "E: 0.000000 0003 0000 128" the type and code are hexadecimal and the value is decimal: ABS_X
// moves to 128. The event is added only once the whole line has been read.
bool ParseEvent(LineReader& line, GamepadRecording* recording)
{
    input_event event = {};
    std::string time;
    uint32_t type = 0;
    uint32_t code = 0;
    if (!line.Text(&time) || !ParseTime(time, &event) || !line.Hex(kMaxWord, &type) || !line.Hex(kMaxWord, &code) ||
        !line.Int(&event.value) || !line.AtEnd())
        return false;
    event.type = uint16_t(type);
    event.code = uint16_t(code);
    recording->events.push_back(event);
    return true;
}

// One line without its comment; false when it is malformed.
bool ParseLine(const std::string& text, GamepadRecording* recording, bool* named, bool* identified)
{
    // A line without a one-letter tag and colon has to be blank, which is also what remains of a
    // line that held only a comment.
    if (text.size() < 2 || text[1] != ':')
        return text.find_first_not_of(" \t\r") == std::string::npos;
    const char kind = text[0];
    if (kind == 'N')
    {
        const size_t start = text.find_first_not_of(" \t", 2);
        const size_t end = text.find_last_not_of(" \t\r");
        // The length works out for an empty name too: if only a carriage return follows "N:",
        // start is 2 and end is 1, which gives 0 characters.
        recording->name = start == std::string::npos ? "" : text.substr(start, end - start + 1);
        *named = true;
        return true;
    }
    LineReader line(text.substr(2));
    switch (kind)
    {
    case 'I':
        *identified = true;
        return ParseId(line, recording);
    case 'B':
        return ParseBits(line, recording);
    case 'A':
        return ParseAbs(line, recording);
    case 'E':
        return ParseEvent(line, recording);
    default:
        return true; // properties and other descriptions do not concern pads
    }
}

} // namespace

// Clears the recording first and fills it line by line, so after a failure it holds whatever came
// before the bad line. Use it only when this returns true.
bool GamepadRecording_Parse(const std::string& text, GamepadRecording* recording, std::string* error)
{
    *recording = GamepadRecording{};
    std::istringstream lines(text);
    std::string line;
    bool named = false;
    bool identified = false;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        // A name may hold '#'; elsewhere it starts a comment.
        const size_t hash = line.find('#');
        if (hash != std::string::npos && !(line.size() > 1 && line[0] == 'N' && line[1] == ':'))
            line.erase(hash);
        if (!ParseLine(line, recording, &named, &identified))
        {
            *error = "recording line " + std::to_string(number) + " is malformed: " + line;
            return false;
        }
    }
    // One N: line and one I: line are required, in any order; the missing name is reported first.
    // A recording without events is accepted.
    if (!named || !identified)
    {
        *error = named ? "recording has no I: line" : "recording has no N: line";
        return false;
    }
    return true;
}
