// Reading slideshow lists and M3U playlists: comments, counts, key spellings, long and odd lines.
#include "app/ListFile.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using Paths = std::vector<std::u16string>;

// Feeds small lists to the readers and compares the paths that come back. M3uListPaths takes the
// text itself, SlideShowListPaths takes the path of a list with numbered keys, and ListFilePaths
// chooses between the two kinds by the path and then filters the result. Write stores the bytes in
// binary mode, so that line ends reach the readers exactly as the test spells them.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces the default check that a file exists. An empty result with this filter means that the
// list itself gave nothing.
const auto kEverything = [](const std::u16string&) { return true; };
} // namespace

TEST(ListFile, M3uLinesAreReadWithoutCommentsEmptyLinesOrLineEnds)
{
    EXPECT_EQ(M3uListPaths("#EXTM3U\r\n/a/one.jpg\r\n\r\n# note\n/a/two.png\n/a/three.bmp"),
              (Paths{u"/a/one.jpg", u"/a/two.png", u"/a/three.bmp"}));
    EXPECT_EQ(M3uListPaths(""), Paths{});
    EXPECT_EQ(M3uListPaths("#only a comment"), Paths{});
    // A '#' inside a line is part of the path.
    EXPECT_EQ(M3uListPaths("/a/b#c.jpg\n"), (Paths{u"/a/b#c.jpg"}));
}

TEST(ListFile, LongM3uLinesAreCutAndNulsEndTheirPath)
{
    // The length 3 keeps the NUL inside the string, where a bare literal would stop. The rest of
    // the 5000 characters must not return as further lines, so exactly two paths are expected.
    const Paths paths = M3uListPaths(std::string(5000, 'x') + "\n/a/" + std::string("b\0c", 3) + "\n");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], std::u16string(259, u'x'));
    EXPECT_EQ(paths[1], u"/a/b");
}

TEST(ListFile, ASlideshowListGivesItsFilesInIndexOrderUpToItsCount)
{
    tvqtest::TestFolder folder;
    const std::string list = folder.Native("show.qsllist");
    // A count of 3 admits the indexes 0 to 2, so File0003 is left out. The lines stand in the
    // order c, a, b, and the case of section and keys varies.
    Write(list, "[QSLLIST]\r\nVersion=1.0\r\nDelay=3000\r\n[files]\r\nfile0002=/p/c.jpg\r\nCOUNT=3\r\n"
                "File0000=/p/a.jpg\r\nFile0001=/p/b.jpg\r\nFile0003=/p/beyond.jpg\r\n");
    EXPECT_EQ(SlideShowListPaths(Utf8ToUtf16(list)), (Paths{u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}));
}

TEST(ListFile, OnlyKeysOfAtLeastFourDigitsCountAndAHugeCountCostsNothing)
{
    tvqtest::TestFolder folder;
    const std::string list = folder.Native("show.qsllist");
    // File1 has too few digits, File00001 is padded beyond four, the empty File0000 is skipped,
    // and the first File0001 wins over the second. Trying each index up to this count would take
    // far too long.
    Write(list, "[FILES]\r\nCount=2147483647\r\nFile1=/p/short.jpg\r\nFile00001=/p/padded.jpg\r\n"
                "File0001=/p/one.jpg\r\nFile0001=/p/again.jpg\r\nFile12345=/p/far.jpg\r\nFile0000=\r\n"
                "Filex000=/p/x.jpg\r\n");
    EXPECT_EQ(SlideShowListPaths(Utf8ToUtf16(list)), (Paths{u"/p/one.jpg", u"/p/far.jpg"}));
}

TEST(ListFile, AListWithoutCountOrWithANegativeOneHoldsNothing)
{
    tvqtest::TestFolder folder;
    Write(folder.Native("none.qsllist"), "[FILES]\r\nFile0000=/p/a.jpg\r\n");
    Write(folder.Native("minus.qsllist"), "[FILES]\r\nCount=-4\r\nFile0000=/p/a.jpg\r\n");
    EXPECT_EQ(SlideShowListPaths(folder.Wide("none.qsllist")), Paths{});
    EXPECT_EQ(SlideShowListPaths(folder.Wide("minus.qsllist")), Paths{});
    EXPECT_EQ(SlideShowListPaths(folder.Wide("missing.qsllist")), Paths{});
}

TEST(ListFile, LongValuesAreCutToTheLongestPath)
{
    tvqtest::TestFolder folder;
    // The value has 601 characters with its slash, and 259 of them remain.
    Write(folder.Native("long.qsllist"), "[FILES]\r\nCount=1\r\nFile0000=/" + std::string(600, 'y') + "\r\n");
    const Paths paths = SlideShowListPaths(folder.Wide("long.qsllist"));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), 259u);
}

TEST(ListFile, TheKindFollowsThePathAndOnlyExistingFilesAreKept)
{
    tvqtest::TestFolder folder;
    Write(folder.Native("a.jpg"), "a");
    Write(folder.Native("list.m3u"), "#EXTM3U\n" + folder.Native("a.jpg") + "\n" + folder.Native("gone.jpg") + "\n");
    // The missing file comes first here, so a dropped entry must not end the reading.
    Write(folder.Native("list.qsllist"),
          "[FILES]\r\nCount=2\r\nFile0000=" + folder.Native("gone.jpg") + "\r\nFile0001=" + folder.Native("a.jpg") + "\r\n");
    Write(folder.Native("list.txt"), folder.Native("a.jpg") + "\n");
    EXPECT_EQ(ListFilePaths(folder.Wide("list.m3u")), (Paths{folder.Wide("a.jpg")}));
    EXPECT_EQ(ListFilePaths(folder.Wide("list.qsllist")), (Paths{folder.Wide("a.jpg")}));
    EXPECT_EQ(ListFilePaths(folder.Wide("list.txt"), kEverything), Paths{});
    EXPECT_EQ(ListFilePaths(folder.Wide("missing.m3u"), kEverything), Paths{});
    // ".m3u" anywhere in the path makes it a playlist.
    Write(folder.Native("x.m3u.bak"), "/p/q.jpg\n");
    EXPECT_EQ(ListFilePaths(folder.Wide("x.m3u.bak"), kEverything), (Paths{u"/p/q.jpg"}));
}
