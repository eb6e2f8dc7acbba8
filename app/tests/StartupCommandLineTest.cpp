// The start-up command line read into its request: switches, paths split by the shell, relative
// paths, long paths, a second path and hostile arguments.
#include "app/StartupCommandLine.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }

struct ResolveCase
{
    const char16_t* path;
    const char16_t* start;
    const char16_t* expected;
};

class ResolveArgumentPathTable : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(ResolveArgumentPathTable, GivesTheAbsolutePath)
{
    const ResolveCase& c = GetParam();
    std::u16string path = c.path;
    EXPECT_TRUE(ResolveArgumentPath(path, c.start));
    EXPECT_EQ(Utf16ToUtf8(path), Utf16ToUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveArgumentPathTable,
    ::testing::Values(ResolveCase{u"", u"/home/u", u""}, ResolveCase{u"/abs/b.jpg", u"/home/u", u"/abs/b.jpg"},
                      ResolveCase{u"b.jpg", u"/home/u", u"/home/u/b.jpg"},
                      ResolveCase{u"./b.jpg", u"/home/u", u"/home/u/b.jpg"},
                      ResolveCase{u"../b.jpg", u"/home/u/pics", u"/home/u/b.jpg"},
                      ResolveCase{u"../../b.jpg", u"/home/u/pics", u"/home/b.jpg"},
                      ResolveCase{u"../../../../b.jpg", u"/home/u", u"/b.jpg"},
                      ResolveCase{u"./.././x/../b.jpg", u"/home/u/pics/", u"/home/u/x/../b.jpg"},
                      ResolveCase{u".", u"/home/u", u"/home/u"}, ResolveCase{u"..", u"/home/u", u"/home"},
                      ResolveCase{u"a", u"/", u"/a"}));

TEST(ResolveArgumentPath, RefusesWhatDoesNotFitTheProgramsBuffers)
{
    // 259 units fit with their terminator; 260 do not.
    const std::u16string start = u"/s";
    std::u16string fits(259 - 3, u'x');
    std::u16string path = fits;
    EXPECT_TRUE(ResolveArgumentPath(path, start));
    EXPECT_EQ(path.size(), 259u);
    std::u16string tooLong(260 - 3, u'x');
    path = tooLong;
    EXPECT_FALSE(ResolveArgumentPath(path, start));
    EXPECT_EQ(path, tooLong);
    std::u16string absolute = u"/" + std::u16string(259, u'y');
    EXPECT_FALSE(ResolveArgumentPath(absolute, start));
}

// What one request holds, as one line of text, so that a table row can name it.
std::string Describe(const StartupRequest& r)
{
    std::string text;
    auto flag = [&](bool on, const char* name)
    {
        if (on)
            text += std::string(text.empty() ? "" : " ") + name;
    };
    flag(r.browser, "t");
    flag(r.print, "p");
    flag(r.settings, "o");
    flag(r.fullScreen, "f");
    flag(r.slideShow, "s");
    flag(r.sharedPictures, "@");
    flag(r.registerShell, "i");
    flag(r.import, "b");
    flag(r.acquire, "a");
    flag(r.newImage, "n");
    flag(r.deviceEvent, "sti");
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (!r.path.empty())
        add("path=" + Utf16ToUtf8(r.path));
    if (!r.browserFolder.empty())
        add("t=" + Utf16ToUtf8(r.browserFolder));
    if (!r.slideShowFolder.empty())
        add("s=" + Utf16ToUtf8(r.slideShowFolder));
    for (const std::u16string& s : r.tooLong)
        add("long:" + std::to_string(s.size()));
    for (const std::u16string& s : r.ignored)
        add("ignored=" + Utf16ToUtf8(s));
    return text;
}

class StartupArguments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Native("pics/sub"));
        tvqtest::WriteBytes(folder.Native("pics/a b.jpg"), "x");
        tvqtest::WriteBytes(folder.Native("pics/b.jpg"), "x");
        tvqtest::WriteBytes(folder.Native("pics/StiDevice photo.jpg"), "x");
    }
    std::string Read(const std::vector<std::string>& arguments)
    {
        std::vector<std::u16string> wide;
        for (const std::string& a : arguments)
            wide.push_back(U(a));
        std::string text = Describe(ReadStartupArguments(wide, U(folder.Native("pics/sub"))));
        // The test folder's own path reads as "@F".
        const std::string root = folder.Native("pics");
        for (size_t at; (at = text.find(root)) != std::string::npos;)
            text.replace(at, root.size(), "@F");
        return text;
    }
    tvqtest::TestFolder folder;
};

TEST_F(StartupArguments, TableOfCommandLines)
{
    const std::string pics = folder.Native("pics");
    struct Row
    {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{}, ""},
        {{pics + "/a b.jpg"}, "path=@F/a b.jpg"},
        // The shell split the blank: the two parts are joined, as the path names nothing alone.
        {{pics + "/a", "b.jpg"}, "path=@F/a b.jpg"},
        {{pics + "/b.jpg", "-f"}, "f path=@F/b.jpg"},
        {{"-t=" + pics}, "t t=@F"},
        {{"-t=\"" + pics + "\""}, "t t=@F"},
        {{"-t"}, "t"},
        {{"-s=" + pics, "-f"}, "f s s=@F"},
        {{"-s"}, "s"},
        {{"-s=.."}, "s s=@F"},
        {{"-b", "-a"}, "b a"},
        // The b after the a starts a path; it is made absolute against the start folder.
        {{"-ab"}, "a path=@F/sub/b"},
        {{"-@", "-o"}, "o @"},
        {{"-p", pics + "/b.jpg"}, "p path=@F/b.jpg"},
        {{"-i", "-n"}, "i n"},
        {{"../b.jpg"}, "path=@F/b.jpg"},
        {{"./x.jpg"}, "path=@F/sub/x.jpg"},
        {{"."}, "path=@F/sub"},
        // A second path is ignored; the first stays whole.
        {{pics + "/b.jpg", pics + "/a b.jpg"}, "path=@F/b.jpg ignored=@F/a b.jpg"},
        // The device event's form alone starts the import; the word inside a path does not.
        {{"/StiDevice:{6BDD1FC6-810F}"}, "sti"},
        {{pics + "/StiDevice photo.jpg"}, "path=@F/StiDevice photo.jpg"},
        {{pics + "/StiDevice", "photo.jpg"}, "path=@F/StiDevice photo.jpg"},
        {{"x/StiDevice:1"}, "path=@F/sub/x/StiDevice:1"},
        // A path that names nothing takes every following argument that is not a switch.
        {{"no", "such", "file", "-f"}, "f path=@F/sub/no such file"},
        {{"-"}, ""},
        {{""}, ""},
        {{"-z"}, ""},
    };
    for (const Row& row : rows)
    {
        std::string line;
        for (const std::string& a : row.arguments)
            line += "[" + a + "]";
        EXPECT_EQ(Read(row.arguments), row.expected) << line;
    }
}

TEST_F(StartupArguments, PathsOf260UnitsOrMoreAreRefusedAndTheRestIsRead)
{
    const std::string longName = "/" + std::string(300, 'q');
    EXPECT_EQ(Read({longName, "-f"}), "f long:301");
    EXPECT_EQ(Read({"-t=" + longName}), "t long:301");
    EXPECT_EQ(Read({"-s=" + longName, "-f"}), "f s long:301");
    // Relative: the start folder's length counts too.
    EXPECT_EQ(Read({std::string(259, 'r')}), "long:259");
    // A refused first path leaves no path, and a later one is still the second.
    EXPECT_EQ(Read({longName, "-f", folder.Native("pics/b.jpg")}), "f long:301 ignored=@F/b.jpg");
    // The following parts that are not switches belong to a path that names nothing.
    EXPECT_EQ(Read({longName, folder.Native("pics/b.jpg")}), "long:" + std::to_string(301 + 1 + folder.Native("pics/b.jpg").size()));
}

TEST_F(StartupArguments, HostileArgumentsGiveARequest)
{
    // Invalid UTF-8 arrives as whatever the platform made of it; here lone surrogates.
    std::vector<std::u16string> odd = {std::u16string(1, char16_t(0xD800)) + u"x.jpg", u"-\xDC00", u"-t=\xDFFF"};
    const StartupRequest r = ReadStartupArguments(odd, u"/start");
    EXPECT_EQ(r.path.size(), std::u16string(u"/start/").size() + 6);
    EXPECT_TRUE(r.browser);

    // Ten thousand arguments: the first path takes the rest, which is refused as too long.
    std::vector<std::u16string> many(10000, u"w");
    const StartupRequest big = ReadStartupArguments(many, u"/start");
    EXPECT_TRUE(big.path.empty());
    ASSERT_EQ(big.tooLong.size(), 1u);
    EXPECT_EQ(big.tooLong[0].size(), 10000u * 2 - 1);

    // Ten thousand switches.
    std::vector<std::u16string> switches(10000, u"-f");
    EXPECT_TRUE(ReadStartupArguments(switches, u"/start").fullScreen);

    // One argument of 100,000 units.
    const StartupRequest huge = ReadStartupArguments({std::u16string(100000, u'h')}, u"/start");
    EXPECT_TRUE(huge.path.empty());
    EXPECT_EQ(huge.tooLong.size(), 1u);
}
} // namespace
