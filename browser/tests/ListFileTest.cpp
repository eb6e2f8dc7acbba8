// Reading slideshow lists and M3U playlists: comments, counts, key spellings, long and odd lines.
#include "browser/ListFile.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Paths = std::vector<std::u16string>;

// Binary mode puts the bytes on disk as given, line ends included. The temporary stream closes at
// the end of the statement, so a reader in the next statement finds the whole file.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces the check that a listed file exists. An empty result under it must come from the list
// itself, and paths such as /p/q.jpg can be expected without creating them.
const auto kEverything = [](const std::u16string&) { return true; };
} // namespace

TEST(ListFile, M3uLinesAreReadWithoutCommentsEmptyLinesOrLineEnds)
{
    // The text mixes CRLF with bare LF and stops without a line end, so the last path has to be
    // taken at the end of the text.
    EXPECT_EQ(M3uListPaths("#EXTM3U\r\n/a/one.jpg\r\n\r\n# note\n/a/two.png\n/a/three.bmp"),
              (Paths{u"/a/one.jpg", u"/a/two.png", u"/a/three.bmp"}));
    EXPECT_EQ(M3uListPaths(""), Paths{});
    EXPECT_EQ(M3uListPaths("#only a comment"), Paths{});
    // A '#' inside a line is part of the path.
    EXPECT_EQ(M3uListPaths("/a/b#c.jpg\n"), (Paths{u"/a/b#c.jpg"}));
}

TEST(ListFile, LongM3uLinesAreLeftOutAndNulsEndTheirPath)
{
    // A cut path would name another file: lines of 260 units and more are no path at all.
    const Paths paths = M3uListPaths(std::string(5000, 'x') + "\n" + std::string(260, 'y') + "\n" +
                                     std::string(259, 'z') + "\n/a/" + std::string("b\0c", 3) + "\n");
    // The lines of 5000 and 260 units vanish, and 259 is the longest that stays. The explicit
    // length 3 keeps the NUL inside the string, so the last line really is "/a/b", a NUL and "c".
    // The size is asserted because the next lines index into the vector.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], std::u16string(259, u'z'));
    EXPECT_EQ(paths[1], u"/a/b");
}

TEST(ListFile, ASlideshowListGivesItsFilesInIndexOrderUpToItsCount)
{
    tvqtest::TestFolder folder;
    const std::string list = folder.Native("show.qsllist");
    // Section and key names come in odd cases, File0002 stands before the count and before its
    // predecessors, and File0003 is the first index outside 0 to 2. The result must follow the
    // index, not the line order.
    Write(list, "[QSLLIST]\r\nVersion=1.0\r\nDelay=3000\r\n[files]\r\nfile0002=/p/c.jpg\r\nCOUNT=3\r\n"
                "File0000=/p/a.jpg\r\nFile0001=/p/b.jpg\r\nFile0003=/p/beyond.jpg\r\n");
    EXPECT_EQ(SlideShowListPaths(Utf8ToUtf16(list)), (Paths{u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}));
}

TEST(ListFile, OnlyKeysOfAtLeastFourDigitsCountAndAHugeCountCostsNothing)
{
    tvqtest::TestFolder folder;
    const std::string list = folder.Native("show.qsllist");
    // File1 is too short, File00001 is not how index 1 is spelled, Filex000 is no number and
    // File0000 has an empty value. Of the two File0001 lines the first wins. Index 12345 shows
    // that gaps do not end the reading, which must also not try two thousand million indices one
    // by one.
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
    // This list was never written: a file that cannot be read gives the same empty result as a
    // list without entries.
    EXPECT_EQ(SlideShowListPaths(folder.Wide("missing.qsllist")), Paths{});
}

TEST(ListFile, LongValuesAreCutToTheLongestPath)
{
    tvqtest::TestFolder folder;
    Write(folder.Native("long.qsllist"), "[FILES]\r\nCount=1\r\nFile0000=/" + std::string(600, 'y') + "\r\n");
    const Paths paths = SlideShowListPaths(folder.Wide("long.qsllist"));
    ASSERT_EQ(paths.size(), 1u);
    // The value has 601 units, a slash and 600 letters. The slideshow reader keeps the first 259
    // of them, whereas the M3U reader drops a line that long.
    EXPECT_EQ(paths[0].size(), 259u);
}

TEST(ListFile, TheKindFollowsThePathAndOnlyExistingFilesAreKept)
{
    tvqtest::TestFolder folder;
    Write(folder.Native("a.jpg"), "a");
    Write(folder.Native("list.m3u"), "#EXTM3U\n" + folder.Native("a.jpg") + "\n" + folder.Native("gone.jpg") + "\n");
    // The missing file comes first here, so skipping it must not end the list.
    Write(folder.Native("list.qsllist"),
          "[FILES]\r\nCount=2\r\nFile0000=" + folder.Native("gone.jpg") + "\r\nFile0001=" + folder.Native("a.jpg") + "\r\n");
    Write(folder.Native("list.txt"), folder.Native("a.jpg") + "\n");
    EXPECT_EQ(ListFilePaths(folder.Wide("list.m3u")), (Paths{folder.Wide("a.jpg")}));
    EXPECT_EQ(ListFilePaths(folder.Wide("list.qsllist")), (Paths{folder.Wide("a.jpg")}));
    // The text file names an existing picture and the filter accepts everything, so the kind of
    // the list alone makes the result empty.
    EXPECT_EQ(ListFilePaths(folder.Wide("list.txt"), kEverything), Paths{});
    EXPECT_EQ(ListFilePaths(folder.Wide("missing.m3u"), kEverything), Paths{});
    // ".m3u" anywhere in the path makes it a playlist.
    Write(folder.Native("x.m3u.bak"), "/p/q.jpg\n");
    EXPECT_EQ(ListFilePaths(folder.Wide("x.m3u.bak"), kEverything), (Paths{u"/p/q.jpg"}));
}

TEST(ListFile, ASlideshowListOfThreeFilesIsWrittenWithItsFixedHeader)
{
    tvqtest::TestFolder folder;
    const std::u16string list = folder.Wide("three.qsllist");
    ASSERT_TRUE(WriteSlideShowList(list, {u"/p/a.jpg", u"/p/b.png", u"/p/c.tif"}, u"Orvanta Vistrel Quelt 27.0.3"));
    std::ifstream in(folder.Native("three.qsllist"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the whole text pins the order of the keys, the CRLF line ends and the four-digit
    // indices. A new or moved key in the writer has to be repeated here.
    EXPECT_EQ(text, "[QSLLIST]\r\nVersion=1.0\r\nCreator=Orvanta Vistrel Quelt 27.0.3\r\nStartInPresentationMode=0\r\n"
                    "Delay=3000\r\nDirection=0\r\nPlayOnlyOnce=0\r\nRelativePaths=0\r\nUseTransitions=0\r\n"
                    "TransitionTypes=0\r\nUseBackgroundMusic=0\r\n[FILES]\r\nCount=3\r\nFile0000=/p/a.jpg\r\n"
                    "File0001=/p/b.png\r\nFile0002=/p/c.tif\r\n");
    // The writer's output must also pass the reader, or a saved show could not be opened again.
    EXPECT_EQ(SlideShowListPaths(list), (Paths{u"/p/a.jpg", u"/p/b.png", u"/p/c.tif"}));
    EXPECT_EQ(M3uListText({u"/p/A b.JPG", u"/p/c.png"}), "/p/A b.JPG\r\n/p/c.png\r\n");
}

TEST(ListFile, NamesWithBlanksAccentsAndCapitalsSurviveBothFormats)
{
    tvqtest::TestFolder folder;
    const std::u16string odd = folder.Wide("Été à Noël - Copy (2).JPG");
    const std::u16string other = folder.Wide("ÄÖÜ ß 写真.png");
    // The pictures must exist on disk, because ListFilePaths is called below without a filter and
    // then drops missing files.
    Write(folder.Native("Été à Noël - Copy (2).JPG"), "a");
    Write(folder.Native("ÄÖÜ ß 写真.png"), "b");
    ASSERT_TRUE(WriteSlideShowList(folder.Wide("odd.qsllist"), {odd, other}, u"creator"));
    ASSERT_TRUE(WriteM3uList(folder.Wide("odd.m3u"), {odd, other}));
    EXPECT_EQ(ListFilePaths(folder.Wide("odd.qsllist")), (Paths{odd, other}));
    // The playlist names the files as they stand: lower-cased names would be other files here.
    EXPECT_EQ(ListFilePaths(folder.Wide("odd.m3u")), (Paths{odd, other}));
}

TEST(ListFile, AFailedWriteLeavesTheOldListWhole)
{
    tvqtest::TestFolder folder;
    // The parent folder does not exist, and the writer reports that instead of creating it. An
    // empty path fails in the same way.
    EXPECT_FALSE(WriteM3uList(folder.Wide("missing-folder/list.m3u"), {u"/p/a.jpg"}));
    EXPECT_FALSE(WriteSlideShowList(u"", {u"/p/a.jpg"}, u"c"));
    // A folder in the list's place is not replaced.
    std::filesystem::create_directory(folder.Native("taken.m3u"));
    EXPECT_FALSE(WriteM3uList(folder.Wide("taken.m3u"), {u"/p/a.jpg"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Native("taken.m3u")));
}

TEST(ListFile, HostileListsGiveTheirPathsAndNoMore)
{
    tvqtest::TestFolder folder;
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "/p/" + std::to_string(i) + ".jpg\n";
    EXPECT_EQ(M3uListPaths(many).size(), 10000u);
    std::string garbage;
    // 131 is odd, so the sequence runs through all 256 byte values before it repeats. The 4096
    // bytes hold each value 16 times, among them NUL, both line ends and bytes that are not valid
    // UTF-8. How many paths come out is left open; their length is not.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    for (const std::u16string& path : M3uListPaths(garbage))
        EXPECT_LT(path.size(), 260u);
    Write(folder.Native("huge.qsllist"), "[FILES]\r\nCount=2147483647\r\nFile0000=/p/a.jpg\r\nFile0001=/p/b.jpg\r\n");
    EXPECT_EQ(SlideShowListPaths(folder.Wide("huge.qsllist")), (Paths{u"/p/a.jpg", u"/p/b.jpg"}));
    Write(folder.Native("garbage.qsllist"), garbage);
    for (const std::u16string& path : SlideShowListPaths(folder.Wide("garbage.qsllist")))
        EXPECT_LT(path.size(), 260u);
}
