/*
 * Checks Base64 encoding against fixed pairs, then decoding by round trips, by short output
 * buffers and by text with characters outside the alphabet. A local helper sizes its buffer with
 * the library's own capacity function, and both the pair test and the round trips encode through
 * it. The decoder tests look at the returned count together with the bytes left in the buffer.
 */
#include "Files/Runner/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string Encode(const std::string& bytes)
{
    // The capacity must cover the terminating NUL too, since the result is returned as a C string.
    std::vector<char> out(Base64_EncodedCapacity(bytes.size()));
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    return out.data();
}

TEST(Base64, EncodesGroupsWithPadding)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {std::string("\xff\xfe\xfd\x00", 4), "//79AA=="},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.bytes), c.text) << c.text;
}

TEST(Base64, DecodesWhatItEncodes)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t length = 0; length < 8; ++length)
    {
        // Takes bytes ending at value 249: length 3 gives 247, 248, 249. Lengths 0 to 7 meet each
        // remainder of three, so both paddings occur.
        const std::string bytes = all.substr(250 - length, length);
        const std::string text = Encode(bytes);
        EXPECT_EQ(Base64_DecodedSize(text.c_str()), length);
        std::vector<uint8_t> out(length + 1);
        ASSERT_EQ(Base64_Decode(text.c_str(), out.size(), out.data(), false), length);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(length)), bytes);
    }
}

TEST(Base64, CapacityBoundsTheBytesAndTheTerminator)
{
    // The 9s show which bytes the decoder left alone.
    uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(Base64_Decode("TWFu", 3, out, true), 3u);
    EXPECT_EQ(out[3], 9) << "no room for the NUL";
    EXPECT_EQ(Base64_Decode("TWFu", 4, out, true), 3u);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(Base64_Decode("TWFu", 2, out, false), 2u);
    EXPECT_EQ(out[2], 'n') << "third byte left from before";
}

TEST(Base64, DecodingStopsOutsideTheAlphabet)
{
    uint8_t out[8] = {};
    EXPECT_EQ(Base64_Decode("TWFu\nTWFu", sizeof out, out, false), 3u);
    EXPECT_EQ(Base64_Decode("TQ==TWFu", sizeof out, out, false), 1u);
    EXPECT_EQ(Base64_DecodedSize("TQ=="), 1u);
    EXPECT_EQ(Base64_DecodedSize("TWE="), 2u);
    EXPECT_EQ(Base64_DecodedSize(""), 0u);
}

} // namespace
