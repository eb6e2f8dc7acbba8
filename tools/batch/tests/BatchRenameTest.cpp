// Batch rename: the pattern's expansion as a table of cases, and the job on files of a folder of
// the test (never replacing a file, refusing names that leave the folder or are no names).
#include "tools/batch/BatchRename.h"

#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One set of rename switches for a case. Everything is off by default, and cutCount starts at 3,
// so setting cutEnd alone removes three characters.
struct Switches
{
    int brackets = 0;
    int underscore = 0;
    int minus = 0;
    int cutEnd = 0;
    int cutCount = 3;
    int replaceText = 0;
    int replaceExtension = 0;
    int changeCase = 0;
};

// The switches live in the global AppSettings, so every field of Switches is written on each call,
// zeros included. A field left out here would keep its value from the case before and change the
// next result.
void Apply(const Switches& s)
{
    AppSettings.BatchRenameFilenameRemoveBrackets = s.brackets;
    AppSettings.BatchRenameFilenameReplaceUnderscore = s.underscore;
    AppSettings.BatchRenameFilenameMinusAddSpaces = s.minus;
    AppSettings.BatchRenameFilenameDeleteNumCharsFromEnd = s.cutEnd;
    AppSettings.BatchRenameFilenameDeleteNumberOfChars = s.cutCount;
    AppSettings.BatchRenameFilenameReplaceText = s.replaceText;
    AppSettings.BatchRenameFilenameReplaceExtension = s.replaceExtension;
    AppSettings.BatchRenameFilenameChangeCase = s.changeCase;
    // The language decides how $D is written: under en-us the table expects 2024-05-17, under
    // German the short local date. It is therefore set together with the switches.
    std::u16string english = u"en-us";
    std::copy(english.begin(), english.end() + 1, AppSettings.GeneralLanguageFile);
}

// Builds a FILETIME from plain clock fields. No time zone is applied: 8, 9, 10 given here come out
// of $t as 08h09m10s. The fields not set stay zero, and SystemTimeToFileTime ignores the day of
// the week.
FILETIME DateOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME clock{};
    clock.wYear = year;
    clock.wMonth = month;
    clock.wDay = day;
    clock.wHour = hour;
    clock.wMinute = minute;
    clock.wSecond = second;
    FILETIME time{};
    SystemTimeToFileTime(&clock, &time);
    return time;
}

// Expands one pattern under the given switches and returns UTF-8, so the tables can hold plain
// literals. The date is fixed at 2024-05-17 08:09:10, which makes the $D, $d and $t rows
// repeatable.
std::string Expand(const char* oldName, const char* pattern, int counter, const Switches& s,
                   const char* search = "", const char* replacement = "", const char* extension = "jpg",
                   int caseMode = 0)
{
    // Must come before the expansion, which takes its switches from AppSettings and not from its
    // arguments.
    Apply(s);
    NString result;
    // The converted strings are temporaries that live until the end of this statement, so their
    // c_str() pointers stay valid for the whole call.
    ExpandRenamePattern(Utf8ToUtf16(oldName).c_str(), Utf8ToUtf16(pattern).c_str(), result, counter,
                        DateOf(2024, 5, 17, 8, 9, 10), Utf8ToUtf16(search).c_str(),
                        Utf8ToUtf16(replacement).c_str(), Utf8ToUtf16(extension).c_str(), caseMode);
    return Utf16ToUtf8(static_cast<const WCHAR*>(result));
}

TEST(BatchRenamePattern, ExpandsAsATable)
{
    // Each variant below turns on one feature, apart from this one with two, so a failing row
    // points to the switch behind it.
    Switches brackets;
    brackets.brackets = 1;
    brackets.underscore = 1;
    // With three characters cut, "holiday" becomes "holi"; the extension is not counted.
    Switches cut3;
    cut3.cutEnd = 1;
    // Ten is more than the seven letters of "holiday": the cut has to stop at an empty name and
    // leave ".png", not run into the extension.
    Switches cut10 = cut3;
    cut10.cutCount = 10;
    Switches extension;
    extension.replaceExtension = 1;
    Switches casing;
    casing.changeCase = 1;
    Switches minus;
    minus.minus = 1;
    Switches text;
    text.replaceText = 1;
    struct Case
    {
        // Printed when the row fails, as the loop below gives no other hint of which row it was.
        const char* name;
        const char* oldName;
        const char* pattern;
        // The hashes give a minimum width, not a limit: 7 under ### is 007, while 1234 under ##
        // stays 1234. The width itself ends at nine digits, so ten hashes with 7 give 000000007.
        int counter;
        // An empty {} in a row means all switches off; the extension and case mode of that row
        // then have no effect, as "case off" shows with mode 1.
        Switches switches;
        // Used when replaceExtension is set. "tif" and ".tif" both give a.tif, while the single
        // letter "t" leaves the old extension in place.
        const char* extension;
        // For Summer.Jpg, 0 and 1 lower and raise the whole name, 2 and 3 the part before the dot,
        // 4 and 5 the extension. A value past 5 leaves the name as it is.
        int caseMode;
        // Row one traced: in "IMG_0012 [copy]" the underscore turns into a space and the bracket
        // part goes, but the space before it stays. The star gives "IMG 0012 ", ### gives 005, and
        // the old ".JPG" follows. In "a]b[c" the lone ] is dropped and the unclosed [ takes the
        // rest, leaving "ab".
        const char* expected;
    } cases[] = {
        {"brackets and underscores", "IMG_0012 [copy].JPG", "Photo ### - *", 5, brackets, "jpg", 0,
         "Photo 005 - IMG 0012 .JPG"},
        {"lone ] and unclosed [", "a]b[c.png", "*", 1, brackets, "jpg", 0, "ab.png"},
        {"three cut", "holiday.png", "*", 1, cut3, "jpg", 0, "holi.png"},
        {"ten cut", "holiday.png", "*", 1, cut10, "jpg", 0, ".png"},
        {"one hash", "a.jpg", "#", 7, {}, "jpg", 0, "7.jpg"},
        {"three hashes", "a.jpg", "###", 7, {}, "jpg", 0, "007.jpg"},
        {"ten hashes", "a.jpg", "##########", 7, {}, "jpg", 0, "000000007.jpg"},
        {"wide counter", "a.jpg", "##", 1234, {}, "jpg", 0, "1234.jpg"},
        {"date", "a.jpg", "$D", 1, {}, "jpg", 0, "2024-05-17.jpg"},
        {"date small", "a.jpg", "$d_$t", 1, {}, "jpg", 0, "2024-05-17_08h09m10s.jpg"},
        {"dollar and other", "a.jpg", "x$yz", 1, {}, "jpg", 0, "xyz.jpg"},
        {"one-letter extension", "a.jpg", "*", 1, extension, "t", 0, "a.jpg"},
        {"extension without dot", "a.jpg", "*", 1, extension, "tif", 0, "a.tif"},
        {"extension with dot", "a.jpg", "*", 1, extension, ".tif", 0, "a.tif"},
        {"case 0", "Summer.Jpg", "*", 1, casing, "jpg", 0, "summer.jpg"},
        {"case 1", "Summer.Jpg", "*", 1, casing, "jpg", 1, "SUMMER.JPG"},
        {"case 2", "Summer.Jpg", "*", 1, casing, "jpg", 2, "summer.Jpg"},
        {"case 3", "Summer.Jpg", "*", 1, casing, "jpg", 3, "SUMMER.Jpg"},
        {"case 4", "Summer.Jpg", "*", 1, casing, "jpg", 4, "Summer.jpg"},
        {"case 5", "Summer.Jpg", "*", 1, casing, "jpg", 5, "Summer.JPG"},
        {"case 6 changes nothing", "Summer.Jpg", "*", 1, casing, "jpg", 6, "Summer.Jpg"},
        {"case of other letters", "Über.Jpg", "*", 1, casing, "jpg", 1, "ÜBER.JPG"},
        {"case off", "Summer.Jpg", "*", 1, {}, "jpg", 1, "Summer.Jpg"},
        {"minus spaced", "a-b.jpg", "*", 1, minus, "jpg", 0, "a - b.jpg"},
        {"no extension", "README", "new_*", 1, {}, "jpg", 0, "new_README"},
        {"empty pattern", "a.jpg", "", 1, {}, "jpg", 0, ".jpg"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.oldName, c.pattern, c.counter, c.switches, "", "", c.extension, c.caseMode), c.expected)
            << c.name;
    // The replacement works on the name that the star brings in. An empty search text must change
    // nothing, while an empty replacement deletes the match.
    EXPECT_EQ(Expand("my_day.jpg", "*", 1, text, "day", "night"), "my_night.jpg");
    EXPECT_EQ(Expand("my_day.jpg", "*", 1, text, "", "night"), "my_day.jpg");
    EXPECT_EQ(Expand("my_day.jpg", "*", 1, text, "day", ""), "my_.jpg");
    // The name stops growing at 258 characters.
    EXPECT_LE(Expand("a.jpg", std::string(400, 'x').c_str(), 1, {}).size(), 258u + 4u);
}

TEST(BatchRenamePattern, GermanDatesTakeTheShortLocalDate)
{
    // Resets the switches first, since Apply also writes the language and would undo the German
    // setting if it came later.
    Apply({});
    // Country and language are cased differently from the en-us above; the name has to count as
    // German all the same.
    std::u16string german = u"DE-de";
    std::copy(german.begin(), german.end() + 1, AppSettings.GeneralLanguageFile);
    const FILETIME date = DateOf(2024, 5, 17, 8, 9, 10);
    WCHAR expected[64] = {};
    // The expected text comes from the formatter itself, so the test does not fix the layout of
    // the date. It asserts because an empty buffer would make the comparison below meaningless.
    ASSERT_TRUE(FormatFileTimeShort(&date, expected, 64, true, true));
    NString result;
    ExpandRenamePattern(u"a.jpg", u"$D", result, 1, date, u"", u"", u"", 0);
    // The pattern has no star, so the old name "a" disappears, but its extension is still added.
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(result)), std::u16string(expected) + u".jpg");
}

// Checks the rule on finished names, after expansion. Refused are the empty name, names that start
// with a dot, a slash anywhere and an embedded null. Two dots inside a name are fine, and so is a
// backslash, which is an ordinary character here.
TEST(BatchRenamePattern, RefusesNamesThatAreNoNames)
{
    struct Case
    {
        // A string object and not a pointer: the name with a null in the middle needs its length
        // of 3, as a pointer would end it after "a".
        std::u16string name;
        bool acceptable;
    } cases[] = {
        {u"", false},           {u".", false},        {u"..", false},      {u"a/b", false},
        {u"../x", false},       {u".jpg", false},     {std::u16string(u"a\0b", 3), false},
        {u"a.jpg", true},       {u"a..jpg", true},    {u"a b", true},      {u"a\\b.jpg", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableNewName(c.name), c.acceptable) << Utf16ToUtf8(c.name);
}

// Gives each job test an empty folder and neutral switches, and offers helpers to make files and
// to look at what is left of them.
class BatchRenameJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run side by side out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("tvq_rename_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left, since the tests
        // compare the complete list of names.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The settings outlive a test, and one below turns text replacement on without turning it
        // off again.
        Apply({});
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the file and returns the list entry for it. The result may be dropped when a test
    // needs the file on disk but not in the list.
    FileEntry Entry(const std::string& name, const std::string& content)
    {
        // The stream is a temporary, so it is closed and its content written out by the end of
        // this line.
        std::ofstream(dir / name) << content;
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        entry.Date = DateOf(2024, 5, 17, 8, 9, 10);
        return entry;
    }
    // A file that does not exist reads as an empty string, so a comparison with its content fails
    // instead of throwing.
    std::string Content(const std::string& name)
    {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // The order of a directory_iterator is unspecified; without sorting, the comparisons would
        // depend on the file system.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(BatchRenameJob, RenamesEveryFileInListOrder)
{
    // Deliberately not in alphabetical order: b.jpg has to get the first number.
    std::vector<FileEntry> files = {Entry("b.jpg", "B"), Entry("a.jpg", "A")};
    BatchRenameOptions options;
    options.pattern = u"Trip ## *";
    // With ## this gives 04 for b.jpg and 05 for a.jpg.
    options.counterStart = 4;
    std::vector<std::string> shown;
    NString error;
    ASSERT_TRUE(RenameFiles(
        files, options,
        [&](size_t, size_t, const WCHAR* path)
        {
            // A call can come without a path; just the calls that name a file are recorded.
            if (path)
                shown.push_back(fs::path(Utf16ToUtf8(path)).filename().string());
            return true;
        },
        error));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Trip 04 b.jpg", "Trip 05 a.jpg"}));
    EXPECT_EQ(Content("Trip 04 b.jpg"), "B");
    // The callback is given the old path of a file, not the new one.
    EXPECT_EQ(shown, (std::vector<std::string>{"b.jpg", "a.jpg"}));
}

TEST_F(BatchRenameJob, ExistingTargetFailsAndKeepsBothFiles)
{
    std::vector<FileEntry> files = {Entry("a.jpg", "A"), Entry("b.jpg", "B")};
    // Occupies the name that the second file would get, without being part of the job.
    Entry("x-2.jpg", "other");
    BatchRenameOptions options;
    options.pattern = u"x-#";
    NString error;
    // The progress callback is optional; null is passed where a test has no use for it.
    EXPECT_FALSE(RenameFiles(files, options, nullptr, error));
    // a.jpg became x-1.jpg before b.jpg met the existing x-2.jpg. The job stops there and does not
    // take back the rename already done.
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.jpg", "x-1.jpg", "x-2.jpg"}));
    EXPECT_EQ(Content("x-2.jpg"), "other");
    EXPECT_EQ(Content("b.jpg"), "B");
    const std::string text = Utf16ToUtf8(static_cast<const WCHAR*>(error));
    EXPECT_EQ(text, "Failed to rename file from " + (dir / "b.jpg").string() + " to " + (dir / "x-2.jpg").string() +
                        ".");
}

// A refusal has to come before the first file is touched, so both files keep their names for each
// pattern.
TEST_F(BatchRenameJob, RefusedPatternsMoveNothing)
{
    // The first two bring a slash in. The empty one expands to ".jpg", a name without a base, and
    // the dot patterns expand to names that start with a dot.
    for (const char16_t* pattern : {u"../x*", u"a/b", u"", u"..", u"."})
    {
        SCOPED_TRACE(Utf16ToUtf8(pattern));
        // Every pattern starts from a fresh folder, so a file moved by one of them cannot disturb
        // the result of the next.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<FileEntry> files = {Entry("a.jpg", "A"), Entry("b.jpg", "B")};
        BatchRenameOptions options;
        options.pattern = pattern;
        NString error;
        EXPECT_FALSE(RenameFiles(files, options, nullptr, error));
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        // The message has to name the first file of the list, the one at which the job ended.
        EXPECT_NE(Utf16ToUtf8(static_cast<const WCHAR*>(error)).find((dir / "a.jpg").string()), std::string::npos);
        // This is where "../x*" would have put a.jpg: one level above the test's folder.
        EXPECT_FALSE(fs::exists(dir.parent_path() / "xa.jpg"));
    }
    // A replacement text that brings a separator in is refused the same way.
    AppSettings.BatchRenameFilenameReplaceText = 1;
    // Here the pattern is a harmless star and the slash arrives through the replacement: "a"
    // becomes "../a". So the check has to look at the expanded name and not at the pattern.
    std::vector<FileEntry> files = {Entry("a.jpg", "A")};
    BatchRenameOptions options;
    options.pattern = u"*";
    options.searchText = u"a";
    options.replacement = u"../a";
    NString error;
    EXPECT_FALSE(RenameFiles(files, options, nullptr, error));
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));
}

TEST_F(BatchRenameJob, ConfirmedCancelStopsAfterTheCurrentFile)
{
    std::vector<FileEntry> files = {Entry("a.jpg", "A"), Entry("b.jpg", "B"), Entry("c.jpg", "C")};
    BatchRenameOptions options;
    options.pattern = u"n#";
    NString error;
    // Answers true while a path is given and false on the call without one, which is the cancel.
    // The file in hand is still finished: a.jpg becomes n1.jpg, the other two stay.
    EXPECT_FALSE(RenameFiles(files, options, [](size_t, size_t, const WCHAR* path) { return path != nullptr; },
                             error));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.jpg", "c.jpg", "n1.jpg"}));
    // An empty list counts as a failure, not as a job that is trivially done.
    std::vector<FileEntry> none;
    EXPECT_FALSE(RenameFiles(none, options, nullptr, error));
}

} // namespace
