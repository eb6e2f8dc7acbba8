// The grouping of a folder's items: group keys and their order in every mode, the sub-folder group
// first, the expanded states kept across a rebuild, stepping and neighbours across groups, and the
// path index after a rename or a removal.
#include "browser/ItemGroups.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Stands in for the application services while a test runs. It installs itself as the current app
// on construction and puts back the one before it on destruction, so nested or later users see
// what was there.
class GroupingApp : public NAppServices
{
public:
    GroupingApp()
    {
        // The text starts with a byte order mark and has one section per header. These strings
        // appear literally in the expected shapes, so a change here must be repeated there.
        // PhotoContent holds several names in one value, split at the bars.
        const std::u16string file = u"\xFEFF[Messages]\r\nSubfolders=Folders\r\n[Dlg_Browser]\r\n"
                                    u"DuplicatesNone=No Duplicates\r\nGPSUCountry=No Country\r\n"
                                    u"GPSUState=No State\r\nGPSUCity=No City\r\nGPSUStreet=No Street\r\n"
                                    u"GPSUStreetnumber=No Number\r\nPhotoContent=Other|People|Animals\r\n";
        language.LoadFromUnits(file.data(), file.size());
        previous = SetNGetApp(this);
    }
    ~GroupingApp() { SetNGetApp(previous); }
    NLanguage& GetLanguage() override { return language; }
    NLanguage language;
    NAppServices* previous = nullptr;
};

// A short description of one file or folder. Entries turns it into a FileEntry, and the defaults
// serve tests that group by neither size nor rating.
struct File
{
    std::u16string path;
    ULONGLONG size = 1000;
    BYTE rating = 0;
};

// The position in the list decides the time: each entry is one day later than the one before it,
// so the last one given is the newest.
std::vector<FileEntry> Entries(const std::vector<File>& files)
{
    std::vector<FileEntry> out(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        // The copy writes no terminating null. The path ends where the zeroed rest of the buffer
        // begins, so it must be shorter than the Path array; the longest one used here has 209
        // characters.
        std::copy(files[i].path.begin(), files[i].path.end(), out[i].Path);
        out[i].Size = files[i].size;
        out[i].Rating = files[i].rating;
        // File times count 100-nanosecond steps from 1601, and a day is 86400 * 10,000,000 =
        // 864000000000 of them. The start is 5 March 2024, 00:07 UTC, so three entries fall on 5,
        // 6 and 7 March.
        const ULONGLONG t = 133540708200000000ull + i * 864000000000ull; // one day apart
        // A file time is stored as two halves: the first cast keeps the low 32 bits, the shift
        // brings down the high ones.
        out[i].LastWriteTime = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        // Both dates are equal, so the day and month groups come out the same whichever of them is
        // read.
        out[i].Date = out[i].LastWriteTime;
    }
    return out;
}

// An empty string is answered before the conversion to a pointer, so the result does not depend on
// what that pointer is when there is no text.
std::u16string Name(const NString& s)
{
    return s.IsEmpty() ? u"" : static_cast<const WCHAR*>(s);
}

// The groups as "name:item,item" with the items' file names.
std::vector<std::u16string> Shape(const ItemGroupList& list)
{
    std::vector<std::u16string> out;
    for (const ItemGroup& g : list.groups)
    {
        std::u16string line = Name(g.name) + u":";
        for (size_t i = 0; i < g.items.size(); ++i)
        {
            std::u16string p = Name(g.items[i].path);
            // For "/f/a.jpg" the last slash is at 2 and the name starts at 3. Without a slash,
            // npos + 1 wraps to 0 and the whole path is kept.
            line += (i ? u"," : u"") + p.substr(p.find_last_of(u'/') + 1);
        }
        out.push_back(line);
    }
    return out;
}

// Owns the entries that the global FileList and SubfolderList point to during a test. SetUp fixes
// the settings the results depend on, Build fills the globals and the list, and TearDown undoes
// both.
class ItemGroupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole record is kept before the first change, so a test may alter any setting and
        // TearDown still restores it.
        saved = AppSettings;
        AppSettings.GeneralSortOrder = 0;
        AppSettings.GeneralSortAscending = 1;
        AppSettings.ViewerWrapAround = 1;
        list.subfolderGroupName = u"Folders";
    }
    // The global pointers refer to vectors of this fixture, which are destroyed soon after. Left
    // set, they would dangle into the next test.
    void TearDown() override
    {
        AppSettings = saved;
        FileList = nullptr;
        FileCount = 0;
        SubfolderList = nullptr;
        SubfolderCount = 0;
    }
    // Can be called repeatedly in one test. Each call replaces the entries, which invalidates
    // earlier pointers into them, so the globals are set again before the list is built. The
    // result is that of the list's own Build.
    bool Build(int mode, const std::vector<File>& f, const std::vector<File>& folders = {})
    {
        files = Entries(f);
        subs = Entries(folders);
        // An empty vector may still return a non-null data pointer, so the empty case is turned
        // into null explicitly.
        FileList = files.empty() ? nullptr : files.data();
        FileCount = static_cast<int>(files.size());
        SubfolderList = subs.empty() ? nullptr : subs.data();
        SubfolderCount = static_cast<int>(subs.size());
        list.groupingMode = mode;
        return list.Build(FileList, FileCount, SubfolderList, SubfolderCount, sources);
    }

    // Declared first, so it is constructed before the list and destroyed after it; the language
    // texts are available for the list's whole life.
    GroupingApp app;
    AppSettingsRecord saved;
    ItemGroupList list;
    // Stays empty here. ItemGroupsCache fills in the lookup for the modes that need cache records.
    ItemGroupingSources sources;
    std::vector<FileEntry> files, subs;
};

TEST_F(ItemGroupsTest, SubfoldersOnlyGiveOneGroupAndFalse)
{
    // Without files the result is false, yet the folder group is still built. One file is enough
    // to make it true.
    EXPECT_FALSE(Build(0, {}, {{u"/f/one"}, {u"/f/two"}}));
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"Folders:one,two"}));
    EXPECT_TRUE(Build(0, {{u"/f/a.jpg"}}, {{u"/f/one"}}));
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"Folders:one", u"A:a.jpg"}));
}

// One row of the mode table: the files to build from and the exact groups expected, in order and
// in the form Shape writes.
struct ModeCase
{
    const char* what;
    int mode;
    std::vector<File> files;
    std::vector<std::u16string> shape;
};

class ItemGroupsModes : public ItemGroupsTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ItemGroupsModes, GroupsAndOrder)
{
    const ModeCase& c = GetParam();
    // True is expected for the unknown mode too: the result tells that there were files, not that
    // groups came out.
    EXPECT_TRUE(Build(c.mode, c.files));
    EXPECT_EQ(Shape(list), c.shape) << c.what;
}

// The size rows sit on the class limits. 102400 is 100 * 1024, so 102399 is still below 100 KB.
// The names are rounded: the class called 5.000.000 KB starts at 5368709120 = 5 * 1024 * 1024 *
// 1024 bytes, and one byte less falls into the class before it. 200ull << 30 needs more than 32
// bits. In the rating row, d.jpg with a rating of 9 appears in no group. Letters group without
// regard to case, and an accented letter goes to the "..." group, which stays last in both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemGroupsModes,
    ::testing::Values(
        ModeCase{"first letters A to Z, digits after Z, others last",
                 0,
                 {{u"/f/Zebra.jpg"}, {u"/f/zoo.png"}, {u"/f/\u00E1bc.jpg"}, {u"/f/7.jpg"}, {u"/f/b.jpg"}},
                 {u"B:b.jpg", u"Z:Zebra.jpg,zoo.png", u"7:7.jpg", u"...:\u00E1bc.jpg"}},
        ModeCase{"first letters Z to A, digits down after A",
                 1,
                 {{u"/f/a.jpg"}, {u"/f/3.jpg"}, {u"/f/z.jpg"}, {u"/f/9.jpg"}, {u"/f/_x.jpg"}},
                 {u"Z:z.jpg", u"A:a.jpg", u"9:9.jpg", u"3:3.jpg", u"...:_x.jpg"}},
        ModeCase{"ratings 5, 0 and 3",
                 6,
                 {{u"/f/a.jpg", 1, 5}, {u"/f/b.jpg", 1, 0}, {u"/f/c.jpg", 1, 3}, {u"/f/d.jpg", 1, 9}},
                 {u"5:a.jpg", u"3:c.jpg", u"0:b.jpg"}},
        ModeCase{"file types with synonyms, by name",
                 7,
                 {{u"/f/a.jpeg"},
                  {u"/f/b.JPG"},
                  {u"/f/c.jfif"},
                  {u"/f/d.tiff"},
                  {u"/f/e.tif"},
                  {u"/f/f.png"},
                  {u"/f/g.wdp"},
                  {u"/f/h.j2c"}},
                 {u"J2K:h.j2c", u"JPG:a.jpeg,b.JPG,c.jfif", u"JXR:g.wdp", u"PNG:f.png", u"TIF:d.tiff,e.tif"}},
        ModeCase{"size classes, largest first, limits below",
                 11,
                 {{u"/f/a.jpg", 102399},
                  {u"/f/b.jpg", 102400},
                  {u"/f/c.jpg", 200ull << 30},
                  {u"/f/d.jpg", 5368709120ull},
                  {u"/f/e.jpg", 5368709119ull}},
                 {u"> 5.000.000 KB:c.jpg,d.jpg", u"[3.000.000 KB, 5.000.000 KB[:e.jpg",
                  u"[100 KB, 500 KB[:b.jpg", u"< 100 KB:a.jpg"}},
        ModeCase{"size classes, smallest first",
                 12,
                 {{u"/f/a.jpg", 1048576}, {u"/f/b.jpg", 1048575}, {u"/f/c.jpg", 0}},
                 {u"< 100 KB:c.jpg", u"[500 KB, 1.000 KB[:b.jpg", u"[1.000 KB, 5.000 KB[:a.jpg"}},
        ModeCase{"an unknown mode", 40, {{u"/f/a.jpg"}}, {}}));

TEST_F(ItemGroupsTest, ItemsFollowTheSortOrderInsideAGroup)
{
    // Only the direction changes from SetUp, and the one JPG group lists its items reversed.
    AppSettings.GeneralSortAscending = 0;
    Build(7, {{u"/f/a.jpg"}, {u"/f/c.jpg"}, {u"/f/b.jpg"}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"JPG:c.jpg,b.jpg,a.jpg"}));
}

TEST_F(ItemGroupsTest, DayGroupsComeNewestOrOldestFirst)
{
    AppSettings.GeneralSortOrder = 2;
    // c.jpg is the newest because Entries dates it two days after a.jpg. Mode 2 puts its group
    // first, mode 3 puts that of a.jpg first.
    Build(2, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.jpg"}});
    ASSERT_EQ(list.groups.size(), 3u);
    EXPECT_EQ(Name(list.groups[0].items[0].path), u"/f/c.jpg");
    Build(3, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.jpg"}});
    ASSERT_EQ(list.groups.size(), 3u);
    EXPECT_EQ(Name(list.groups[0].items[0].path), u"/f/a.jpg");
    // Three days of one month form one month group.
    Build(4, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.jpg"}});
    ASSERT_EQ(list.groups.size(), 1u);
    EXPECT_NE(Name(list.groups[0].name).find(u"2024"), std::u16string::npos)
        << Name(list.groups[0].name).size();
}

// Adds cache records that a test writes into a map, keyed by the full path. They are looked up
// during Build, so changes between two builds take effect in the second.
class ItemGroupsCache : public ItemGroupsTest
{
protected:
    void SetUp() override
    {
        ItemGroupsTest::SetUp();
        sources.findRecord = [this](const FileEntry& file, CacheRecord& out)
        {
            // The match is exact, including case. A file without an entry yields false and leaves
            // out untouched, which is how a file not yet in the cache is played.
            const auto it = records.find(file.Path);
            if (it == records.end())
                return false;
            out = it->second;
            return true;
        };
    }
    std::map<std::u16string, CacheRecord> records;
};

TEST_F(ItemGroupsCache, EqualChecksumsGroupWithoutHashesAndTheRestComeLast)
{
    // a.jpg and b.jpg share a checksum but stand apart in the list built below, so the pair has to
    // be found across other files.
    records[u"/f/a.jpg"].FileCrc32 = 0x1234;
    records[u"/f/b.jpg"].FileCrc32 = 0x1234;
    records[u"/f/c.jpg"].FileCrc32 = 0; // zero checksums never match
    records[u"/f/e.jpg"].FileCrc32 = 0;
    // Similar by hashes: all four equal.
    for (const char16_t* p : {u"/f/x.jpg", u"/f/y.jpg"})
    {
        records[p].AverageHash = records[p].DifferenceHash = 0xF0F0;
        records[p].HistogramImageHash = records[p].LumaHistogramHash = 0xF0F0;
    }
    // d.jpg has no record at all and ends up with c.jpg and e.jpg, whose zero checksums and zero
    // hashes do not make them a pair.
    Build(15, {{u"/f/a.jpg"},
               {u"/f/c.jpg"},
               {u"/f/d.jpg"},
               {u"/f/b.jpg"},
               {u"/f/e.jpg"},
               {u"/f/x.jpg"},
               {u"/f/y.jpg"}});
    // Zero hashes count as equal, so the checksum pair's mean is 100 as well: the leads' names
    // order the groups, descending.
    EXPECT_EQ(Shape(list),
              (std::vector<std::u16string>{u" 100 % - x.jpg:x.jpg,y.jpg", u" 100 % - a.jpg:a.jpg,b.jpg",
                                           u"No Duplicates:c.jpg,d.jpg,e.jpg"}));
}

TEST_F(ItemGroupsCache, ANearMatchShowsItsMeanWithTwoLeadingSpaces)
{
    for (const char16_t* p : {u"/f/p.jpg", u"/f/q.jpg"})
        records[p].AverageHash = records[p].DifferenceHash = records[p].HistogramImageHash =
            records[p].LumaHistogramHash = 0xFFFF;
    // Four differing bits in each hash of q: 60 of 64 equal is 93 percent.
    records[u"/f/q.jpg"].AverageHash ^= 0xF;
    // 0xFFFF ^ 0xF is 0xFFF0, four bits changed. 60 / 64 is 93.75 percent, and the expected 93
    // shows that the fraction is cut off, not rounded. The extra space keeps the number as wide as
    // 100, so it also sorts below it as text.
    records[u"/f/q.jpg"].DifferenceHash ^= 0xF;
    records[u"/f/q.jpg"].HistogramImageHash ^= 0xF;
    records[u"/f/q.jpg"].LumaHistogramHash ^= 0xF;
    Build(15, {{u"/f/p.jpg"}, {u"/f/q.jpg"}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"  93 % - p.jpg:p.jpg,q.jpg"}));
}

TEST_F(ItemGroupsCache, PlacesAndPhotoContentFromTheRecords)
{
    // The parts are latitude, longitude, country, state, city, street and number. A part of "--"
    // counts as missing and gets the "No ..." text, and so does a text with too few parts, as for
    // c.jpg.
    records[u"/f/a.jpg"].LocationText = u"48.1|11.5|Germany|Bavaria|Munich|Main Street|1";
    records[u"/f/b.jpg"].LocationText = u"48.1|11.5|Germany|--|Munich|Main Street|1";
    records[u"/f/c.jpg"].LocationText = u"short";
    Build(13, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.jpg"}});
    EXPECT_EQ(Shape(list),
              (std::vector<std::u16string>{u"Germany - Bavaria:a.jpg", u"Germany - No State:b.jpg",
                                           u"No Country - No State:c.jpg"}));
    // The same records, now by country and city: the missing state of b.jpg no longer matters and
    // both files share a group.
    Build(14, {{u"/f/a.jpg"}, {u"/f/b.jpg"}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"Germany - Munich:a.jpg,b.jpg"}));

    // The class counts from 1 into the PhotoContent names: 1 is Other, 2 People, 3 Animals. 9 is
    // past the end, and c.jpg appears in no group. Other comes last although it is the first name.
    records[u"/f/a.jpg"].PhotoContentClass = 1;
    records[u"/f/b.jpg"].PhotoContentClass = 2;
    records[u"/f/c.jpg"].PhotoContentClass = 9;
    records[u"/f/d.jpg"].PhotoContentClass = 3;
    Build(16, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.jpg"}, {u"/f/d.jpg"}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"People:b.jpg", u"Animals:d.jpg", u"Other:a.jpg"}));
}

// Files of the test's own, with EXIF and IPTC written by exiftool.
class ItemGroupsFiles : public ItemGroupsTest
{
protected:
    void SetUp() override
    {
        ItemGroupsTest::SetUp();
        // The seed and the address of the fixture go into the name to keep this folder apart from
        // those of other runs, since TearDown deletes it with everything inside.
        folder = std::filesystem::temp_directory_path() /
                 ("tvq-groups-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        ItemGroupsTest::TearDown();
    }
    // Creates an 8 by 8 image whose format follows from the extension of the name, then writes the
    // tags if there are some. Returns the full path, ready for Build.
    std::u16string Make(const std::string& name, const std::string& tags)
    {
        const std::string path = (folder / name).string();
        // The path stands in single quotes for the shell, so the temporary folder's path must not
        // contain one.
        EXPECT_EQ(std::system(("convert -size 8x8 xc:red '" + path + "' 2>/dev/null").c_str()), 0);
        if (!tags.empty())
        {
            // Without -overwrite_original, exiftool would leave a copy of the untagged image
            // beside the new one.
            EXPECT_EQ(std::system(("exiftool -q -q -overwrite_original " + tags + " '" + path + "'").c_str()),
                      0);
        }
        // Widens byte by byte, which is right only for paths in plain ASCII.
        return std::u16string(path.begin(), path.end());
    }
    std::filesystem::path folder;
};

TEST_F(ItemGroupsFiles, CamerasAuthorsAndKeywords)
{
    // Checked before the first Make, whose expectations would otherwise fail on a machine without
    // these tools.
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0 ||
        std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool and convert make the fixtures";
    // The model already begins with the make, so the group is "Canon EOS 5D" and the make is not
    // repeated. Acme and X100 are joined instead.
    const std::u16string a = Make("a.jpg", "-Make=Canon -Model='Canon EOS 5D'");
    const std::u16string b = Make("b.jpg", "-Make=Acme -Model=X100");
    const std::u16string c = Make("c.jpg", "");
    const std::u16string d = Make("d.png", "-EXIF:Make=Acme -EXIF:Model=X100");
    // The credit serves as the author here, the by-line in f.jpg. The two keywords form a single
    // group name, "sea, sun".
    const std::u16string e = Make("e.jpg", "-IPTC:Credit=Ann -IPTC:Keywords=sea -IPTC:Keywords=sun");
    const std::u16string f = Make("f.jpg", "-IPTC:By-line=Bob -IPTC:Keywords=x");
    Build(8, {{a}, {b}, {c}, {d}});
    EXPECT_EQ(Shape(list),
              (std::vector<std::u16string>{u"Acme X100:b.jpg,d.png", u"Canon EOS 5D:a.jpg", u"...:c.jpg"}));
    Build(9, {{a}, {e}, {f}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"Ann:e.jpg", u"Bob:f.jpg", u"...:a.jpg"}));
    // One keyword of one character is not a group.
    Build(10, {{a}, {e}, {f}});
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"sea, sun:e.jpg", u"...:a.jpg,f.jpg"}));
}

TEST_F(ItemGroupsTest, ExpandedStatesComeBackOnlyForTheSameGroups)
{
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}});
    // A build leaves groups expanded, so 0 is the state that can show whether restoring worked.
    list.groups[0].expanded = 0;
    std::vector<bool> flags;
    std::vector<NString> names;
    list.SaveExpandedStates(flags, names);
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}});
    EXPECT_TRUE(list.RestoreExpandedStates(flags, names));
    EXPECT_EQ(list.groups[0].expanded, 0);
    EXPECT_EQ(list.groups[1].expanded, 1);
    // A group more, or a group renamed: nothing changes.
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}, {u"/f/c.gif"}});
    // Restoring is all or nothing. The JPG group is still there in both failing cases, but its
    // saved 0 is not applied: first the count is 3 instead of 2, then TIF stands where PNG was.
    EXPECT_FALSE(list.RestoreExpandedStates(flags, names));
    EXPECT_EQ(list.groups[0].expanded, 1);
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.tif"}});
    EXPECT_FALSE(list.RestoreExpandedStates(flags, names));
    EXPECT_EQ(list.groups[0].expanded, 1);
}

// One selection with the file names expected on either side. The folder "/f/" is added by the
// test.
struct StepCase
{
    const char* what;
    std::u16string selected; // file name, empty for none
    int wrap;
    std::u16string next, previous;
};

class ItemGroupsSteps : public ItemGroupsTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(ItemGroupsSteps, NextAndPrevious)
{
    const StepCase& c = GetParam();
    AppSettings.ViewerWrapAround = c.wrap;
    // Folders: one; JPG: a, b; PNG: c.
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.png"}}, {{u"/f/one"}});
    // At most one item is marked, and stepping starts from it. With an empty name the list stays
    // without a selection.
    for (ItemGroup& g : list.groups)
        for (GroupItem& item : g.items)
            if (!c.selected.empty() && Name(item.path) == u"/f/" + c.selected)
                item.selected = 1;
    NString path;
    ASSERT_TRUE(list.GetNextPath(path));
    EXPECT_EQ(Name(path), u"/f/" + c.next) << c.what;
    // Steps from the same selection as before, since GetNextPath only reports a path. From b.jpg
    // the answer is a.jpg; had the selection moved on to c.png, it would be b.jpg.
    ASSERT_TRUE(list.GetPreviousPath(path));
    EXPECT_EQ(Name(path), u"/f/" + c.previous) << c.what;
}

// The sub-folder is passed over: with wrapping, c.png leads to a.jpg and not to "one". At an end
// without wrapping the call still succeeds and returns the selected path itself. With nothing
// selected, next gives the first file and previous the last.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemGroupsSteps,
    ::testing::Values(StepCase{"inside a group", u"a.jpg", 1, u"b.jpg", u"c.png"},
                      StepCase{"across groups", u"b.jpg", 1, u"c.png", u"a.jpg"},
                      StepCase{"back across groups", u"c.png", 1, u"a.jpg", u"b.jpg"},
                      StepCase{"the last stays without wrapping", u"c.png", 0, u"c.png", u"b.jpg"},
                      StepCase{"the first stays without wrapping", u"a.jpg", 0, u"b.jpg", u"a.jpg"},
                      StepCase{"nothing selected", u"", 1, u"a.jpg", u"c.png"}));

TEST_F(ItemGroupsTest, NeighboursCrossGroupsNearestFirst)
{
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.jpg"}, {u"/f/c.png"}, {u"/f/d.png"}}, {{u"/f/one"}});
    std::vector<NString> before, after;
    // The path is found regardless of case, and the 2 limits each side separately. Only d.png
    // follows, so that side stays shorter.
    ASSERT_TRUE(list.CollectNeighbours(u"/F/C.PNG", before, after, 2));
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(Name(before[0]), u"/f/b.jpg");
    EXPECT_EQ(Name(before[1]), u"/f/a.jpg");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(Name(after[0]), u"/f/d.png");
    ASSERT_TRUE(list.CollectNeighbours(u"/f/a.jpg", before, after, 5));
    // The vectors still held the earlier results, so a size of 1 shows that they are replaced, not
    // extended. Unlike stepping, neighbours include the sub-folder.
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(Name(before[0]), u"/f/one");
    // False is returned for a path not in the list and for a limit of 0.
    EXPECT_FALSE(list.CollectNeighbours(u"/f/none", before, after, 2));
    EXPECT_FALSE(list.CollectNeighbours(u"/f/a.jpg", before, after, 0));
}

TEST_F(ItemGroupsTest, SelectionQueries)
{
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}, {u"/f/c.png"}});
    // Selected in reverse, so the paths checked below prove that they come in list order and not
    // in order of selection.
    list.groups[1].items[1].selected = 1;
    list.groups[0].items[0].selected = 1;
    EXPECT_EQ(list.CountSelected(), 2);
    std::vector<NString> paths;
    list.GetSelectedPaths(paths);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(Name(paths[0]), u"/f/a.jpg");
    EXPECT_EQ(Name(paths[1]), u"/f/c.png");
    list.SetAllSelected(true);
    EXPECT_EQ(list.CountSelected(), 3);
    list.ClearSelection();
    EXPECT_EQ(list.CountSelected(), 0);
    list.SetAllExpanded(false);
    EXPECT_EQ(list.groups[1].expanded, 0);
}

TEST_F(ItemGroupsTest, RemovingAGroupsOnlyItemRemovesTheGroupAndRenewsThePathIndex)
{
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}});
    // The stamp is the number of files the index was built from, and -1 once a change has made the
    // index stale.
    EXPECT_EQ(list.PathIndexStamp(), 2);
    EXPECT_EQ(list.PathIndexOf(u"/f/b.png"), 1);
    // A path that is not found changes nothing, so the index stays valid.
    EXPECT_FALSE(list.RemoveItem(u"/f/none"));
    EXPECT_EQ(list.PathIndexStamp(), 2);
    EXPECT_TRUE(list.RemoveItem(u"/F/A.JPG"));
    EXPECT_EQ(Shape(list), (std::vector<std::u16string>{u"PNG:b.png"}));
    EXPECT_EQ(list.PathIndexStamp(), -1);
    // The next paint's refresh rebuilds it, though the count is unchanged.
    list.RefreshPathIndex(FileList, FileCount);
    // RemoveItem only touches the groups. FileList still holds both entries, hence 2 again.
    EXPECT_EQ(list.PathIndexStamp(), 2);
}

TEST_F(ItemGroupsTest, ARenameRenewsThePathIndex)
{
    Build(7, {{u"/f/a.jpg"}, {u"/f/b.png"}});
    // The file is renamed on disk and in FileList, the count stays.
    const std::u16string renamed = u"/f/z.jpg";
    // Clearing the whole buffer first keeps the tail of a longer old name from surviving behind
    // the new one.
    std::fill(std::begin(files[0].Path), std::end(files[0].Path), u'\0');
    std::copy(renamed.begin(), renamed.end(), files[0].Path);
    EXPECT_TRUE(list.RenameItem(u"/f/A.jpg", renamed.c_str()));
    EXPECT_FALSE(list.RenameItem(u"/f/none", u"/f/x"));
    EXPECT_EQ(Name(list.groups[0].items[0].path), renamed);
    // The index answers -1 until it is refreshed, even for a path that is already in FileList.
    // Afterwards it gives the position there, 0, and no longer knows the old name.
    EXPECT_EQ(list.PathIndexOf(renamed.c_str()), -1);
    list.RefreshPathIndex(FileList, FileCount);
    EXPECT_EQ(list.PathIndexOf(renamed.c_str()), 0);
    EXPECT_EQ(list.PathIndexOf(u"/f/a.jpg"), -1);
}

TEST_F(ItemGroupsTest, KeysOfTypesSizesAndCameras)
{
    // The extension alone decides, without regard to case, and synonyms share one key.
    EXPECT_EQ(FileTypeGroupKey(u"/f/x.Jpe"), u"JPG");
    EXPECT_EQ(FileTypeGroupKey(u"/f/x.hdp"), u"JXR");
    EXPECT_EQ(FileTypeGroupKey(u"/f/x.jp2"), u"J2K");
    EXPECT_EQ(std::u16string(SizeClassName(0)), u"< 100 KB");
    // The largest possible value still falls into the last, open class.
    EXPECT_EQ(std::u16string(SizeClassName(~0ull)), u"> 5.000.000 KB");
    EXPECT_EQ(CameraGroupName(u"NIKON", u"NIKON D70"), u"NIKON D70");
    EXPECT_EQ(CameraGroupName(u"Acme", u"X1"), u"Acme X1");
}

TEST_F(ItemGroupsTest, TwentyThousandFilesAndLongNames)
{
    std::vector<File> many;
    // Only 26 different paths arise, so most entries are duplicates. 20000 is 26 * 769 + 6: the
    // letters a to f get 770 files each, the others 769.
    for (int i = 0; i < 20000; ++i)
        many.push_back({u"/f/" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"-" +
                        std::u16string(200, u'x') + u".jpg"});
    EXPECT_TRUE(Build(0, many));
    EXPECT_EQ(list.groups.size(), 26u);
    size_t total = 0;
    for (const ItemGroup& g : list.groups)
        total += g.items.size();
    // The groups together must hold every entry, so equal paths are neither merged nor dropped.
    EXPECT_EQ(total, 20000u);
}
} // namespace
