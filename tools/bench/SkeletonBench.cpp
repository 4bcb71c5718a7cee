// Skeleton benchmark: 100 and then 1,000 instances of one skeleton of 20
// bones (a root and a binary tree of 19 bones under it) and 10 region slots
// (one on each of the ten outermost bones, each its own 16 x 16 region of
// one atlas page), every bone turned by a looping one-second animation;
// then the same skeleton constrained: four two-bone IKs reaching for target
// bones, a transform constraint and a path constraint along a curve. Each
// instance has its own animation state, posed every frame at its own frame
// (the instances start at different points of the loop) and drawn with the
// engine's skeleton drawer in the y-down mode the sprites use. The skeleton
// is read from ".json" and ".atlas" files in a private bundle area, as a
// run-time skeleton sprite is. Prints per case: posing ms per frame, drawing
// ms per frame (clear, the draws, the batch's last flush, glFinish and the
// buffer swap) and batch flushes (GL draw calls) per frame.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: skeleton_bench [frames]
#include <GL/gl.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Files/Animation/Skeleton.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"
#include "support/FileAreaSandbox.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kDefaultFrames = 300;
constexpr int kWarmUpFrames = 10;
constexpr int32_t kCounts[] = {100, 1000};
constexpr uint32_t kClearColour = 0xFF000000u; // 0xAABBGGRR
constexpr uint32_t kDrawColour = 0xFFFFFFu;    // 0x00BBGGRR

constexpr int32_t kBones = 20;
constexpr int32_t kRegions = 10;
constexpr int32_t kRegionSize = 16;
constexpr int32_t kPageWidth = kRegions * kRegionSize;
constexpr float kBoneLength = 12.0f;
constexpr float kSwingDegrees = 30.0f;
constexpr const char* kName = "bench";
constexpr const char* kConstrainedName = "bench_rig";
// The constrained skeleton: two-bone IKs on (b3, b7), (b4, b9), (b5, b11)
// and (b6, b13), each toward a target bone "t<k>" under the root.
constexpr int32_t kIkParents[] = {3, 4, 5, 6};
constexpr float kTargetReach = 30.0f;
constexpr const char* kPageName = "bench_page.png";

// Bone 0 is the root; bone i > 0 hangs from bone (i - 1) / 2, so the last
// ten bones are the outermost ones.
int32_t ParentOf(int32_t bone)
{
    return (bone - 1) / 2;
}

std::string BoneName(int32_t bone)
{
    return bone == 0 ? "root" : "b" + std::to_string(bone);
}

std::string Bones()
{
    std::string text = "\"bones\": [{\"name\": \"root\"}";
    for (int32_t i = 1; i < kBones; ++i)
        text += ", {\"name\": \"" + BoneName(i) + "\", \"parent\": \"" + BoneName(ParentOf(i)) +
                "\", \"length\": " + std::to_string(kBoneLength) + ", \"x\": " + std::to_string(kBoneLength) +
                ", \"rotation\": " + std::to_string((i * 37) % 360) + "}";
    return text + "]";
}

std::string SlotsAndSkin()
{
    std::string slots = "\"slots\": [";
    std::string skin = "\"skins\": {\"default\": {";
    for (int32_t r = 0; r < kRegions; ++r)
    {
        const std::string n = std::to_string(r);
        const std::string comma = r == 0 ? "" : ", ";
        slots += comma + "{\"name\": \"s" + n + "\", \"bone\": \"" + BoneName(kBones - kRegions + r) +
                 "\", \"attachment\": \"r" + n + "\"}";
        skin += comma + "\"s" + n + "\": {\"r" + n + "\": {\"x\": 6, \"width\": 16, \"height\": 16}}";
    }
    return slots + "], " + skin + "}}";
}

std::string Animation()
{
    std::string text = "\"animations\": {\"wave\": {\"bones\": {";
    for (int32_t i = 1; i < kBones; ++i)
        text += std::string(i == 1 ? "" : ", ") + "\"" + BoneName(i) +
                "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": " +
                std::to_string(i % 2 == 0 ? kSwingDegrees : -kSwingDegrees) + "}, {\"time\": 1, \"angle\": 0}]}";
    return text + "}}}";
}

// Target bones for the IKs, placed around the root.
std::string TargetBones()
{
    std::string text;
    for (size_t k = 0; k < std::size(kIkParents); ++k)
        text += ", {\"name\": \"t" + std::to_string(k) +
                "\", \"parent\": \"root\", \"x\": " + std::to_string(k % 2 == 0 ? kTargetReach : -kTargetReach) +
                ", \"y\": " + std::to_string(k < 2 ? kTargetReach : -kTargetReach) + "}";
    return text;
}

// The IKs, b1 taking half of b2's rotation, and b17 and b18 along a curve
// on the root's path slot "track".
std::string Constraints()
{
    std::string ik = "\"ik\": [";
    for (size_t k = 0; k < std::size(kIkParents); ++k)
        ik += std::string(k == 0 ? "" : ", ") + "{\"name\": \"ik" + std::to_string(k) + "\", \"bones\": [\"" +
              BoneName(kIkParents[k]) + "\", \"" + BoneName(2 * kIkParents[k] + 1) + "\"], \"target\": \"t" +
              std::to_string(k) + "\"}";
    return ik + "], \"transform\": [{\"name\": \"copy\", \"bones\": [\"b1\"], \"target\": \"b2\", "
                "\"rotateMix\": 0.5, \"translateMix\": 0, \"scaleMix\": 0, \"shearMix\": 0}], "
                "\"path\": [{\"name\": \"ride\", \"bones\": [\"b17\", \"b18\"], \"target\": \"track\", "
                "\"position\": 0.2, \"rotateMode\": \"chain\"}]";
}

// The path: one curve from (-40, -20) bending up to (40, -20).
std::string PathSlotAndSkin(std::string text)
{
    text.replace(text.find("\"slots\": ["), 10,
                 "\"slots\": [{\"name\": \"track\", \"bone\": \"root\", \"attachment\": \"curve\"}, ");
    text.replace(text.find("{\"default\": {"), 13,
                 "{\"default\": {\"track\": {\"curve\": {\"type\": \"path\", \"vertexCount\": 6, "
                 "\"vertices\": [-50, -20, -40, -20, -20, 30, 20, 30, 40, -20, 50, -20], \"lengths\": [110]}}, ");
    return text;
}

std::string SkeletonText(bool constrained)
{
    std::string bones = Bones();
    if (constrained)
        bones.insert(bones.size() - 1, TargetBones());
    return "{\"skeleton\": {\"hash\": \"bench\"}, " + bones + ", " +
           (constrained ? PathSlotAndSkin(SlotsAndSkin()) + ", " + Constraints() : SlotsAndSkin()) + ", " +
           Animation() + "}";
}

std::string AtlasText()
{
    std::string text = std::string("\n") + kPageName + "\nsize: " + std::to_string(kPageWidth) + "," +
                       std::to_string(kRegionSize) + "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (int32_t r = 0; r < kRegions; ++r)
        text += "r" + std::to_string(r) + "\n  rotate: false\n  xy: " + std::to_string(r * kRegionSize) +
                ", 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
    return text;
}

// Each region its own opaque colour.
std::string PagePng()
{
    std::vector<uint32_t> pixels(size_t(kPageWidth) * kRegionSize);
    for (int32_t y = 0; y < kRegionSize; ++y)
        for (int32_t x = 0; x < kPageWidth; ++x)
        {
            const uint32_t r = uint32_t(x / kRegionSize);
            pixels[size_t(y) * kPageWidth + size_t(x)] = 0xFF000000u | (r * 25u) << 16 | (255u - r * 20u) << 8 | 128u;
        }
    std::vector<uint8_t> png;
    if (!GameDataPng_EncodeWords(pixels.data(), kPageWidth, kRegionSize, &png))
        return "";
    return std::string(png.begin(), png.end());
}

struct Placed
{
    std::unique_ptr<CSkeletonAnimation> state;
    float x, y, phase;
};

struct Result
{
    double poseMilliseconds;
    double drawMilliseconds;
    double flushesPerFrame;
};

std::vector<Placed> Place(CSkeletonResource* resource, int32_t count)
{
    std::vector<Placed> placed;
    const int32_t columns = 40;
    for (int32_t i = 0; i < count; ++i)
    {
        auto state = std::make_unique<CSkeletonAnimation>(resource);
        state->Init(resource->data);
        state->SetAnimation(nullptr);
        const float x = 40.0f + float(i % columns) * 30.0f;
        const float y = 60.0f + float((i / columns) % 24) * 26.0f;
        placed.push_back({std::move(state), x, y, float(i % 30)});
    }
    return placed;
}

void PoseAll(std::vector<Placed>& placed, float frame)
{
    for (Placed& p : placed)
        p.state->Pose(nullptr, nullptr, frame + p.phase, p.x, p.y, 1.0f, 1.0f, 0.0f);
}

int DrawFrame(CSkeletonResource* resource, std::vector<Placed>& placed)
{
    Start_Frame();
    Draw_Clear(kClearColour);
    for (Placed& p : placed)
        CSkeletonResource::DrawSkeleton(resource, p.state->skeleton, kDrawColour, 1.0f);
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    return g_VertexBatchFlushCount; // cleared at frame begin; End_Frame's flush counted
}

Result Measure(CSkeletonResource* resource, int32_t count, int frames)
{
    std::vector<Placed> placed = Place(resource, count);
    float frame = 0.0f;
    for (int i = 0; i < kWarmUpFrames; ++i, frame += 1.0f)
    {
        PoseAll(placed, frame);
        DrawFrame(resource, placed);
    }
    int64_t poseTime = 0, drawTime = 0, flushes = 0;
    for (int i = 0; i < frames; ++i, frame += 1.0f)
    {
        const int64_t start = Timing_Time();
        PoseAll(placed, frame);
        const int64_t posed = Timing_Time();
        flushes += DrawFrame(resource, placed);
        const int64_t drawn = Timing_Time();
        poseTime += posed - start;
        drawTime += drawn - posed;
    }
    const double perFrame = 1000.0 * frames;
    return Result{double(poseTime) / perFrame, double(drawTime) / perFrame, double(flushes) / frames};
}

// Loads the named skeleton sprite from the bundle area; null with a line
// on failure.
std::unique_ptr<CSkeletonResource> Load(const char* name)
{
    auto resource = std::make_unique<CSkeletonResource>();
    if (!resource->LoadFromFile((std::string(name) + ".json").c_str()) || !resource->IsValid())
    {
        fprintf(stderr, "skeleton_bench: %s did not load: %s\n", name, Skeleton_LastError());
        return nullptr;
    }
    return resource;
}

int Run(int frames)
{
    TestFileAreas areas;
    const std::string png = PagePng();
    if (png.empty() || !areas.Enter("skeleton_bench"))
    {
        fprintf(stderr, "skeleton_bench: cannot make the bundle area\n");
        return 1;
    }
    for (const bool constrained : {false, true})
    {
        const std::string name = constrained ? kConstrainedName : kName;
        TestFileAreas::WriteFile(areas.BundleDir() / (name + ".json"), SkeletonText(constrained));
        TestFileAreas::WriteFile(areas.BundleDir() / (name + ".atlas"), AtlasText());
    }
    TestFileAreas::WriteFile(areas.BundleDir() / kPageName, png);
    Skeleton_InstallKitHooks();
    SkelKit_SetYDown(true);
    printf("%dx%d window; %d bones, %d region slots on one %dx%d page, a 1 s looping animation on every bone at %g "
           "fps; %d frames after %d warm-up frames\n",
           kWindowWidth, kWindowHeight, kBones, kRegions, kPageWidth, kRegionSize, double(Skeleton_GameFrameRate()),
           frames, kWarmUpFrames);
    printf("%-12s %-10s %14s %14s %16s\n", "skeleton", "instances", "pose ms", "draw ms", "draw calls/frame");
    for (const char* name : {kName, kConstrainedName})
    {
        std::unique_ptr<CSkeletonResource> resource = Load(name);
        if (resource == nullptr)
            return 1;
        for (const int32_t count : kCounts)
        {
            const Result r = Measure(resource.get(), count, frames);
            printf("%-12s %-10d %14.3f %14.3f %16.1f\n", name == kName ? "plain" : "constrained", count,
                   r.poseMilliseconds, r.drawMilliseconds, r.flushesPerFrame);
        }
    }
    SkelKit_SetYDown(false);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [frames] { return Run(frames); });
}
