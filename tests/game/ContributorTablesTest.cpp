// The contributor tables: the shape the map viewer's units rely on (counts,
// repetition, one link per name, the empty dungeon link) and that every
// text fits the game's font and text boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/Map/ContributorTables.h"
#include "tools/assets/PixelFont.h"

namespace
{

// Where the game draws these texts: "@ " + name wrapped at 200 px, credits
// wrapped at the 480 px room width, three lines 14 px apart.
constexpr int32_t kNameWrapWidth = 200;
constexpr int32_t kCreditsWrapWidth = 480;
constexpr int32_t kCreditsLineCount = 3;

bool IsExampleHttps(const std::string& link)
{
    const std::string scheme = "https://";
    if (link.rfind(scheme, 0) != 0)
        return false;
    // Without a slash or question mark hostEnd is npos. The count passed to substr is then huge
    // and is cut at the end of the string, so host still comes out whole.
    const size_t hostEnd = link.find_first_of("/?", scheme.size());
    const std::string host = link.substr(scheme.size(), hostEnd - scheme.size());
    for (const char* domain : {"example.com", "example.org", "example.net"})
    {
        const std::string d = domain;
        // The dot in front of the domain keeps "notexample.com" from passing as a subdomain. The
        // size test comes first so that the unsigned subtraction in compare cannot wrap when the
        // host is shorter than the domain.
        if (host == d ||
            (host.size() > d.size() && host.compare(host.size() - d.size() - 1, d.size() + 1, "." + d) == 0))
            return hostEnd != std::string::npos; // a path or query after the host
    }
    return false;
}

// Cuts at each separator and keeps empty parts: "a,,b" gives three parts, a trailing separator
// adds an empty last part, and an empty text gives one empty part. The line count in the credits
// test relies on that.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

TEST(ContributorTables, OverworldNamesRepeatWithTheStatedCounts)
{
    std::map<std::string, int> occurrences;
    for (int32_t k = 0; k < kOverworldScreenCount; ++k)
        ++occurrences[ContributorTables_OverworldName(k)];
    EXPECT_EQ(occurrences.size(), size_t(kContributorCount));
    std::map<int, int> namesByCount;
    for (const auto& [name, count] : occurrences)
        ++namesByCount[count];
    // Read as {screens per name, number of names}. The sums have to agree with the tables: 59 + 18
    // + 3 + 6 = 86 names, and 59 + 36 + 9 + 24 = 128 screens. Giving a screen to another
    // contributor usually changes two of these pairs.
    const std::map<int, int> expected = {{1, 59}, {2, 18}, {3, 3}, {4, 6}};
    EXPECT_EQ(namesByCount, expected);
    // Every listed contributor owns a screen, and no two entries share a name.
    std::vector<int> used(kContributorCount, 0);
    for (uint8_t c : kOverworldScreenContributor)
    {
        // The assertion has to come before the write, since an index past the table would write
        // outside the vector.
        ASSERT_LT(c, kContributorCount);
        used[c] = 1;
    }
    // This shows that each entry is used. Together with the distinct name count above it also
    // rules out shared names: two entries with one name would leave the map one short of
    // kContributorCount.
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), kContributorCount);
}

TEST(ContributorTables, ScreensIndexRowByRow)
{
    // k = row * 16 + column: 0 top-left, 15 top-right, 16 second row, 127 bottom-right.
    for (int32_t k : {0, 15, 16, 127})
    {
        EXPECT_STREQ(ContributorTables_OverworldName(k), kContributors[kOverworldScreenContributor[k]].name);
        EXPECT_STREQ(ContributorTables_OverworldLink(k), kContributors[kOverworldScreenContributor[k]].link);
    }
    // The nearest indices outside the table on either side. The lookup has to answer null for
    // them.
    for (int32_t k : {-1, kOverworldScreenCount})
    {
        EXPECT_EQ(ContributorTables_OverworldName(k), nullptr);
        EXPECT_EQ(ContributorTables_OverworldLink(k), nullptr);
    }
    // A contributor's screens form one run within a row.
    for (int32_t c = 0; c < kContributorCount; ++c)
    {
        std::vector<int32_t> screens;
        for (int32_t k = 0; k < kOverworldScreenCount; ++k)
            if (kOverworldScreenContributor[k] == c)
                screens.push_back(k);
        // Stops the test before front() and back() are called on an empty vector, which would be
        // undefined.
        ASSERT_FALSE(screens.empty());
        // Both checks are needed. Screens 15 and 16 have neighbouring indices but lie in rows 0
        // and 1, which the row check catches. Screens 17 and 19 share a row, but 19 - 17 + 1 is 3
        // for two screens, which the length check catches.
        EXPECT_EQ(screens.front() / kOverworldColumns, screens.back() / kOverworldColumns) << kContributors[c].name;
        EXPECT_EQ(screens.back() - screens.front() + 1, int32_t(screens.size())) << kContributors[c].name;
    }
}

TEST(ContributorTables, EachNameHasOneLinkAndSevenScreensShareTheGeneralAddress)
{
    std::map<std::string, std::string> linkOf;
    int general = 0;
    for (int32_t k = 0; k < kOverworldScreenCount; ++k)
    {
        const std::string name = ContributorTables_OverworldName(k);
        const std::string link = ContributorTables_OverworldLink(k);
        EXPECT_TRUE(IsExampleHttps(link)) << link;
        // emplace leaves an existing entry alone, so for a repeated name the iterator points at
        // the link seen first and the new one is compared with that.
        const auto [it, fresh] = linkOf.emplace(name, link);
        if (!fresh)
        {
            EXPECT_EQ(it->second, link) << name;
        }
        // Adds one per screen, not per contributor, so a contributor with two screens and this
        // link counts twice towards the seven.
        general += link == kGeneralPurposeLink;
    }
    EXPECT_EQ(general, 7);
    // Apart from the general address, a link is one contributor's own page.
    std::map<std::string, int> owners;
    for (const Contributor& c : kContributors)
        if (std::string(c.link) != kGeneralPurposeLink)
        {
            // The first owner raises a fresh zero to 1. A second contributor with the same link
            // raises it to 2 and fails, with the link in the message.
            EXPECT_EQ(++owners[c.link], 1) << c.link;
        }
}

TEST(ContributorTables, DungeonTableHasNineEntriesAndOnlyTheFourthLacksALink)
{
    // Dungeons are numbered from 1, unlike the screens, so 0 and kDungeonCount + 1 are the nearest
    // numbers outside the table.
    for (int32_t n = 1; n <= kDungeonCount; ++n)
    {
        SCOPED_TRACE(n);
        // A std::string must not be built from a null pointer, so this check has to stop the test
        // before the next line does so.
        ASSERT_NE(ContributorTables_DungeonName(n), nullptr);
        EXPECT_GT(std::string(ContributorTables_DungeonName(n)).size(), 0u);
        const std::string link = ContributorTables_DungeonLink(n);
        if (n == kDungeonWithoutLink)
        {
            EXPECT_EQ(link, "");
        }
        else
        {
            EXPECT_TRUE(IsExampleHttps(link)) << link;
        }
    }
    EXPECT_EQ(kDungeonWithoutLink, 4);
    EXPECT_EQ(ContributorTables_DungeonName(0), nullptr);
    EXPECT_EQ(ContributorTables_DungeonLink(kDungeonCount + 1), nullptr);
}

TEST(ContributorTables, FixedLinksAreDistinctAbsoluteAddresses)
{
    EXPECT_TRUE(IsExampleHttps(kPlaceholderLink));
    EXPECT_TRUE(IsExampleHttps(kProjectLink));
    EXPECT_TRUE(IsExampleHttps(kGeneralPurposeLink));
    EXPECT_STRNE(kPlaceholderLink, kProjectLink);
    EXPECT_STRNE(kPlaceholderLink, kGeneralPurposeLink);
}

TEST(ContributorTables, CreditsAreThreeSentencesJoinedByBlankAndLineBreak)
{
    const std::vector<std::string> lines = Split(kCreditsText, '\n');
    ASSERT_EQ(lines.size(), size_t(kCreditsLineCount));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // Each line but the last keeps a blank between its full stop and the line break. The last
        // line ends with the full stop itself.
        const std::string ending = i + 1 < lines.size() ? ". " : ".";
        // Guards the unsigned subtraction below, which would wrap for a line shorter than its
        // ending. It also asks for at least two characters of text before the ending.
        ASSERT_GT(line.size(), ending.size() + 1);
        EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
        // One sentence: no other full stop.
        EXPECT_EQ(line.find('.'), line.size() - ending.size()) << line;
    }
}

TEST(ContributorTables, EveryTextFitsTheFontAndItsBox)
{
    const PixelFont font = PixelFont_Make();
    auto printable = [&](const std::string& text)
    {
        // The cast matters where char is signed: a byte above 127 would otherwise reach the font
        // lookup as a negative code.
        return std::all_of(text.begin(), text.end(),
                           [&](char c) { return PixelFont_Find(font, static_cast<unsigned char>(c)) != nullptr; });
    };
    int trailingBlanks = 0;
    std::vector<std::string> names;
    for (const Contributor& c : kContributors)
        names.push_back(c.name);
    for (const Contributor& c : kDungeonContributors)
        names.push_back(c.name);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        EXPECT_NE(name.front(), ' ');
        EXPECT_TRUE(printable(name));
        // Measured with the "@ " prefix because the game draws it in front of the name. A name
        // that fits only without the prefix would wrap.
        EXPECT_LE(PixelFont_TextWidth(font, "@ " + name), kNameWrapWidth);
        trailingBlanks += name.back() == ' ';
    }
    // At least one name has to end in a blank, so trimming the tables makes this fail.
    EXPECT_GT(trailingBlanks, 0) << "some names keep a trailing blank";
    for (const std::string& line : Split(kCreditsText, '\n'))
    {
        EXPECT_TRUE(printable(line)) << line;
        EXPECT_LE(PixelFont_TextWidth(font, line), kCreditsWrapWidth) << line;
    }
    EXPECT_LE(kCreditsLineCount * 14, 42);
    // A font line higher than the 14 px step would run into the line below it.
    EXPECT_LE(font.lineHeight, 14);
}

} // namespace
