// Glyph-cache benchmark: 10,000 glyphs per frame drawn with a font made by
// font_add's core from DejaVuSans at 16 px, once with text whose glyphs all
// fit the cache, once cycling through more codes than the cache has cells
// (every lookup renders into a recycled cell). Prints milliseconds per frame
// and batch flushes (GL draw calls) per frame.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: font_glyph_bench [frames]
// The peer side (tools/bench/peers/love-fontglyphs) prints the same
// "codes" line, so the two runs can be checked to draw the same text.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "BenchWindow.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontGlyphCache.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"
#include "support/FileAreaSandbox.h"

namespace
{

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontName = "dejavusans.ttf";
constexpr float kFontSize = 16.0f;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kGlyphsPerFrame = 10000;
constexpr int kGlyphsPerLine = 100;
constexpr int kDefaultFrames = 60;
constexpr int kWarmUpFrames = 3;
constexpr uint32_t kClearColour = 0xFF000000u;
constexpr uint32_t kTextColour = 0xFFFFFF;

struct Result
{
    double millisecondsPerFrame;
    double flushesPerFrame;
};

// kGlyphsPerFrame codes taken in turn from `codes`, in lines of
// kGlyphsPerLine (each zero-terminated).
std::vector<uint32_t> Lines(const std::vector<uint32_t>& codes)
{
    std::vector<uint32_t> text;
    for (int i = 0; i < kGlyphsPerFrame; ++i)
    {
        text.push_back(codes[size_t(i) % codes.size()]);
        if ((i + 1) % kGlyphsPerLine == 0)
            text.push_back(0);
    }
    return text;
}

int RunFrame(CFontVL* font, const std::vector<uint32_t>& text)
{
    Start_Frame();
    Draw_Clear(kClearColour);
    const int lines = kGlyphsPerFrame / kGlyphsPerLine;
    const int lineHeight = std::max(1, font->GetLineHeight());
    for (int line = 0; line < lines; ++line)
    {
        const float y = float((line * lineHeight) % (kWindowHeight - lineHeight));
        font->Draw(&text[size_t(line) * (kGlyphsPerLine + 1)], kTextColour, 0.0f, y, 1.0f);
    }
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    return g_VertexBatchFlushCount;
}

Result Measure(CFontVL* font, const std::vector<uint32_t>& text, int frames)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunFrame(font, text);
    int64_t flushes = 0;
    const int64_t start = Timing_Time();
    for (int i = 0; i < frames; ++i)
        flushes += RunFrame(font, text);
    const int64_t elapsed = Timing_Time() - start;
    return Result{static_cast<double>(elapsed) / 1000.0 / frames, static_cast<double>(flushes) / frames};
}

// First, last, count and sum of `codes`, to compare with the peer run.
void PrintCodes(const char* label, const std::vector<uint32_t>& codes)
{
    uint64_t sum = 0;
    for (const uint32_t code : codes)
        sum += code;
    printf("codes %s: U+%04X..U+%04X count %zu sum %llu\n", label, codes.front(), codes.back(), codes.size(),
           static_cast<unsigned long long>(sum));
}

// Every code of the font that is not the space.
std::vector<uint32_t> FontCodes(const CFontVL& font)
{
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < font.m_glyphCount; ++i)
        if (font.m_ppGlyphs[i]->code != kFontSpaceCode)
            codes.push_back(font.m_ppGlyphs[i]->code);
    return codes;
}

int Run(int frames)
{
    TestFileAreas areas;
    if (!areas.Enter("font_glyph_bench"))
    {
        fprintf(stderr, "cannot make the file areas\n");
        return 1;
    }
    std::filesystem::copy_file(kFontPath, areas.BundleDir() / kFontName);
    Wire_FontRuntimeServices();
    Font_Reset();
    CFontVL* font = Font_Get(Font_AddFromFile(kFontName, false, false, 32, kFontSize, 127, true));
    if (font == nullptr)
    {
        fprintf(stderr, "cannot load %s\n", kFontPath);
        return 1;
    }
    const std::vector<uint32_t> all = FontCodes(*font);
    const size_t cells = size_t(font->m_pGlyphCache->cellCount);
    std::vector<uint32_t> fitting;
    for (uint32_t code = 33; code < 127; ++code)
        fitting.push_back(code);
    // Twice as many codes as cells: each lookup finds its glyph's cell recycled.
    std::vector<uint32_t> thrashing(all.begin(), all.begin() + long(std::min(all.size(), 2 * cells)));
    printf("cache %dx%d, %zu cells; %d glyphs per frame; line height %d px; %d frames\n",
           font->m_pGlyphCache->textureWidth, font->m_pGlyphCache->textureHeight, cells, kGlyphsPerFrame,
           font->GetLineHeight(), frames);
    PrintCodes("fit", fitting);
    PrintCodes("thrash", thrashing);
    printf("%-28s %14s %16s\n", "text", "ms/frame", "draw calls/frame");
    const Result fit = Measure(font, Lines(fitting), frames);
    printf("%-28s %14.3f %16.1f\n", "94 codes (fit the cache)", fit.millisecondsPerFrame, fit.flushesPerFrame);
    const Result thrash = Measure(font, Lines(thrashing), frames);
    char label[64];
    snprintf(label, sizeof(label), "%zu codes (2x the cells)", thrashing.size());
    printf("%-28s %14.3f %16.1f\n", label, thrash.millisecondsPerFrame, thrash.flushesPerFrame);
    Font_Reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [frames] { return Run(frames); });
}
