// Writes the seed corpus of the physics fuzz target: open chains whose ends
// meet (A, B, A and A, B, C, A) bound beside a loop and a falling ball; a
// long thin elastic box turned 31 degrees; groups of every shape and flag
// joined, queried, cut by region deletes and deleted; single particles with
// their flags, categories and settings; bodies of every fixture shape with
// materials, offsets and removals; and bad values (not a number, infinite,
// huge, zero) with the kit's failed checks raised as runtime errors.
// Usage: physics_make_corpus <directory>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/fuzz/CorpusFile.h"
#include "tools/fuzz/PhysicsFuzzInput.h"

namespace
{

using namespace physicsfuzz;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kScaleTenth = 0; // kScales[0]
constexpr uint8_t kScaleOne = 1;
// Particle flags are single bits, so they join with |: kElastic | kSpring is 24. kViscousMixing is
// 288, which does not fit in a byte, so flags are written with U16.
constexpr uint16_t kElastic = 16;
constexpr uint16_t kSpring = 8;
constexpr uint16_t kPowder = 64;
constexpr uint16_t kTensile = 128;
constexpr uint16_t kViscousMixing = 32 | 256;
constexpr uint8_t kSolidRigid = 3;
// A length of kWildValues[k] in wild mode.
constexpr int16_t Wild(int k)
{
    // The index goes above four low bits that are all set: Wild(0) is 15, Wild(3) is 63. The value
    // must be written with Raw, since Length would multiply it and lose the pattern.
    return static_cast<int16_t>(k << 4 | 0xF);
}

// Builds one input by appending bytes in call order. Each call returns the same object, so a chain
// of calls reads as the sequence of operations, and an operand left out or added shifts everything
// after it.
class Program
{
  public:
    Program& Op(Operation op)
    {
        m_bytes.push_back(op);
        return *this;
    }
    Program& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    Program& U16(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8)); }
    // Room units, in the target's steps.
    Program& Length(double value) { return U16(static_cast<uint16_t>(static_cast<int16_t>(value * kLengthUnit))); }
    Program& Raw(int16_t value) { return U16(static_cast<uint16_t>(value)); }

    Program& World(uint8_t scale) { return Op(kOpWorld).U8(scale); }
    Program& Steps(int count)
    {
        // One step operation covers up to four steps and holds their number less one. Steps(24)
        // gives six operations with operand 3, Steps(6) gives operands 3 and 1, and Steps(0)
        // writes nothing.
        for (; count > 0; count -= 4)
            Op(kOpStep).U8(static_cast<uint8_t>(count >= 4 ? 3 : count - 1));
        return *this;
    }
    Program& Fixture(uint8_t what, uint8_t which) { return Op(kOpFixtures).U8(what).U8(which); }
    Program& FixtureShape(uint8_t which, uint8_t kind) { return Fixture(1, which).U8(kind); }
    // Each point is an operation of its own that names its fixture again, so a chain or polygon
    // gets its points in call order.
    Program& FixturePoint(uint8_t which, double x, double y) { return FixtureShape(which, 5).Length(x).Length(y); }
    Program& Material(uint8_t fixture, uint8_t which, int8_t value)
    {
        // A negative value is kept as its two's complement byte: -3 is written as 0xFD.
        return Fixture(2, fixture).U8(which).U8(static_cast<uint8_t>(value));
    }
    Program& Bind(uint8_t fixture, uint8_t instance) { return Op(kOpBodies).U8(0).U8(fixture).U8(instance); }
    Program& GroupBegin(uint16_t flags, uint8_t groupFlags, double x, double y, double angle)
    {
        Op(kOpGroupBegin).U16(flags).U8(groupFlags).Length(x).Length(y);
        // The angle is in eighths of a degree: 31.0 becomes 248. Finer fractions are cut off.
        U16(static_cast<uint16_t>(static_cast<int16_t>(angle * 8.0)));
        return U8(0).U8(0).U8(0).U16(0x1234).U8(200).U8(16).U8(1);
    }
    Program& GroupBox(double halfWidth, double halfHeight)
    {
        return Op(kOpGroupShape).U8(1).Length(halfWidth).Length(halfHeight);
    }
    // Both operands are written even when the caller gives none, so the operation is four bytes
    // long with its code. Every group begun in these seeds is closed with Groups(0).
    Program& Groups(uint8_t what, uint8_t a = 0, uint8_t b = 0) { return Op(kOpGroups).U8(what).U8(a).U8(b); }
    Program& Particle(uint16_t flags, double x, double y)
    {
        return Op(kOpParticle).U16(flags).Length(x).Length(y).U8(8).U8(0xF0).U16(0xABCD).U8(150).U8(2);
    }

    Bytes Done() const { return m_bytes; }

  private:
    Bytes m_bytes;
};

Bytes ChainsWhoseEndsMeet()
{
    Program p;
    p.World(kScaleTenth);
    // Fixture 0: open A, B, A; fixture 1: open A, B, C, A; fixture 2: the
    // loop A, B, C; fixture 3: a ball to fall on them.
    for (int i = 0; i < 4; ++i)
        p.Fixture(0, 0);
    // The byte after kind 4 is 0 for an open chain and 1 for a loop. An open chain meets its own
    // start only by repeating the first point; the loop below lists its three points once.
    p.FixtureShape(0, 4)
        .U8(0)
        .FixturePoint(0, -115.9, -115.9)
        .FixturePoint(0, 0.0, -817.6)
        .FixturePoint(0, -115.9, -115.9);
    p.FixtureShape(1, 4).U8(0).FixturePoint(1, -115.9, -115.9).FixturePoint(1, 0.0, -817.6);
    p.FixturePoint(1, 300.0, -200.0).FixturePoint(1, -115.9, -115.9);
    p.FixtureShape(2, 4)
        .U8(1)
        .FixturePoint(2, -115.9, -115.9)
        .FixturePoint(2, 0.0, -817.6)
        .FixturePoint(2, 300.0, -200.0);
    p.FixtureShape(3, 0).Length(10.0).Material(3, 0, 16);
    // Each fixture goes to an instance of its own, so the ball is a separate body from the chains.
    p.Bind(0, 0).Bind(1, 1).Bind(2, 2).Bind(3, 3);
    return p.Steps(24).Done();
}

Bytes TiltedElasticStrip()
{
    Program p;
    p.World(kScaleTenth).Op(kOpRadius).U8(0);
    // The strip is 1022 long and 5 thick, about 204 to 1, before it is turned.
    p.GroupBegin(kElastic, 0, 0.0, 0.0, 31.0).GroupBox(511.0, 2.5).Groups(0).Groups(4, 0);
    return p.Steps(4).Done();
}

Bytes GroupsOfEveryShape()
{
    Program p;
    p.World(kScaleOne).Op(kOpRadius).U8(8).Op(kOpGravity).U8(0).U8(160);
    p.GroupBegin(kSpring, 0, -40.0, 0.0, 0.0).Op(kOpGroupShape).U8(0).Length(20.0).Groups(0);
    p.GroupBegin(kElastic | kSpring, 0, 40.0, 0.0, 15.0).GroupBox(20.0, 12.0).Groups(0);
    p.GroupBegin(kPowder | kTensile, kSolidRigid, 0.0, -60.0, 0.0).Op(kOpGroupShape).U8(2);
    // The five points go round a convex outline in one direction. Each is spelled std::pair
    // because the loop could not deduce a type from bare braces.
    for (const auto& [x, y] : {std::pair{-20.0, -10.0}, std::pair{20.0, -10.0}, std::pair{25.0, 10.0},
                               std::pair{0.0, 20.0}, std::pair{-25.0, 10.0}})
        p.Op(kOpGroupShape).U8(3).Length(x).Length(y);
    // The fourth group is begun and closed with no shape between, which covers an empty group.
    p.Groups(0).GroupBegin(kViscousMixing, 1, 0.0, 60.0, 0.0).Groups(0);
    p.Steps(4).Groups(1, 0, 1).Groups(4, 0).Groups(3, 2).U8(2).Steps(4);
    // The two regions are aimed at the places where the third group, (0, -60), and the second,
    // (40, 0), were made.
    p.Op(kOpDeleteRegion).Length(0.0).Length(-60.0).Length(10.0).U8(0).Length(0.0);
    p.Op(kOpDeleteRegion).Length(40.0).Length(0.0).Length(8.0).U8(1).Length(30.0);
    p.Steps(4).Groups(2, 1).Groups(5).Groups(1, 0, 3).Groups(4, 0);
    return p.Steps(4).Done();
}

Bytes SingleParticles()
{
    Program p;
    p.World(kScaleTenth).Op(kOpRadius).U8(4);
    // Flags repeat every 3 particles and heights every 4, so over 12 particles each of the three
    // flag values meets each of the four heights once.
    for (int i = 0; i < 12; ++i)
        p.Particle(static_cast<uint16_t>(i % 3 == 0 ? kSpring : i % 3 == 1 ? 0 : 4), 6.0 * i, 3.0 * (i % 4));
    p.Op(kOpSettings).U8(0).U8(32).Op(kOpSettings).U8(1).U8(8).Op(kOpSettings).U8(2).U8(0xF0);
    p.Steps(4).Op(kOpParticleFlags).U16(3).U16(2).U8(0).U16(5);
    p.Op(kOpParticleFlags).U16(2).U16(kPowder).U8(1).U16(0);
    // The radius changes again here, to the largest value its byte holds, while the particles made
    // under radius 4 exist.
    p.Op(kOpRadius).U8(255).Steps(4);
    return p.Done();
}

Bytes BodiesOfEveryShape()
{
    Program p;
    p.World(kScaleTenth);
    for (int i = 0; i < 5; ++i)
        p.Fixture(0, 0);
    p.FixtureShape(0, 1).Length(30.0).Length(5.0);
    p.FixtureShape(1, 2).Length(-50.0).Length(40.0).Length(50.0).Length(45.0);
    p.FixtureShape(2, 3).FixturePoint(2, 0.0, 0.0).FixturePoint(2, 10.0, 0.0).FixturePoint(2, 10.0, 10.0);
    p.FixtureShape(3, 0).Length(6.0).Material(3, 0, 16).Material(3, 1, 4).Material(3, 2, 8);
    p.FixtureShape(4, 1).Length(4.0).Length(4.0).Material(4, 0, 16).Material(4, 8, 0).Material(4, 5, -3);
    // Fixtures 1 and 2 share instance 1, so one body carries two shapes. Fixture 4 is left for the
    // next line, which binds it to instance 3 with an offset of (10, -5).
    p.Bind(0, 0).Bind(1, 1).Bind(2, 1).Bind(3, 2);
    p.Op(kOpBodies).U8(1).U8(4).U8(3).Length(10.0).Length(-5.0);
    p.Steps(8).Op(kOpBodies).U8(2).U8(0).U8(1).U8(1).Fixture(3, 2).Steps(4);
    p.GroupBegin(0, 0, 0.0, -30.0, 0.0).GroupBox(10.0, 10.0).Groups(0).Steps(8);
    // The last step is asked for after the world has been ended.
    return p.Op(kOpEndWorld).Steps(1).Done();
}

Bytes BadValues()
{
    Program p;
    // Wild mode has to be on before the first Raw(Wild(k)), or those values would be read as
    // ordinary lengths.
    p.World(4).Op(kOpDebugChecks).Op(kOpWild);
    p.Fixture(0, 0).FixtureShape(0, 1).Raw(Wild(0)).Length(2.0).Bind(0, 0);
    p.Fixture(0, 0).FixtureShape(1, 0).Raw(Wild(1)).Bind(1, 1);
    p.Fixture(0, 0).FixtureShape(2, 4).U8(1).FixturePoint(2, 0.0, 0.0).Raw(Wild(3)).FixturePoint(2, 0.0, 0.0);
    p.Bind(2, 2);
    p.GroupBegin(kElastic, 0, 0.0, 0.0, 0.0).Op(kOpGroupShape).U8(0).Raw(Wild(3)).Groups(0);
    // The second particle is spelled out because Particle() scales its position. Its operands must
    // keep the same widths and order as that method writes.
    p.Particle(kElastic, 0.0, 0.0).Op(kOpParticle).U16(0).Raw(Wild(0)).Raw(Wild(2)).U8(0).U8(0).U16(0).U8(0).U8(0);
    p.Op(kOpRadius).U8(250).Op(kOpDeleteRegion).Raw(Wild(0)).Length(0.0).Raw(Wild(1)).U8(1).Raw(Wild(5));
    // This seed makes one group, so the first operation names it twice and the others name groups
    // 9 and 200, which were not made.
    p.Groups(1, 0, 0).Groups(2, 9).Groups(4, 200);
    return p.Steps(8).Op(kOpEndWorld).Op(kOpGravity).U8(1).U8(1).Done();
}

std::vector<std::pair<std::string, Bytes>> Seeds()
{
    // The names become file names, so two equal names would stand for the same file.
    return {{"chains-whose-ends-meet.bin", ChainsWhoseEndsMeet()}, {"tilted-elastic-strip.bin", TiltedElasticStrip()},
            {"groups-of-every-shape.bin", GroupsOfEveryShape()},   {"single-particles.bin", SingleParticles()},
            {"bodies-of-every-shape.bin", BodiesOfEveryShape()},   {"bad-values.bin", BadValues()}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: physics_make_corpus <directory>\n");
        // Wrong usage exits with 2 and a failed write with 1, so a calling script can tell them
        // apart.
        return 2;
    }
    for (const auto& [name, input] : Seeds())
    {
        const std::string path = std::string(argv[1]) + "/" + name;
        if (!FuzzCorpus_WriteFile(path, input))
        {
            fprintf(stderr, "physics_make_corpus: cannot write %s\n", path.c_str());
            // The first failure ends the run; seeds written before it stay in the directory.
            return 1;
        }
    }
    return 0;
}
