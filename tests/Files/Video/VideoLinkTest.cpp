// The decoding libraries are opened at run time only: the runner must start
// on a machine without them, so its dynamic section names none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

std::string DynamicSectionOf(const char* program)
{
    const std::string command = std::string("readelf -d '") + program + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe == nullptr)
        return text;
    char chunk[512];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        text.append(chunk, got);
    pclose(pipe);
    return text;
}

TEST(VideoLink, TheRunnerNeedsNoDecodingLibrary)
{
    const std::string dynamic = DynamicSectionOf(ZK_RUNNER_EXE);
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"})
        EXPECT_EQ(dynamic.find(library), std::string::npos) << library << "\n" << dynamic;
}

} // namespace
