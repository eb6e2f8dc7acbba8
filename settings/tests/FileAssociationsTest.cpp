// The association catalogue and the registration as freedesktop files, in private XDG folders:
// what "-i" writes, that it writes nothing the second time, what "-u" leaves of others' lines,
// ownership through the probe extension and the program's path, the AutoPlay entry, and a broken
// list or an unwritable folder.
#include "app/tests/AppTestSupport.h"
#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/MimeApps.h"
#include "settings/AutoPlayHandler.h"
#include "settings/DesktopIntegration.h"
#include "settings/FileAssociationCatalogue.h"
#include "settings/FileAssociations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::string ReadText(const std::string& path)
{
    // A file that is missing or cannot be opened reads as an empty text, so a test may ask for the
    // list before anything has written it.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    // The private home starts without these folders, so they are made first. The stream is a
    // temporary that closes at the end of its statement, so the text is in the file before the
    // caller goes on.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void CopyInto(char16_t* target, size_t capacity, const char16_t* text)
{
    // Stops one short of the capacity to leave room for the terminating zero: a capacity of 16
    // takes at most 15 characters and cuts the rest. The capacity must be at least 1, because the
    // zero is written in any case.
    size_t i = 0;
    for (; i + 1 < capacity && text[i]; ++i)
        target[i] = text[i];
    target[i] = 0;
}

// The numbers passed as capacities must not exceed the lengths of the arrays they stand for.
// canEncode is set for each plug-in, so decode = 0 makes one that can only write, the kind that
// must not add an association.
ImagePlugIn MakePlugIn(const char16_t* library, const char16_t* name, const char16_t* extensions, int decode)
{
    ImagePlugIn plugIn = {};
    CopyInto(plugIn.info.libraryPath, 260, library);
    CopyInto(plugIn.info.displayName, 128, u"Test Format");
    CopyInto(plugIn.info.defaultExtension, 16, name);
    CopyInto(plugIn.info.extensions, 200, extensions);
    plugIn.info.canDecode = decode;
    plugIn.info.canEncode = 1;
    return plugIn;
}

// What a command printed.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        pclose(pipe);
    }
    // Trailing line ends are cut so that the result can be compared directly with a bare name. A
    // command that prints nothing, or cannot be started, gives an empty text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Without list windows the flags alone decide: all images and the extras, but neither videos nor
// audio. Uninstall selects no kind and sets removeUnchecked, which turns every unselected type
// into one to remove.
void Install() { ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 1); }
void Uninstall() { ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 1, 0); }

class Associations : public ::testing::Test
{
protected:
    std::string Data() const { return home.Home() + "/.local/share"; }
    std::string List() const { return home.Home() + "/.config/mimeapps.list"; }
    std::string Entry(const char* name) const { return Data() + "/applications/" + name; }
    std::string Package() const { return Data() + "/mime/packages/orvanta-vistrel-quelt-27.xml"; }
    // Reads the list from disk again at each call, so it shows the state after the last step. The
    // order is kept: the first name is the program that opens the type.
    std::vector<std::string> Defaults(const std::string& type) const
    {
        return tvq::shell::MimeAppsEntries(ReadText(List()), tvq::shell::kDefaultApplications, type);
    }
    // Every file of the private home with its contents and inode.
    std::map<std::string, std::pair<std::string, ino_t>> Snapshot() const
    {
        // The inode is kept beside the contents because a file replaced by an identical copy has
        // the same bytes but normally another inode. Comparing two snapshots therefore also shows
        // needless replacement.
        std::map<std::string, std::pair<std::string, ino_t>> files;
        for (const auto& item : fs::recursive_directory_iterator(home.Home()))
            if (item.is_regular_file())
            {
                struct stat info{};
                stat(item.path().c_str(), &info);
                files[item.path().string()] = {ReadText(item.path().string()), info.st_ino};
            }
        return files;
    }

    // GoogleTest builds a new fixture object for each test, so no test starts with the files of
    // another.
    apptest::PrivateHome home;
    // xdg-mime asks the desktop's own tools when it finds one; the test has none.
    tvqtest::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    tvqtest::ScopedEnv session{"DESKTOP_SESSION", std::nullopt};
    tvqtest::ScopedEnv kde{"KDE_FULL_SESSION", std::nullopt};
    tvqtest::ScopedEnv gnome{"GNOME_DESKTOP_SESSION_ID", std::nullopt};
};

TEST(AssociationCatalogue, TheTablesHoldTheirRowsAndOnlyReadingPlugInsAddOne)
{
    ImagePlugInHost& host = GetImagePlugInHost();
    // The plug-in host is shared by the whole process. Its list is copied here, emptied so that
    // the first counts cover the built-in rows alone, and put back once the plug-in checks are
    // done.
    const std::vector<ImagePlugIn> saved = host.plugIns;
    host.plugIns.clear();
    FileAssociationTables tables;
    BuildImageAssociationTable(tables);
    BuildVideoAssociationTable(tables);
    BuildAudioAssociationTable(tables);
    EXPECT_EQ(tables.images.size(), 51u);
    EXPECT_EQ(tables.videos.size(), 14u);
    EXPECT_EQ(tables.audio.size(), 8u);
    EXPECT_EQ(std::u16string(tables.images[20].name), u"JPG");
    EXPECT_EQ(std::u16string(tables.images[20].extensions), u"jpg jpeg jpe jif jfif");
    EXPECT_EQ(std::u16string(tables.images[36].description), u"Alias|WaveFront Image");

    // Of these three only the first and the last can decode, so the table grows from 51 to 53 rows
    // and the plug-in rows sit at 51 and 52. The middle one can only write and is passed over.
    host.plugIns.push_back(MakePlugIn(u"/p/TVQ_Fmt.so", u"tfa", u"tfa|tfb|bad/one", 1));
    host.plugIns.push_back(MakePlugIn(u"/p/TVQ_PNM.so", u"wo", u"wo", 0));
    host.plugIns.push_back(MakePlugIn(u"/p/TVQ_PNM.so", u"pnm", u"pnm", 1));
    // The same tables are filled a second time; 53 rows rather than 104 show that building
    // replaces the earlier contents instead of adding to them.
    BuildImageAssociationTable(tables);
    ASSERT_EQ(tables.images.size(), 53u);
    EXPECT_EQ(std::u16string(tables.images[51].name), u"PLUGIN");
    // The table keeps the claimed extensions as the plug-in gave them, "bad/one" included; they
    // are filtered only in the kinds used for registering.
    EXPECT_EQ(std::u16string(tables.images[51].extensions), u"tfa|tfb|bad/one");
    const std::vector<FileAssociationKind> kinds = PlugInAssociationKinds();
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].progId, u"TVQ.TFA");
    EXPECT_EQ(kinds[0].probe, u".tfa");
    // A claimed extension that cannot be a file's extension is not registered.
    EXPECT_EQ(kinds[0].extensions, (std::vector<std::u16string>{u".tfa", u".tfb"}));
    EXPECT_EQ(kinds[0].icon, u"image.ico");
    EXPECT_EQ(kinds[1].icon, u"pnm.ico");
    host.plugIns = saved;

    // Shown and registered extensions differ in three rows; TIF and MPG2 are probed by their second.
    const auto kind = [](std::span<const FileAssociationRow> rows, const char16_t* name)
    {
        for (const FileAssociationRow& row : rows)
            if (std::u16string(row.name) == name)
                return AssociationKindOf(row);
        // A name without a row gives an empty kind, so the expectation fails with a readable
        // difference.
        return FileAssociationKind{};
    };
    EXPECT_EQ(kind(ImageAssociationRows(), u"HDR").extensions, std::vector<std::u16string>{u".hdr"});
    EXPECT_EQ(kind(ImageAssociationRows(), u"HEIC").extensions, std::vector<std::u16string>{u".heic"});
    EXPECT_EQ(kind(VideoAssociationRows(), u"WMV").extensions, (std::vector<std::u16string>{u".wmv", u".wmx"}));
    EXPECT_EQ(kind(ImageAssociationRows(), u"TIF").probe, u".tiff");
    EXPECT_EQ(kind(VideoAssociationRows(), u"MPG2").probe, u".m2v");
    // One entry for each of the five extensions in the JPG row: jpg, jpeg, jpe, jif and jfif.
    EXPECT_EQ(kind(ImageAssociationRows(), u"JPG").handBack.size(), 5u);
}

TEST_F(Associations, InstallWritesEveryImageTypeButFaxTheListTypeTheVerbsAndAutoPlay)
{
    Install();
    // The whole vector is compared: with no list there beforehand, the program must be the only
    // entry.
    EXPECT_EQ(Defaults("image/jpeg"), std::vector<std::string>{kDesktopEntryName});
    EXPECT_EQ(Defaults("image/png").front(), kDesktopEntryName);
    EXPECT_EQ(Defaults("image/x-orvanta-vistrel-cam"), std::vector<std::string>{kDesktopEntryName});
    // FAX stays out although all images were asked for; the checks below confirm it in the desktop
    // entry and in the ownership test too.
    EXPECT_TRUE(Defaults("image/x-orvanta-vistrel-fax").empty());
    EXPECT_TRUE(Defaults("video/mp4").empty());
    EXPECT_EQ(Defaults("application/x-orvanta-vistrel-qsllist"), std::vector<std::string>{kDesktopEntryName});
    // ".gem" is a tar archive's in the system's globs: tar archives are not taken over.
    EXPECT_TRUE(Defaults("application/x-tar").empty());
    EXPECT_EQ(Defaults("image/x-orvanta-vistrel-gem"), std::vector<std::string>{kDesktopEntryName});

    const std::string list = ReadText(List());
    // These lines are searched for in the whole text, so the check does not depend on the group
    // they stand in, whereas Defaults looks only at the default applications.
    EXPECT_NE(list.find("inode/directory=orvanta-vistrel-quelt-27-browse-folder.desktop;"), std::string::npos);
    EXPECT_NE(list.find("inode/mount-point=orvanta-vistrel-quelt-27-browse-drive.desktop;"), std::string::npos);
    EXPECT_NE(list.find("x-content/image-dcf=orvanta-vistrel-quelt-27-autoplay.desktop;"), std::string::npos);
    const std::string entry = ReadText(Entry(kDesktopEntryName));
    // The closing semicolon belongs to the search, so a longer type name that merely begins the
    // same way cannot match.
    EXPECT_NE(entry.find("image/x-orvanta-vistrel-tvqdoc;"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("image/x-orvanta-vistrel-fax;"), std::string::npos) << entry;
    // %F lets the desktop pass several files in one start; the AutoPlay entry below takes a single
    // path through %f.
    EXPECT_NE(entry.find(" %F\n"), std::string::npos);
    EXPECT_NE(ReadText(Entry(kAutoPlayEntryName)).find(" -b -t=%f\n"), std::string::npos);
    EXPECT_NE(ReadText(Entry(kFolderVerbEntryName)).find("NoDisplay=true"), std::string::npos);
    // A glob without a weight counts as 50, so 60 puts this pattern ahead of an ordinary one for
    // the same extension.
    EXPECT_NE(ReadText(Package()).find("<glob pattern=\"*.qsllist\" weight=\"60\"/>"), std::string::npos);
    EXPECT_NE(ReadText(Package()).find("<comment>Casio Cam (JPG)</comment>"), std::string::npos);

    EXPECT_TRUE(IsExtensionOwned(u"TVQ.JPG", u".jpg"));
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.LIST", u".qsllist"));
    EXPECT_FALSE(IsExtensionOwned(u"TVQ.FAX", u".fax"));
    EXPECT_TRUE(IsAutoPlayHandlerRegistered());

    // The desktop's own tools read it the same way.
    EXPECT_EQ(Output("xdg-mime query default image/jpeg 2>/dev/null"), kDesktopEntryName);
    // The file has to exist, because xdg-mime looks at a real file when asked for its type.
    WriteText(home.Home() + "/show.qsllist", "list\n");
    EXPECT_EQ(Output("xdg-mime query filetype '" + home.Home() + "/show.qsllist' 2>/dev/null"),
              "application/x-orvanta-vistrel-qsllist");
}

TEST_F(Associations, ASecondInstallChangesNoByte)
{
    Install();
    const auto before = Snapshot();
    Install();
    const auto after = Snapshot();
    // Equal counts, together with each earlier path being found again, rule out both added and
    // lost files.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [path, file] : before)
    {
        ASSERT_TRUE(after.count(path)) << path;
        EXPECT_EQ(after.at(path).first, file.first) << path;
        EXPECT_EQ(after.at(path).second, file.second) << path << " was replaced";
    }
}

TEST_F(Associations, UninstallLeavesNoneOfOursAndEveryoneElsesLines)
{
    // Holds a comment, a line that is no entry, a blank line and other programs' entries in two
    // groups, everything that a parse and rewrite of the list could lose or reorder.
    const std::string others = "# the user's own\n[Default Applications]\nimage/jpeg=eog.desktop;\n"
                               "text/plain=gedit.desktop;\nnot a line at all\n\n[Added Associations]\n"
                               "image/png=gimp.desktop;\n";
    WriteText(List(), others);
    Install();
    // The program goes in front and the user's choice moves to second place, so taking the program
    // out makes eog.desktop the default again.
    EXPECT_EQ(Defaults("image/jpeg"), (std::vector<std::string>{kDesktopEntryName, "eog.desktop"}));
    Uninstall();
    // Compares the full text, so any group or line that Install added must be gone as well.
    EXPECT_EQ(ReadText(List()), others);
    for (const char* name : {kDesktopEntryName, kFolderVerbEntryName, kDriveVerbEntryName, kAutoPlayEntryName})
        EXPECT_FALSE(fs::exists(Entry(name))) << name;
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(IsAutoPlayHandlerRegistered());
    // Once more: nothing of ours to take away, nothing changes.
    const auto before = Snapshot();
    Uninstall();
    // The snapshots include inodes, so an uninstall with nothing to do must not even replace the
    // list by an equal one.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Associations, AReadingPlugInIsRegisteredAndRemovedLikeABuiltInRow)
{
    ImagePlugInHost& host = GetImagePlugInHost();
    const std::vector<ImagePlugIn> saved = host.plugIns;
    // The first plug-in reads and the second only writes, so only the first may appear among the
    // defaults.
    host.plugIns = {MakePlugIn(u"/p/TVQ_Fmt.so", u"tfa", u"tfa|tfb", 1), MakePlugIn(u"/p/TVQ_W.so", u"two", u"two", 0)};
    Install();
    EXPECT_EQ(Defaults("image/x-orvanta-vistrel-plugin-tfa"), std::vector<std::string>{kDesktopEntryName});
    EXPECT_TRUE(Defaults("image/x-orvanta-vistrel-plugin-two").empty());
    EXPECT_NE(ReadText(Package()).find("<glob pattern=\"*.tfb\" weight=\"60\"/>"), std::string::npos);
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.TFA", u".tfa"));
    Uninstall();
    EXPECT_TRUE(Defaults("image/x-orvanta-vistrel-plugin-tfa").empty());
    EXPECT_FALSE(fs::exists(Package()));
    // Put back only now, so that Install and Uninstall both run with the plug-in present.
    host.plugIns = saved;
}

TEST_F(Associations, ATypeAnotherProgramTookIsNotOursAndStays)
{
    Install();
    std::string list = ReadText(List());
    // Puts other.desktop in front while the program's own entry stays behind it. Ownership asks
    // for the first place, so PNG is lost although the program is still named.
    list = tvq::shell::WithMimeAppsEntryFirst(list, tvq::shell::kDefaultApplications, "image/png", "other.desktop");
    WriteText(List(), list);
    EXPECT_FALSE(IsExtensionOwned(u"TVQ.PNG", u".png"));
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.JPG", u".jpg"));
    Uninstall();
    // Uninstall leaves the line of a type it does not own untouched, including the program's
    // second place in it. JPEG, still owned, is cleared.
    EXPECT_EQ(Defaults("image/png"), (std::vector<std::string>{"other.desktop", kDesktopEntryName}));
    EXPECT_TRUE(Defaults("image/jpeg").empty());
    // Something of ours is still named, so its entry stays.
    EXPECT_TRUE(fs::exists(Entry(kDesktopEntryName)));
}

TEST_F(Associations, AMovedProgramOwnsNothing)
{
    Install();
    std::string entry = ReadText(Entry(kDesktopEntryName));
    // The leading line end makes the search match only at the start of a line. The replaced
    // stretch runs from that line end up to the next one, which is why the new text begins with
    // its own and the following line stays intact.
    const size_t exec = entry.find("\nExec=");
    entry.replace(exec, entry.find('\n', exec + 1) - exec, "\nExec=/moved/away/tvq %F");
    WriteText(Entry(kDesktopEntryName), entry);
    // The list still names the program's entry for JPEG, but the entry now starts a different
    // path, and ownership needs both to agree.
    EXPECT_FALSE(IsExtensionOwned(u"TVQ.JPG", u".jpg"));
    // With nothing owned there is nothing to remove, so the lines for JPEG and PNG both survive.
    Uninstall();
    EXPECT_EQ(Defaults("image/jpeg"), std::vector<std::string>{kDesktopEntryName});
    EXPECT_NE(ReadText(List()).find("image/png=" + std::string(kDesktopEntryName)), std::string::npos);
}

TEST_F(Associations, MpegTwoIsKnownByItsProbeExtension)
{
    // Only the videos flag is set, so the image row TIF must stay unowned until the Install
    // further down.
    ApplyFileAssociations(nullptr, nullptr, nullptr, nullptr, 0, 1, 0, 0, 0);
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.MPG2", u".m2v"));
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.TIF", u".tiff") == false);
    // ".m2v" has the program's own MPEG-2 type; taken out by hand, the row is no longer the
    // program's although ".m2ts" still opens with it.
    WriteText(List(), tvq::shell::WithoutMimeAppsEntry(ReadText(List()), tvq::shell::kDefaultApplications,
                                                       "video/x-orvanta-vistrel-mpg2", kDesktopEntryName));
    // Ownership is decided per extension through its type: .m2v has lost its default, while .m2ts
    // belongs to another type that was not touched. A row must therefore be asked for by its probe
    // extension.
    EXPECT_FALSE(IsExtensionOwned(u"TVQ.MPG2", u".m2v"));
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.MPG2", u".m2ts"));
    Install();
    EXPECT_TRUE(IsExtensionOwned(u"TVQ.TIF", u".tiff"));
}

TEST_F(Associations, AutoPlayIsRegisteredOnlyWithBothTypesListed)
{
    // Unregistering before anything was registered must not create a list file as a side effect.
    UnregisterAutoPlayHandler();
    EXPECT_FALSE(fs::exists(List()));
    EXPECT_FALSE(IsAutoPlayHandlerRegistered());
    RegisterAutoPlayHandler();
    EXPECT_TRUE(IsAutoPlayHandlerRegistered());
    // Takes out just the camera type and leaves the rest of the registration in place; this half
    // state must count as not registered, and registering again must repair it.
    WriteText(List(), tvq::shell::WithoutMimeAppsEntry(ReadText(List()), tvq::shell::kAddedAssociations,
                                                       "x-content/camera", kAutoPlayEntryName));
    EXPECT_FALSE(IsAutoPlayHandlerRegistered());
    RegisterAutoPlayHandler();
    EXPECT_TRUE(IsAutoPlayHandlerRegistered());
    UnregisterAutoPlayHandler();
    EXPECT_FALSE(IsAutoPlayHandlerRegistered());
    EXPECT_FALSE(fs::exists(Entry(kAutoPlayEntryName)));
}

TEST_F(Associations, AGarbageListKeepsItsLinesAndAnUnwritableFolderBreaksNothing)
{
    static constexpr char kGarbage[] = "\x7f\x45LF\x01\x02\0\0[Default Applications\n==\n;;;\n\xff\xfe[";
    // The size is given because the bytes contain zeros: built from the pointer alone, the string
    // would end after the first six bytes. The 1 taken off is the literal's own terminator.
    const std::string garbage(kGarbage, sizeof kGarbage - 1);
    WriteText(List(), garbage);
    Install();
    const std::string list = ReadText(List());
    // The damaged text must stay at the front byte for byte. Its group heading has no closing
    // bracket, so the default checked next has to come from what Install added behind it.
    EXPECT_EQ(list.substr(0, garbage.size()), garbage);
    EXPECT_EQ(Defaults("image/jpeg"), std::vector<std::string>{kDesktopEntryName});
    Uninstall();
    // Only the leading bytes are compared, so text left behind the garbage is accepted as long as
    // it no longer names the program's entry.
    EXPECT_EQ(ReadText(List()).substr(0, garbage.size()), garbage);
    EXPECT_FALSE(tvq::shell::MimeAppsNames(ReadText(List()), kDesktopEntryName));

    // Root may write regardless of permission bits, so the unwritable folder can only be staged
    // for an ordinary user.
    if (geteuid() != 0)
    {
        // No entry can be written: the list names none of them, and its own lines stay.
        const std::string others = "[Default Applications]\nimage/jpeg=eog.desktop;\n";
        WriteText(List(), others);
        fs::create_directories(Data() + "/applications");
        // 0500 lets the owner list and enter the folder but create nothing in it.
        chmod((Data() + "/applications").c_str(), 0500);
        Install();
        // The permissions come back before the checks, so a failed expectation cannot leave the
        // folder locked for the steps that follow.
        chmod((Data() + "/applications").c_str(), 0700);
        EXPECT_EQ(ReadText(List()), others);
        EXPECT_FALSE(IsExtensionOwned(u"TVQ.JPG", u".jpg"));
        EXPECT_FALSE(fs::exists(Package()));
    }
    // A folder where the list should be: nothing is written over it.
    fs::remove(List());
    // The file had to be removed first, since a directory cannot be created where a file of that
    // name exists.
    fs::create_directories(List());
    Install();
    EXPECT_TRUE(fs::is_directory(List()));
}
} // namespace
