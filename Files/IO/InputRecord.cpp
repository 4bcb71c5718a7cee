// The input file of "-record" / "-playback" and the replay recorder.
#include "Files/IO/InputRecord.h"
#include "Files/Support/Random.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

// Stores the frame layer of input and feeds it back later, in two separate formats. The input file
// holds fixed-size raw frames: opened from the names set earlier, it is read into or written from
// g_FrameInput one frame per call. The replay recorder collects selected parts of the frame in
// memory behind a header with the random generator's state, and saves the result zlib-packed.
// Loading a replay restores that random state and leaves the buffer at its first frame record;
// PlayFrame then overwrites g_FrameInput until the records run out. In each format a single
// visitor function fixes the field order for both directions.
InputRecorder g_InputRecorder;

namespace
{

// ---------------------------------------------------------------------------
// Input file

enum class InputFileMode
{
    None,
    Recording,
    Playing,
};

char* s_recordName;
char* s_playbackName;
// Null also when fopen failed, while s_fileMode may already be set. The IsRecording and IsPlaying
// tests therefore check both.
FILE* s_file;
InputFileMode s_fileMode = InputFileMode::None;

// Returns a separate engine block that the caller frees. A null name and a failed allocation both
// give null, so a failed copy looks like a name that was never set.
char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t size = strlen(name) + 1;
    char* copy = static_cast<char*>(ZK_ALLOC(size));
    if (copy != nullptr)
        memcpy(copy, name, size);
    return copy;
}

void ReplaceName(char** slot, const char* name)
{
    ZK_FREE(*slot);
    *slot = CopyName(name);
}

// The frame's fields in file order, each handed to `field` as (address, bytes).
// `Frame` is FrameInput or const FrameInput.
template <class Frame, class Field> constexpr void VisitInputFileFrame(Frame& f, Field&& field)
{
    field(&f.lastChar, sizeof f.lastChar);
    field(f.text, sizeof f.text);
    field(&f.lastKey, sizeof f.lastKey);
    field(&f.key, sizeof f.key);
    field(f.keyDown, sizeof f.keyDown);
    field(f.keyReleased, sizeof f.keyReleased);
    field(f.keyPressed, sizeof f.keyPressed);
    for (auto& m : f.mouse)
        field(&m.lastButton, sizeof m.lastButton);
    for (auto& m : f.mouse)
        field(&m.button, sizeof m.button);
    for (auto& m : f.mouse)
        field(m.down, sizeof m.down);
    for (auto& m : f.mouse)
        field(m.released, sizeof m.released);
    for (auto& m : f.mouse)
        field(m.pressed, sizeof m.pressed);
    for (auto& m : f.mouse)
        field(&m.wheelUp, sizeof m.wheelUp);
    for (auto& m : f.mouse)
        field(&m.wheelDown, sizeof m.wheelDown);
    field(f.reserved, sizeof f.reserved);
    field(&f.mouseX, sizeof f.mouseX);
    field(&f.mouseY, sizeof f.mouseY);
}

// Counts the bytes at compile time by running the real visitor: 4,112 for the characters, text and
// key numbers, 768 for the key arrays, 250 for the ten mice, 8 reserved and 8 for the position,
// 5,146 in all.
constexpr int InputFileFrameBytes()
{
    const FrameInput frame{};
    size_t total = 0;
    VisitInputFileFrame(frame, [&](const void*, size_t bytes) { total += bytes; });
    return int(total);
}
// Catches a field added, dropped or resized, but not two fields swapped, since the total stays the
// same. A swap would silently misread existing files.
static_assert(InputFileFrameBytes() == kInputFileFrameSize);

// ---------------------------------------------------------------------------
// Replay recorder

constexpr int kReplayValueBytes = 4;
// Header: version, seed, index, the state words, reserved, frame count, flags;
// the name follows.
constexpr int kReplayHeaderValues = 3 + kRandomStateWords + 3;
constexpr int kReplayNameOffset = kReplayHeaderValues * kReplayValueBytes;
// Must match the values visited per device in VisitReplayFrame: 4 numbers, 5 buttons with 3 states
// each and 2 wheel flags, 21 in all. InputRecorder_FrameRecordSize relies on it to tell whether a
// whole record is left.
constexpr int kReplayMouseValues = 4 + kIOMouseButtons * 3 + 2;
// Must match the keyboard part of VisitReplayFrame: 2 key numbers, 256 keys with 3 states each and
// 3 any-key flags, 773 in all.
constexpr int kReplayKeyboardValues = 2 + kIOKeyCount * 3 + 3;
// Header and frame records are read back to back, and the name has any length, so a record may
// start at any byte. Padding between values would shift everything after it.
constexpr int kReplayAlignment = 1;
constexpr size_t kInflateChunk = 64 * 1024;

void (*s_postStopEvent)();

int ReplayDeviceCount(int flags)
{
    // All mice wins when both mouse flags are set, so device 0 is not stored twice.
    if ((flags & kReplayFlagAllMice) != 0)
        return kIOMouseDevices;
    return (flags & kReplayFlagMouse) != 0 ? 1 : 0;
}

// Every value of one frame record in order, each handed to `value` as an
// int32_t& or a uint8_t& (bytes travel as four-byte values).
template <class Value> void VisitReplayFrame(FrameInput& f, int flags, Value&& value)
{
    const int devices = ReplayDeviceCount(flags);
    for (int d = 0; d < devices; ++d)
    {
        FrameMouse& m = f.mouse[d];
        value(m.x);
        value(m.y);
        value(m.lastButton);
        value(m.button);
        for (int b = 0; b < kIOMouseButtons; ++b)
        {
            value(m.down[b]);
            value(m.released[b]);
            value(m.pressed[b]);
        }
        value(m.wheelUp);
        value(m.wheelDown);
    }
    if ((flags & kReplayFlagKeyboard) != 0)
    {
        value(f.lastKey);
        value(f.key);
        for (int k = 0; k < kIOKeyCount; ++k)
        {
            value(f.keyDown[k]);
            value(f.keyReleased[k]);
            value(f.keyPressed[k]);
        }
        value(f.anyKeyPressed);
        value(f.anyKeyReleased);
        value(f.anyKeyHeld);
    }
}

// Writes at the buffer's current position and moves it on, which lets Save patch one value in the
// middle after a Seek.
void WriteValue(IBuffer* buffer, int32_t v)
{
    buffer->WriteBlock(&v, sizeof v, 1);
}

// Reads the four-byte value at *offset of `data` (`length` bytes) and moves
// past it; false, moving nothing, when it is not all there.
bool ReadValue(const uint8_t* data, int length, int* offset, int32_t* out)
{
    // Comparing with length - 4 avoids adding to the offset. With 10 bytes, offset 6 is the last
    // one accepted; with fewer than 4 bytes the limit is negative and offset 0 fails too.
    if (*offset < 0 || *offset > length - kReplayValueBytes)
        return false;
    memcpy(out, data + *offset, kReplayValueBytes);
    *offset += kReplayValueBytes;
    return true;
}

void DeleteBuffer(IBuffer** buffer)
{
    delete *buffer;
    *buffer = nullptr;
}

// Inflates one zlib stream into a new engine block; null when the data is not
// one whole stream or inflates past kReplayMaxBytes.
uint8_t* Inflate(const uint8_t* data, int length, int* outLength)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return nullptr;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    uint8_t* out = nullptr;
    size_t capacity = 0;
    int status = Z_OK;
    // Runs until zlib reports something other than Z_OK: the stream's end, damaged data, or
    // Z_BUF_ERROR when the input stops before the stream does.
    while (status == Z_OK)
    {
        // Grows only when the output is full. A stream of 100,000 bytes takes two rounds, to
        // 65,536 and then 131,072.
        if (stream.total_out == capacity)
        {
            if (capacity >= size_t(kReplayMaxBytes))
                break;
            const size_t grown = capacity + kInflateChunk;
            // Kept in a second pointer, since a failed reallocation leaves the old block alive and
            // it still has to be freed below.
            auto* bigger = static_cast<uint8_t*>(ZK_REALLOC(out, grown));
            if (bigger == nullptr)
                break;
            out = bigger;
            capacity = grown;
        }
        // Set again on each pass because growing may have moved the block.
        stream.next_out = out + stream.total_out;
        stream.avail_out = uInt(capacity - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    // Leaving the loop early keeps status at Z_OK, so it fails here as well. The size is tested
    // again because capacity grows in whole chunks and can pass the limit by part of one.
    if (status != Z_STREAM_END || produced == 0 || produced > size_t(kReplayMaxBytes))
    {
        ZK_FREE(out);
        return nullptr;
    }
    *outLength = int(produced);
    return out;
}

// The parts of a replay header that the recorder takes.
struct ReplayHeader
{
    uint32_t seed;
    uint32_t index;
    uint32_t words[kRandomStateWords];
    int32_t frameCount;
    int32_t flags;
    // Valid only while the inflated data lives, so Load copies it.
    const char* name; // inside the data
    int end;          // offset of the first frame record
};

enum class HeaderResult
{
    Ok,
    Damaged,
    WrongVersion,
};

// Fills the header only when everything is present; on failure the caller still owns the data.
HeaderResult ParseHeader(const uint8_t* data, int length, int32_t* version, ReplayHeader* header)
{
    int offset = 0;
    if (!ReadValue(data, length, &offset, version))
        return HeaderResult::Damaged;
    // Checked before anything else is read, because the layout behind the version number holds
    // only for this version.
    if (*version != kReplayVersion)
        return HeaderResult::WrongVersion;
    int32_t values[kReplayHeaderValues - 1] = {};
    for (int32_t& v : values)
    {
        if (!ReadValue(data, length, &offset, &v))
            return HeaderResult::Damaged;
    }
    // The name must end inside the data; otherwise copying it would run past the block, and the
    // start of the first frame record would be unknown.
    const void* nameEnd = memchr(data + offset, 0, size_t(length - offset));
    if (nameEnd == nullptr)
        return HeaderResult::Damaged;
    header->seed = uint32_t(values[0]);
    // Keeps a damaged index inside the state words. The cast comes first, so a stored -1 becomes a
    // large unsigned number and the remainder is still in range.
    header->index = uint32_t(values[1]) % kRandomStateWords;
    for (int i = 0; i < kRandomStateWords; ++i)
        header->words[i] = uint32_t(values[2 + i]);
    header->frameCount = values[2 + kRandomStateWords + 1]; // after the reserved value
    header->flags = values[2 + kRandomStateWords + 2];
    header->name = reinterpret_cast<const char*>(data + offset);
    header->end = int(static_cast<const uint8_t*>(nameEnd) - data) + 1;
    return HeaderResult::Ok;
}

// The stop of a playback: the flag, then the event that tells the game.
void EndPlayback()
{
    // Cleared before the event is posted, so code run by the poster already sees playback as
    // stopped and can start again.
    g_InputRecorder.playing = false;
    if (s_postStopEvent != nullptr)
        s_postStopEvent();
}

} // namespace

// ---------------------------------------------------------------------------
// Input file

void InputRecord_SetRecordFile(const char* fileName)
{
    ReplaceName(&s_recordName, fileName);
}

void InputRecord_SetPlaybackFile(const char* fileName)
{
    ReplaceName(&s_playbackName, fileName);
}

void InputRecord_ClearOptions()
{
    ReplaceName(&s_recordName, nullptr);
    ReplaceName(&s_playbackName, nullptr);
}

// Playback wins when both names are set, and nothing is recorded then. Closing keeps the names, so
// another call starts over: playback from the first frame, recording with an emptied file.
void InputFile_Open()
{
    InputFile_Close();
    if (s_playbackName != nullptr)
    {
        s_file = fopen(s_playbackName, "rb");
        s_fileMode = InputFileMode::Playing;
    }
    else if (s_recordName != nullptr)
    {
        s_file = fopen(s_recordName, "w+b");
        s_fileMode = InputFileMode::Recording;
    }
    // Must come before the first read or write on the stream, as the C library requires.
    if (s_file != nullptr)
        setvbuf(s_file, nullptr, _IONBF, 0);
}

void InputFile_Close()
{
    if (s_file != nullptr)
        fclose(s_file);
    s_file = nullptr;
    s_fileMode = InputFileMode::None;
}

bool InputFile_IsRecording()
{
    return s_file != nullptr && s_fileMode == InputFileMode::Recording;
}

bool InputFile_IsPlaying()
{
    return s_file != nullptr && s_fileMode == InputFileMode::Playing;
}

void InputFile_EncodeFrame(const FrameInput& frame, uint8_t out[kInputFileFrameSize])
{
    size_t offset = 0;
    VisitInputFileFrame(frame,
                        [&](const void* field, size_t bytes)
                        {
                            memcpy(out + offset, field, bytes);
                            offset += bytes;
                        });
}

// The text's last slot is forced to the terminator, so a damaged frame still
// holds a text that ends inside its slots.
void InputFile_DecodeFrame(const uint8_t in[kInputFileFrameSize], FrameInput* frame)
{
    size_t offset = 0;
    VisitInputFileFrame(*frame,
                        [&](void* field, size_t bytes)
                        {
                            memcpy(field, in + offset, bytes);
                            offset += bytes;
                        });
    frame->text[kIOTextMaxChars] = 0;
    // Scripts read device 0's position; it follows the stored one too.
    frame->mouse[0].x = frame->mouseX;
    frame->mouse[0].y = frame->mouseY;
}

// Replaces most of g_FrameInput with the next stored frame. When no whole frame is left, the frame
// layer stays as it is and the file still counts as playing.
void InputFile_ReadFrame()
{
    if (!InputFile_IsPlaying())
        return;
    uint8_t bytes[kInputFileFrameSize];
    // A part frame at the end of a short file is not played.
    if (fread(bytes, 1, sizeof bytes, s_file) != sizeof bytes)
        return;
    InputFile_DecodeFrame(bytes, &g_FrameInput);
}

void InputFile_WriteFrame()
{
    if (!InputFile_IsRecording())
        return;
    uint8_t bytes[kInputFileFrameSize];
    InputFile_EncodeFrame(g_FrameInput, bytes);
    fwrite(bytes, 1, sizeof bytes, s_file);
    // Hands each frame to the system within its own step, so frames already written survive if the
    // program dies later.
    fflush(s_file);
}

// ---------------------------------------------------------------------------
// Replay recorder

int InputRecorder_FrameRecordSize(int flags)
{
    int values = ReplayDeviceCount(flags) * kReplayMouseValues;
    if ((flags & kReplayFlagKeyboard) != 0)
        values += kReplayKeyboardValues;
    return values * kReplayValueBytes;
}

void InputRecorder_SetStopEventPoster(void (*post)())
{
    s_postStopEvent = post;
}

void InputRecorder_StartRecording(int flags)
{
    InputRecorder& r = g_InputRecorder;
    if (r.playing)
    {
        g_pConsole->Output("Input already playing back, can't record\n");
        return;
    }
    if (r.recording)
    {
        g_pConsole->Output("Input already recording, can't record\n");
        return;
    }
    // A stopped recording keeps its buffer until Save or Reset drops it, so a new one cannot
    // overwrite frames not yet saved.
    if (r.pRecord != nullptr)
    {
        g_pConsole->Output("Record buffer already set, can't record\n");
        return;
    }
    r.pRecord = new Buffer_Standard(kReplayRecordBufferSize, kBufferGrow, kReplayAlignment);
    r.flags = flags;
    r.recording = true;

    uint32_t words[kRandomStateWords] = {};
    uint32_t index = 0;
    // Taken at the start of recording, so that playback can draw the same random numbers alongside
    // the same input.
    Random_CopyState(words, &index);
    WriteValue(r.pRecord, kReplayVersion);
    WriteValue(r.pRecord, int32_t(Random_GetSeed()));
    WriteValue(r.pRecord, int32_t(index));
    for (uint32_t word : words)
        WriteValue(r.pRecord, int32_t(word));
    WriteValue(r.pRecord, r.reserved);
    // Remembers where the frame count sits. It is written as 0 now and patched by Save, when the
    // number is known.
    r.countPosition = r.pRecord->m_Position;
    WriteValue(r.pRecord, 0);
    WriteValue(r.pRecord, flags);
    const char* name = r.name != nullptr ? r.name : "";
    r.pRecord->WriteBlock(name, 1, int64_t(strlen(name)) + 1);
    r.frameCount = 0;
    r.framesHandled = 0;
}

// Tests the buffer and not the recording flag, so the caller decides whether a step is recorded.
// The flags stay those given at the start, which keeps all records the same size.
void InputRecorder_RecordFrame()
{
    InputRecorder& r = g_InputRecorder;
    if (r.pRecord == nullptr)
    {
        g_pConsole->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++r.frameCount;
    ++r.framesHandled;
    IBuffer* buffer = r.pRecord;
    VisitReplayFrame(g_FrameInput, r.flags, [buffer](auto& field) { WriteValue(buffer, int32_t(field)); });
}

void InputRecorder_Save(const char* fileName)
{
    InputRecorder& r = g_InputRecorder;
    r.recording = false;
    if (r.pRecord == nullptr)
    {
        g_pConsole->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    IBuffer* buffer = r.pRecord;
    // Fills in the frame count, then returns to the end, so that the write position is not left
    // inside the header if packing fails.
    buffer->Seek(kBufferSeekStart, r.countPosition);
    WriteValue(buffer, r.frameCount);
    buffer->Seek(kBufferSeekStart, buffer->m_UsedSize);

    const uLong sourceLength = uLong(buffer->m_UsedSize);
    uLongf packedLength = compressBound(sourceLength);
    auto* packed = static_cast<Bytef*>(ZK_ALLOC(packedLength));
    if (packed == nullptr || compress(packed, &packedLength, buffer->m_pData, sourceLength) != Z_OK ||
        packedLength == 0)
    {
        // The record buffer stays here, so the save can be tried again.
        ZK_FREE(packed);
        g_pConsole->Output("Unable to Compress buffer\n");
        return;
    }
    LoadSave_WriteSaveFile(fileName, packed, int(packedLength));
    ZK_FREE(packed);
    DeleteBuffer(&r.pRecord);
}

// Looks in the bundle first, then among the save files. All checks come before the first change,
// so a failed load leaves the random state, the name and any earlier replay as they were. Loading
// does not start playback.
void InputRecorder_Load(const char* fileName)
{
    InputRecorder& r = g_InputRecorder;
    int fileLength = 0;
    char* file = LoadSave_ReadBundleFile(fileName, &fileLength);
    if (file == nullptr)
        file = LoadSave_ReadSaveFile(fileName, &fileLength);
    int length = 0;
    uint8_t* data = file != nullptr && fileLength > 0
                        ? Inflate(reinterpret_cast<const uint8_t*>(file), fileLength, &length)
                        : nullptr;
    ZK_FREE(file);

    int32_t version = 0;
    ReplayHeader header{};
    const HeaderResult result = data != nullptr ? ParseHeader(data, length, &version, &header) : HeaderResult::Damaged;
    if (result != HeaderResult::Ok)
    {
        // Nothing of a replay that cannot be read is kept.
        if (result == HeaderResult::WrongVersion)
            g_pConsole->Output("Version mismatch in input playback %d to %d \n", version, kReplayVersion);
        else
            g_pConsole->Output("Unable to load file unable to playback input %s\n",
                               fileName != nullptr ? fileName : "");
        ZK_FREE(data);
        return;
    }

    // Restored here and not in StartPlayback: random numbers drawn between the two calls shift the
    // sequence away from the recorded one.
    Random_SetState(header.seed, header.index, header.words);
    r.frameCount = header.frameCount;
    r.flags = header.flags;
    ZK_FREE(r.name);
    // Copied out of the inflated data, so the name does not depend on the playback buffer's
    // lifetime.
    r.name = CopyName(header.name);

    DeleteBuffer(&r.pPlayback);
    r.pPlayback = new Buffer_Standard();
    // From here the buffer works directly on the inflated block, so this function no longer frees
    // it.
    r.pPlayback->WrapMemory(data, length, kBufferFixed, kReplayAlignment, true);
    r.pPlayback->Seek(kBufferSeekStart, header.end);
    r.playbackLength = length;
    r.framesHandled = 0;
    g_pConsole->Output("Found input playback of %d frames \n", r.frameCount);
}

// Only sets the flag. The position is not rewound, so playback stopped halfway goes on from the
// next record; loading again starts from the first.
void InputRecorder_StartPlayback()
{
    InputRecorder& r = g_InputRecorder;
    if (r.playing)
    {
        g_pConsole->Output("Input already playing back\n");
        return;
    }
    if (r.recording)
    {
        g_pConsole->Output("Input already recording, can't playback\n");
        return;
    }
    r.playing = true;
}

void InputRecorder_PlayFrame()
{
    InputRecorder& r = g_InputRecorder;
    if (r.recording)
    {
        g_pConsole->Output("Recording, can't playback frame\n");
        return;
    }
    if (r.pPlayback == nullptr)
    {
        g_pConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // The end is found from the bytes left, not from the header's frame count, which is only kept
    // and reported.
    const int position = r.pPlayback->m_Position;
    const int64_t left = int64_t(r.playbackLength) - position;
    // The end comes with the slack, or earlier when no whole record is left.
    if (left <= kReplayEndSlack || left < InputRecorder_FrameRecordSize(r.flags))
    {
        g_pConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r.playbackLength);
        EndPlayback();
        return;
    }
    ++r.framesHandled;
    const uint8_t* data = r.pPlayback->m_pData;
    int offset = position;
    VisitReplayFrame(g_FrameInput, r.flags,
                     [&](auto& field)
                     {
                         int32_t v = 0;
                         // The result can be ignored: the check above made sure that a whole
                         // record is left.
                         ReadValue(data, r.playbackLength, &offset, &v);
                         using Field = std::remove_reference_t<decltype(field)>;
                         // Byte fields are flags, so any nonzero value becomes 1. A plain cast
                         // would keep only the low byte and turn 256 into 0.
                         if constexpr (sizeof(Field) == 1)
                             field = Field(v != 0 ? 1 : 0);
                         else
                             field = v;
                     });
    // The values were read through a local offset, so the buffer's own position has to be moved to
    // the next record.
    r.pPlayback->Seek(kBufferSeekStart, offset);
}

// The buffer is kept for Save, which also clears this flag itself.
void InputRecorder_StopRecording()
{
    g_InputRecorder.recording = false;
}

void InputRecorder_StopPlayback()
{
    EndPlayback();
}

// Frees what the recorder owns before the assignment overwrites the pointers. The stop event is
// not posted, and its poster stays installed because it lives outside the record.
void InputRecorder_Reset()
{
    InputRecorder& r = g_InputRecorder;
    DeleteBuffer(&r.pRecord);
    DeleteBuffer(&r.pPlayback);
    ZK_FREE(r.name);
    r = InputRecorder{};
}
