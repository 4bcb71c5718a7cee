// Writes the seed corpus of the skeleton-kit fuzz target: atlas and
// skeleton texts (joined by a zero byte) that between them hold every part
// the readers know: pages and regions with trims, both skin forms, region,
// mesh (plain and weighted), bounding-box and clipping attachments, events,
// every timeline and curve kind; and a JSON text alone.
// Usage: skeleton_kit_make_corpus <directory>.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/fuzz/CorpusFile.h"

namespace
{

const char* const kAtlas = R"(
page.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
red
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 20, 20
  offset: 2, 2
  index: -1
blue
  rotate: false
  xy: 16, 8
  size: 16, 16
)";

const char* const kFixture = R"({
  "skeleton": {"hash": "seed", "spine": "3.8", "width": 100, "height": 100},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 40, "x": 50, "rotation": 10,
             "scaleX": 1.5, "scaleY": 0.5}],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "red"},
    {"name": "clip", "bone": "root", "attachment": "clipper"},
    {"name": "hand", "bone": "arm", "attachment": "blue", "blend": "additive", "color": "ff800033", "dark": "102030"},
    {"name": "box", "bone": "arm", "attachment": "hitbox", "blend": "screen"}
  ],
  "skins": {
    "default": {
      "body": {"red": {"width": 20, "height": 20, "rotation": 15, "scaleX": 2, "color": "ffffff80"}},
      "clip": {"clipper": {"type": "clipping", "end": "hand", "vertexCount": 6,
                           "vertices": [0, 0, 80, 0, 80, 40, 40, 40, 40, 80, 0, 80]}},
      "hand": {"blue": {"x": 20, "width": 16, "height": 16}},
      "box": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -5, 40, -5, 40, 5, 0, 5]}}
    },
    "alt": {"hand": {"blue": {"path": "red", "x": 20}}}
  },
  "events": {"footstep": {"int": 3, "float": 0.5, "string": "left"}},
  "animations": {
    "swing": {
      "bones": {"arm": {
        "rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 90}],
        "translate": [{"time": 0, "x": 0, "y": 0, "curve": "stepped"}, {"time": 0.5, "x": 5, "y": -5}],
        "scale": [{"time": 0, "x": 1, "y": 1, "curve": 0.3, "c2": 0.1, "c3": 0.7, "c4": 0.9}, {"time": 1, "x": 2}]
      }},
      "slots": {"hand": {
        "attachment": [{"time": 0.25, "name": null}, {"time": 0.75, "name": "blue"}],
        "color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00ff00aa"}]
      }},
      "events": [{"time": 0.5, "name": "footstep"}, {"time": 1, "name": "footstep", "int": 7, "string": "right"}]
    },
    "hold": {"bones": {"arm": {"rotate": [{"time": 0, "value": 60}]}}}
  }
})";

const char* const kMeshes = R"({
  "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 10}, {"name": "b", "parent": "a", "y": 10}],
  "slots": [{"name": "c", "bone": "root", "attachment": "tri"}, {"name": "m", "bone": "a", "attachment": "mesh"},
            {"name": "w", "bone": "b", "attachment": "weighted", "blend": "multiply"}],
  "skins": [{"name": "default", "attachments": {
    "c": {"tri": {"type": "clipping", "vertexCount": 3, "vertices": [1, 0, 0, 0, 1, 1, 0, 10, 0, 1,
                                                                    2, 0, 0, 10, 0.5, 1, 0, 0, 0.5]}},
    "m": {"mesh": {"type": "mesh", "path": "blue", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                   "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4, "color": "ff00ffff"}},
    "w": {"weighted": {"type": "mesh", "name": "red", "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2],
                       "vertices": [1, 0, 1, 2, 1, 2, 1, 0, 4, 0.5, 2, 2, 0, 0.5, 1, 2, 0, 3, 1]}}
  }}, {"name": "empty"}],
  "animations": {"idle": {"bones": {"b": {"rotate": [{"time": 0}, {"time": 2, "angle": 350}]}}}}
})";

const char* const kBonesOnly = R"({"bones": [{"name": "root", "x": 3}, {"name": "tip", "parent": "root"}],
  "animations": {"a": {"bones": {"tip": {"translate": [{"x": 1}]}}}}})";

std::vector<uint8_t> Joined(const std::string& atlas, const std::string& json)
{
    std::vector<uint8_t> bytes(atlas.begin(), atlas.end());
    if (!atlas.empty())
        bytes.push_back(0);
    bytes.insert(bytes.end(), json.begin(), json.end());
    return bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    return {
        {"fixture.skel", Joined(kAtlas, kFixture)},
        {"meshes.skel", Joined(kAtlas, kMeshes)},
        {"json-only.skel", Joined("", kBonesOnly)},
        {"rotated-region.skel", Joined("p.png\nsize: 8,8\nr\n  rotate: true\n", kBonesOnly)},
        {"broken-json.skel", Joined(kAtlas, R"({"bones": [{"name": "root"}, {"name": "x", "parent": "y"}]})")},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: skeleton_kit_make_corpus <directory>\n");
        return 2;
    }
    for (const auto& [name, bytes] : Seeds())
        if (!FuzzCorpus_WriteFile(std::string(argv[1]) + "/" + name, bytes))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}
