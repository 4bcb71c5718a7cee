// Small readers over a built image for the writer's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint32_t ImageU32(const std::vector<uint8_t>& image, uint32_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = (value << 8) | image.at(at + i);
    return value;
}

inline int32_t ImageI32(const std::vector<uint8_t>& image, uint32_t at)
{
    return static_cast<int32_t>(ImageU32(image, at));
}

inline int16_t ImageI16(const std::vector<uint8_t>& image, uint32_t at)
{
    return static_cast<int16_t>(image.at(at) | (image.at(at + 1) << 8));
}

inline float ImageF32(const std::vector<uint8_t>& image, uint32_t at)
{
    const uint32_t bits = ImageU32(image, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline std::string ImageTag(const std::vector<uint8_t>& image, uint32_t at)
{
    return std::string(image.begin() + at, image.begin() + at + 4);
}

// The NUL-terminated text at a file offset ("" past the end).
inline std::string ImageText(const std::vector<uint8_t>& image, uint32_t at)
{
    std::string text;
    while (at < image.size() && image[at] != 0)
        text.push_back(static_cast<char>(image[at++]));
    return text;
}

// The tags of the image's chunks in file order.
inline std::vector<std::string> ImageTags(const std::vector<uint8_t>& image)
{
    std::vector<std::string> tags;
    for (uint32_t at = 8; at + 8 <= image.size(); at += 8 + ImageU32(image, at + 4))
        tags.push_back(ImageTag(image, at));
    return tags;
}

// Reads a built image word by word from a file offset, as a loader's cursor
// walks records that follow one another.
struct ImageCursor
{
    const std::vector<uint8_t>& image;
    uint32_t at;

    uint32_t U32()
    {
        const uint32_t value = ImageU32(image, at);
        at += 4;
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const float value = ImageF32(image, at);
        at += 4;
        return value;
    }
    // The text a word points at; "<none>" for offset 0.
    std::string Text()
    {
        const uint32_t offset = U32();
        return offset == 0 ? "<none>" : ImageText(image, offset);
    }
};
