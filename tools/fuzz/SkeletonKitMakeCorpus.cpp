// Writes the seed corpus of the skeleton-kit fuzz target: atlas and
// skeleton texts (joined by a zero byte) that between them hold every part
// the readers know: pages and regions with trims, both skin forms, region,
// mesh (plain and weighted), linked-mesh, bounding-box, clipping, path and
// point attachments, events, every timeline and curve kind, bones with shear and
// every transform mode, IK, transform and path constraints; quarter-turned
// regions with page filters and wraps; half and three-quarter turned
// regions under meshes; a constraint cycle; open and closed paths with the
// lengths an export writes; two-colour keys; and a JSON text alone.
// Usage: skeleton_kit_make_corpus <directory>.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/fuzz/CorpusFile.h"

namespace
{

// The skeleton texts below find their pictures by the region names red and blue, so renaming one
// here leaves their attachments without a region. Red is the trimmed case: 2 units cut from each
// side of a 20 by 20 picture leave the packed 16 by 16 (2 + 16 + 2 = 20). Blue gives no orig or
// offset, so the reader has to manage without them.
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

// Skins are written here as an object keyed by name; kMeshes has the array form. The clip polygon
// is a concave L of six points and ends at hand, so body, drawn before it, stays unclipped. In the
// alt skin the name blue leads to region red through its path. Curves come as an array, as the
// word stepped and as a number with c2 to c4. Keys also leave values out: the last scale key has
// no y, and the first footstep key has nothing to override the event's own int, float and string.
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

// A weighted vertex is a bone count, then bone index, x, y and weight for each bone. The second
// vertex of weighted, 2, 1, 0, 4, 0.5, 2, 2, 0, 0.5, is half (0, 4) on bone a and half (2, 0) on
// bone b, which in the setup pose is halfway between (10, 4) and (12, 10), so (11, 7). The plain
// mesh has as many vertex numbers as uvs, 8 each, while the weighted one has 19 against 6. The
// clip names no end slot, so nothing in the text stops it before the last slot.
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

// Linked meshes: one read before its parent taking its deform keys, one in
// another skin keeping only its own.
const char* const kLinked = R"({
  "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 10}],
  "slots": [{"name": "s", "bone": "a", "attachment": "l"}],
  "skins": {
    "default": {"s": {
      "l": {"type": "linkedmesh", "path": "red", "parent": "m", "color": "ff8000ff"},
      "m": {"type": "mesh", "path": "blue", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
            "vertices": [1, 0, 0, 0, 1, 1, 0, 10, 0, 1, 2, 0, 10, 10, 0.5, 1, 0, 0, 0.5, 1, 1, 0, 10, 1], "hull": 4}}},
    "alt": {"s": {"m": {"type": "linkedmesh", "name": "red", "skin": "default", "parent": "m", "deform": false}}}
  },
  "animations": {"wave": {"deform": {
    "default": {"s": {"m": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [3, 4]}]}},
    "alt": {"s": {"m": [{"time": 0, "vertices": [1, 1]}]}}
  }}}
})";

// The smallest skeleton that still animates: no slots or skins, and a single key that gives
// neither time nor y, so both must come from defaults. It uses no region at all, which lets Seeds
// pair it with atlases whose only region is r, or with no atlas.
const char* const kBonesOnly = R"({"bones": [{"name": "root", "x": 3}, {"name": "tip", "parent": "root"}],
  "animations": {"a": {"bones": {"tip": {"translate": [{"x": 1}]}}}}})";

// Both spellings of a quarter turn are here, true and 90. Sizes are those before turning, so red,
// 24 by 16, covers 16 by 24 on the page, and blue can start at x 16 without overlapping it. The
// trims still refer to the unturned picture: 3 + 24 + 3 = 30 across and 2 + 16 + 2 = 20 down.
const char* const kTurnedAtlas = R"(
page.png
size: 64,32
filter: MipMapLinearLinear,Nearest
repeat: xy
red
  rotate: true
  xy: 0, 0
  size: 24, 16
  orig: 30, 20
  offset: 3, 2
blue
  rotate: 90
  xy: 16, 0
  size: 16, 8
)";

// A half turn keeps the sides of red as they are, while three quarters swap those of blue: 16 by 8
// covers 8 by 16 on the page, from (16, 8) to (24, 24). There are no filter or repeat lines, so
// the page falls back on defaults. Seeds joins it with kMeshes, whose uvs have to be mapped
// through each turn.
const char* const kHalfAndThreeQuarterTurnedAtlas = R"(
page.png
size: 64,32
red
  rotate: 180
  xy: 0, 0
  size: 16, 16
  orig: 20, 20
  offset: 2, 2
blue
  rotate: 270
  xy: 16, 8
  size: 16, 8
)";

// The order values run across the three constraint lists and differ from list order: look, listed
// second, has order 0, so aim has been turned before follow reads it at order 2. The first
// draw-order key moves track from 0 to 2 and box from 3 to 1, and the untouched slots fill the
// gaps: skin, box, track, tip. The key at 0.75 has no offsets and returns to the setup order. The
// mesh has five bone influences, so ten deform values, of which the key at 0.5 sets numbers 2 to
// 4.
const char* const kConstraints = R"({
  "skeleton": {"spine": "3.8"},
  "bones": [{"name": "root"},
    {"name": "upper", "parent": "root", "length": 30, "shearX": 10, "shearY": -5},
    {"name": "lower", "parent": "upper", "length": 30, "x": 30, "transform": "noScale"},
    {"name": "goal", "parent": "root", "x": 20, "y": 40},
    {"name": "aim", "parent": "root", "length": 10, "transform": "onlyTranslation"},
    {"name": "copy", "parent": "root", "transform": "noRotationOrReflection", "scaleX": -1},
    {"name": "loose", "parent": "copy", "transform": "noScaleOrReflection"},
    {"name": "r1", "parent": "root", "length": 15}, {"name": "r2", "parent": "r1", "length": 15, "x": 15}],
  "slots": [{"name": "track", "bone": "root", "attachment": "curve"},
    {"name": "skin", "bone": "upper", "attachment": "mesh"},
    {"name": "tip", "bone": "lower", "attachment": "point"},
    {"name": "box", "bone": "aim", "attachment": "hitbox"}],
  "ik": [{"name": "limb", "order": 1, "bones": ["upper", "lower"], "target": "goal", "bendPositive": false,
          "mix": 0.8, "softness": 5, "stretch": true, "uniform": true},
         {"name": "look", "order": 0, "bones": ["aim"], "target": "goal", "compress": true, "stretch": true}],
  "transform": [{"name": "follow", "order": 2, "bones": ["copy"], "target": "aim", "rotation": 15, "x": 2,
                 "y": 3, "scaleX": 0.5, "scaleY": 0.1, "shearY": 4, "rotateMix": 0.5, "translateMix": 0.25,
                 "scaleMix": 0.75, "shearMix": 0.1},
                {"name": "local", "order": 3, "bones": ["loose"], "target": "goal", "local": true,
                 "relative": true}],
  "path": [{"name": "ride", "order": 4, "bones": ["r1", "r2"], "target": "track", "positionMode": "fixed",
            "spacingMode": "percent", "rotateMode": "chainScale", "position": 5, "spacing": 0.1,
            "rotation": 10, "rotateMix": 0.9, "translateMix": 0.8}],
  "skins": {"default": {
    "track": {"curve": {"type": "path", "closed": true, "constantSpeed": false, "vertexCount": 9,
                        "vertices": [-5, 0, 0, 0, 5, 0, 25, 0, 30, 10, 35, 20, 20, 30, 10, 30, 0, 20],
                        "lengths": [30, 60, 90]},
              "open": {"type": "path", "vertexCount": 6, "vertices": [1, 0, -5, 0, 1, 1, 0, 0, 0, 1, 1, 0, 5, 0, 1,
                       1, 0, 45, 0, 1, 1, 0, 50, 0, 1, 1, 0, 55, 0, 1], "lengths": [50]}},
    "skin": {"mesh": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                      "triangles": [0, 1, 2, 2, 3, 0], "hull": 4,
                      "vertices": [1, 1, 0, 0, 1, 1, 1, 10, 0, 1, 2, 1, 10, 10, 0.5, 2, 10, 10, 0.5, 1, 2, 0, 10, 1]}},
    "tip": {"point": {"type": "point", "x": 30, "rotation": 45, "color": "ff0000ff"}},
    "box": {"hitbox": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 10, 0, 5, 5]}}
  }},
  "animations": {
    "all": {
      "bones": {"upper": {"shear": [{"time": 0}, {"time": 1, "x": 20, "y": -10, "curve": "stepped"}]}},
      "slots": {"track": {"attachment": [{"time": 0.5, "name": "open"}]}},
      "deform": {"default": {
        "skin": {"mesh": [{"time": 0}, {"time": 0.5, "offset": 2, "vertices": [1, 2, 3], "curve": [0.2, 0, 0.8, 1]},
                          {"time": 1}]},
        "box": {"hitbox": [{"time": 0, "vertices": [1, 1, 1, 1, 1, 1]}]}}},
      "drawOrder": [{"time": 0.25, "offsets": [{"slot": "track", "offset": 2}, {"slot": "box", "offset": -2}]},
                    {"time": 0.75}],
      "ik": {"limb": [{"time": 0, "mix": 1, "bendPositive": true}, {"time": 1, "mix": 0, "softness": 3,
                       "compress": true, "stretch": false}]},
      "transform": {"follow": [{"time": 0}, {"time": 1, "rotateMix": 0, "translateMix": 1, "scaleMix": 0.5,
                               "shearMix": 1}]},
      "path": {"ride": {"position": [{"time": 0}, {"time": 1, "position": 80}],
                        "spacing": [{"time": 0, "spacing": 0.2}], "mix": [{"time": 0.5, "rotateMix": 0}]}}
    }
  }
})";

// An open path as the editor exports it (one length per path point, the
// last one unused), followed in chain mode at constant speed and by stored
// lengths, its position keyed past both ends; a closed one of length 0.
const char* const kOpenPath = R"({
  "bones": [{"name": "root"}, {"name": "c1", "parent": "root", "length": 12},
    {"name": "c2", "parent": "c1", "length": 12, "x": 12}, {"name": "c3", "parent": "c2", "length": 0, "x": 12},
    {"name": "rider", "parent": "root", "length": 5, "scaleX": -1}],
  "slots": [{"name": "track", "bone": "root", "attachment": "open"},
            {"name": "ring", "bone": "root", "attachment": "ring"}],
  "path": [{"name": "chain", "bones": ["c1", "c2", "c3"], "target": "track", "rotateMode": "chain", "spacing": 2},
           {"name": "ride", "bones": ["rider"], "target": "ring", "positionMode": "fixed", "spacingMode": "fixed",
            "rotateMode": "chainScale", "position": 7, "rotation": 30}],
  "skins": {"default": {
    "track": {"open": {"type": "path", "vertexCount": 9, "vertices": [-10, 0, 0, 0, 10, 20, 30, 20, 40, 0, 50, -20,
              60, -20, 80, 0, 90, 10], "lengths": [45, 95, 95]},
              "stored": {"type": "path", "constantSpeed": false, "vertexCount": 9, "vertices": [-10, 0, 0, 0, 10, 20,
              30, 20, 40, 0, 50, -20, 60, -20, 80, 0, 90, 10], "lengths": [45, 95, 0]}},
    "ring": {"ring": {"type": "path", "closed": true, "vertexCount": 6, "vertices": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             0, 0], "lengths": [0, 0]}}
  }},
  "animations": {"ride": {
    "slots": {"track": {"attachment": [{"time": 0.5, "name": "stored"}]}},
    "path": {"chain": {"position": [{"time": 0, "position": -0.5, "curve": [0.3, 0, 0.7, 1]},
                                    {"time": 1, "position": 1.5}],
                       "mix": [{"time": 0.25, "rotateMix": 0.5, "translateMix": 0.75}]}}
  }}
})";

// Two-colour keys on a slot with a dark colour, with a bezier curve, and a
// second animation crossfading from it that keys only the colour.
const char* const kTwoColour = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "red", "color": "ffffffff", "dark": "000000"}],
  "skins": {"default": {"s": {"red": {}}}},
  "animations": {
    "glow": {"slots": {"s": {"twoColor": [{"time": 0, "light": "ff0000ff", "dark": "00ff00", "curve": [0.2, 0, 0.8, 1]},
                                          {"time": 1, "light": "0000ff80", "dark": "0000ff"}]}}},
    "fade": {"slots": {"s": {"color": [{"time": 0.5, "color": "ffffff00"}]}}}
  }
})";

// The constraint turns a towards b, but b is a child of a. Placing the target first needs a, and
// finishing a needs the target, so no update order satisfies both.
const char* const kCycle = R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root"},
  {"name": "b", "parent": "a"}], "ik": [{"name": "loop", "bones": ["a"], "target": "b"}]})";

// Builds one input in the layout that the fuzz target splits with memchr at the first zero byte.
// The atlas must therefore hold no zero byte of its own, or the rest of it would be read as JSON.
std::vector<uint8_t> Joined(const std::string& atlas, const std::string& json)
{
    std::vector<uint8_t> bytes(atlas.begin(), atlas.end());
    // An empty atlas gets no separator, so the input begins directly with the JSON and the target
    // takes its fixed atlas. A leading zero would instead make the target try an atlas text of
    // length 0 first.
    if (!atlas.empty())
        bytes.push_back(0);
    // The string's own terminator is not copied, so the JSON ends at the last byte of the input
    // and its reader has to rely on the size it is given.
    bytes.insert(bytes.end(), json.begin(), json.end());
    return bytes;
}

// Pairs a file name with the finished bytes. The names must differ, since main puts all the files
// in one directory.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    // The two seeds with region r give it a turn but no position or size, which tests the atlas
    // reader on missing lines. The broken one is well-formed JSON whose fault lies in its content:
    // bone x names a parent y that is not in the list. Skeletons that use red or blue need an
    // atlas here that has those names.
    return {
        {"fixture.skel", Joined(kAtlas, kFixture)},
        {"meshes.skel", Joined(kAtlas, kMeshes)},
        {"linked-meshes.skel", Joined(kAtlas, kLinked)},
        {"json-only.skel", Joined("", kBonesOnly)},
        {"rotated-region.skel", Joined("p.png\nsize: 8,8\nr\n  rotate: true\n", kBonesOnly)},
        {"constraints.skel", Joined(kTurnedAtlas, kConstraints)},
        {"half-turned-region.skel", Joined("p.png\nsize: 8,8\nr\n  rotate: 180\n", kBonesOnly)},
        {"half-and-three-quarter-turned-regions.skel", Joined(kHalfAndThreeQuarterTurnedAtlas, kMeshes)},
        {"constraint-cycle.skel", Joined(kAtlas, kCycle)},
        {"open-path.skel", Joined(kAtlas, kOpenPath)},
        {"two-colour.skel", Joined(kAtlas, kTwoColour)},
        {"broken-json.skel", Joined(kAtlas, R"({"bones": [{"name": "root"}, {"name": "x", "parent": "y"}]})")},
    };
}

} // namespace

// Returns 2 for wrong usage, 1 for a failed write and 0 when every seed was written, so a calling
// script can tell them apart.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: skeleton_kit_make_corpus <directory>\n");
        return 2;
    }
    // The first failure ends the run, and the seeds written before it stay in the directory.
    for (const auto& [name, bytes] : Seeds())
        if (!FuzzCorpus_WriteFile(std::string(argv[1]) + "/" + name, bytes))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}
