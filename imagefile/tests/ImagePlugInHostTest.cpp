/*
 * Drives the plug-in host and the plug-in image class against real shared libraries built for
 * these tests. A test copies libraries into its own folder, and small script files tell the test
 * plug-in which format data and results to answer. The plug-in adds a letter to a trace file for
 * each call it receives, so the tests can check which calls reached it and in what order. The
 * host's list and the message box handler are process-wide, which is why the fixture stops the
 * plug-ins before and after each test and restores the handler.
 */
#include "imagefile/ImagePlugInHost.h"

#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFilePLUGIN.h"
#include "platform/kernel/FileSystem.h"
#include "platform/user/MessageBox.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The test plug-ins (imagefile/tests/plugin): TVQ_TestFmt decodes, previews and encodes; the
// variants answer interface version 3, lack the encoder, lack the decoder, or lack the info export.
const fs::path kBuilt = TVQ_TEST_PLUGIN_DIR;

std::string Narrow(const WCHAR* text)
{
    return Utf16ToUtf8(U16View(text));
}

// A script file of the test plug-in: what Dll_GetFormatInfo and the decode answer.
struct Script
{
    // Zero means success in both results; another value comes back to the caller of Load
    // unchanged, such as 204 or 404.
    int32_t infoResult = 0;
    int32_t decodeResult = 0;
    // The empty braces zero the record, so a script has no preview and no camera data unless a
    // test asks for them.
    ImagePlugInFormatInfo format{};
};

// Taking the field as an array reference lets the compiler supply its size N. A text needs at
// least one unit to spare for the null, hence the strict comparison.
template <size_t N> void SetText(char16_t (&field)[N], const char16_t* text)
{
    std::u16string_view view(text);
    ASSERT_LT(view.size(), N);
    view.copy(field, view.size());
    field[view.size()] = 0;
}

class PlugInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time in separate
        // folders. The variable set below tells the plug-in where to write its trace.
        dir = fs::temp_directory_path() / ("tvq_plugin_" + std::to_string(::getpid()) + "_" +
                                           info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "PlugIns");
        StopImagePlugIns();
        GetImagePlugInHost().current = 0;
        ::setenv("TVQ_TEST_PLUGIN_LOG", (dir / "trace.txt").c_str(), 1);
        // Boxes are collected instead of shown, and answering IDOK keeps the test from waiting for
        // a user. The handler captures this fixture, so TearDown has to restore the previous one
        // before the object goes away.
        previous = SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.push_back(Utf16ToUtf8(text));
                return IDOK;
            });
    }
    void TearDown() override
    {
        // The list is emptied before the folder with its libraries is deleted.
        StopImagePlugIns();
        GetImagePlugInHost().current = 0;
        SetMessageBoxHandler(previous);
        ::unsetenv("TVQ_TEST_PLUGIN_LOG");
        fs::remove_all(dir);
    }

    // Puts a built test plug-in into the scanned folder and answers its path there.
    std::u16string Install(const std::string& name)
    {
        const fs::path target = dir / "PlugIns" / (name + ".so");
        fs::copy_file(kBuilt / (name + ".so"), target, fs::copy_options::overwrite_existing);
        return Utf8ToUtf16(target.string());
    }
    std::u16string Folder() const { return Utf8ToUtf16((dir / "PlugIns").string()); }
    std::u16string File(const std::string& name) const { return Utf8ToUtf16((dir / name).string()); }

    void WriteScript(const std::string& name, const Script& script)
    {
        std::ofstream out(dir / name, std::ios::binary);
        // Four signature bytes and then the raw struct: the plug-in has to be built with the same
        // layout of Script.
        out.write("TFMT", 4);
        out.write(reinterpret_cast<const char*>(&script), sizeof script);
    }
    // Reading the trace also deletes it, so each call answers just the letters added since the
    // previous one. A file that does not exist gives an empty text, which means no call reached a
    // plug-in.
    std::string Trace()
    {
        std::ifstream in(dir / "trace.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        fs::remove(dir / "trace.txt");
        return text;
    }
    // Sets the three values that every picture needs; tests add further format fields to the
    // returned script before writing it.
    static Script Picture(int32_t width, int32_t height, int32_t bits)
    {
        Script script;
        script.format.width = width;
        script.format.height = height;
        script.format.bitsPerPixel = bits;
        return script;
    }
    // Loads the file through the plug-in class, as the factories would hand it over.
    NImageFileResult LoadWith(NImageFilePLUGIN& file, const std::u16string& library, const std::string& name,
                              bool thumbnail = false, bool firstFrameOnly = false)
    {
        // Load takes the library from the options, so the path has to be set first.
        file.loadOptions.plugInPath = library.c_str();
        return file.Load(File(name).c_str(), thumbnail, firstFrameOnly, nullptr);
    }

    fs::path dir;
    std::vector<std::string> boxes;
    MessageBoxHandler previous;
};

// The byte the test plug-in writes at a byte position of a row.
BYTE Pattern(int row, uint32_t i)
{
    // The cast keeps the low 8 bits. Row 2, byte 1 gives 14 + 3 + 1 = 18.
    return static_cast<BYTE>(row * 7 + i * 3 + 1);
}

TEST_F(PlugInHost, TheScanKeepsAcceptedLibrariesUnloadedAndLeavesTheCurrentFolderAlone)
{
    const std::u16string format = Install("TVQ_TestFmt");
    const std::u16string infoless = Install("TVQ_TestInfoless");
    const std::u16string noEncoder = Install("TVQ_TestNoEnc");
    Install("TVQ_TestV3");
    std::ofstream(dir / "PlugIns" / "TVQ_Broken.so") << "not a library";
    fs::create_directories(dir / "PlugIns" / "TVQ_Folder.so");
    // A working library under a name without the TVQ_ prefix. It must not appear in the list, the
    // trace or the boxes, and neither must the folder that ends in .so.
    fs::copy_file(kBuilt / "TVQ_TestFmt.so", dir / "PlugIns" / "Other.so");
    fs::create_directories(dir / "elsewhere");

    WCHAR before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    // The scan starts with another current folder, so a host that changed into the plug-in folder
    // and stayed there would be noticed.
    ASSERT_TRUE(SetCurrentDirectoryW(File("elsewhere").c_str()));
    EXPECT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    WCHAR during[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, during), 0u);
    EXPECT_EQ(Narrow(during), (dir / "elsewhere").string());
    // The old folder comes back because TearDown deletes this one, and a failed assertion further
    // down would end the test before a later restore.
    ASSERT_TRUE(SetCurrentDirectoryW(before));

    // Name order; the broken library is reported once, the version-3 one silently skipped.
    const std::vector<ImagePlugIn>& list = GetImagePlugInHost().plugIns;
    // Seven entries lie in the folder and three are kept: the version-3 library, the text file,
    // the subfolder and Other.so drop out.
    ASSERT_EQ(list.size(), 3u);
    const std::u16string expected[] = {format, infoless, noEncoder};
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(Narrow(list[i].info.libraryPath), Utf16ToUtf8(expected[i])) << i;
        // The scan closes a library after asking it; the record keeps its information but holds no
        // module until something is decoded or encoded.
        EXPECT_EQ(list[i].module, nullptr);
        EXPECT_EQ(list[i].loaded, 0);
        EXPECT_EQ(list[i].info.interfaceVersion, 2u);
    }
    EXPECT_EQ(Narrow(list[0].info.displayName), "TFMT - Test Format");
    EXPECT_EQ(list[0].info.canEncode, 1);
    EXPECT_EQ(list[1].info.canDecode, 0); // no info export: an empty record
    EXPECT_EQ(list[2].info.canEncode, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No PlugIn Load: " + (dir / "PlugIns" / "TVQ_Broken.so").string());
    // Each library: initialised, asked, uninitialised, in that order.
    EXPECT_EQ(Trace(), "IGU"
                       "IU"
                       "IGU"
                       "IGU");
}

TEST_F(PlugInHost, AFolderWithOnlyAVersionThreePlugInGivesAnEmptyListWithoutAMessage)
{
    Install("TVQ_TestV3");
    EXPECT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    EXPECT_TRUE(GetImagePlugInHost().plugIns.empty());
    EXPECT_TRUE(boxes.empty());
    // The current index is 0 here, but with an empty list there is no record to point to.
    EXPECT_EQ(GetCurrentImagePlugIn(), nullptr);
}

TEST_F(PlugInHost, AMissingFolderAnswers600AndLeavesTheListAsItWas)
{
    Install("TVQ_TestFmt");
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    // A scan of a missing folder must not disturb records that are in use, so the entry from the
    // first scan stays.
    EXPECT_EQ(StartImagePlugIns(File("none").c_str()), 600);
    EXPECT_EQ(StartImagePlugIns(nullptr), 600);
    EXPECT_EQ(GetImagePlugInHost().plugIns.size(), 1u);
    // The list is appended to: a second scan without a stop lists the library twice.
    EXPECT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    EXPECT_EQ(GetImagePlugInHost().plugIns.size(), 2u);
}

TEST_F(PlugInHost, LibrariesThatOtherAccountsCanWriteAreNotLoaded)
{
    const std::u16string library = Install("TVQ_TestFmt");
    // Write permission for others on the library alone is enough to keep it off the list.
    fs::permissions(dir / "PlugIns" / "TVQ_TestFmt.so", fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    EXPECT_TRUE(GetImagePlugInHost().plugIns.empty());

    // The library gets its old permissions back, so the second refusal can come from the folder
    // alone.
    fs::permissions(dir / "PlugIns" / "TVQ_TestFmt.so", fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(dir / "PlugIns", fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    EXPECT_TRUE(GetImagePlugInHost().plugIns.empty());
    NImageFilePLUGIN file;
    WriteScript("a.tfa", Picture(2, 2, 24));
    // The check also applies when a library is named directly and no scan is involved: loading
    // ends with 603.
    EXPECT_EQ(LoadWith(file, library, "a.tfa"), 603);
    EXPECT_EQ(Trace(), ""); // never loaded
}

TEST_F(PlugInHost, ThreeListedExtensionsMapToThePlugInFormatInAnyCaseWithOneFilterEntry)
{
    Install("TVQ_TestFmt");
    // Before the scan the extension is unknown and maps to 0; the mapping comes from the plug-in
    // list.
    EXPECT_EQ(FileNameToFileType(u"/p/x.tfa"), 0);
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    for (const char16_t* name : {u"/p/x.tfa", u"/p/x.TFA", u"/p/x.tfb", u"/p/x.Tfc"})
        EXPECT_EQ(FileNameToFileType(name), kFileTypePlugIn) << Narrow(name);
    // An extension that is not listed and an empty one behind a trailing dot must both miss the
    // plug-in's list.
    EXPECT_NE(FileNameToFileType(u"/p/x.tfd"), kFileTypePlugIn);
    EXPECT_NE(FileNameToFileType(u"/p/x."), kFileTypePlugIn);

    std::vector<WCHAR> filter(20000);
    ASSERT_TRUE(BuildImageFileFilter(filter.data(), static_cast<int>(filter.size()), true));
    std::vector<std::string> entries;
    // The filter is a run of null-terminated texts, description and pattern in turn, closed by an
    // empty one. The step is the length plus 1 for the null: texts of 2 and 3 units start at 0 and
    // 3, and the empty text at 7 ends the loop.
    for (size_t at = 0; at < filter.size() && filter[at]; at += u16len(filter.data() + at) + 1)
        entries.push_back(Narrow(filter.data() + at));
    int found = 0;
    for (size_t i = 0; i + 1 < entries.size(); ++i)
    {
        if (entries[i] == "PLUGIN - Test Format")
        {
            ++found;
            EXPECT_EQ(entries[i + 1], "*.tfa;*.tfb;*.tfc");
        }
    }
    EXPECT_EQ(found, 1);
}

TEST_F(PlugInHost, TheChosenPlugInNamesIdentifier48UntilThePlugInsStop)
{
    Install("TVQ_TestFmt");
    const std::u16string noEncoder = Install("TVQ_TestNoEnc");
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    NString library;
    // Choosing a plug-in also makes it current. TVQ_TestFmt comes first in name order, so its
    // index is 0.
    ASSERT_TRUE(ChooseImagePlugIn(u"/p/x.TFB", true, library));
    EXPECT_EQ(GetImagePlugInHost().current.load(), 0);
    EXPECT_FALSE(ChooseImagePlugIn(u"/p/x.tfd", false, library));
    EXPECT_FALSE(ChooseImagePlugIn(u"/p.tfa/x", false, library)); // a dot of the folder is no extension

    WCHAR name[128];
    // The name shown for identifier 48 follows the current plug-in, and falls back to "PlugIn"
    // once the list is empty.
    ASSERT_TRUE(GetFileTypeDisplayName(name, 128, kFileTypePlugIn));
    EXPECT_EQ(Narrow(name), "TFMT - Test Format");

    StopImagePlugIns();
    EXPECT_EQ(GetCurrentImagePlugIn(), nullptr);
    ASSERT_TRUE(GetFileTypeDisplayName(name, 128, kFileTypePlugIn));
    EXPECT_EQ(Narrow(name), "PlugIn");
    // The path handed out by the choice is still whole after the list was cleared, so a caller may
    // keep it across a stop.
    EXPECT_EQ(Narrow(library), (dir / "PlugIns" / "TVQ_TestFmt.so").string());
    (void)noEncoder;
}

TEST_F(PlugInHost, ThePlugInsOwnPathClaimNeverReplacesTheHostsPath)
{
    const std::u16string library = Install("TVQ_TestFmt");
    ImagePlugIn record{};
    ASSERT_TRUE(record.Load(library.c_str(), false));
    // Loading fills the record from the plug-in's answers, yet the path must stay the one the host
    // passed in, since the library is found through it.
    EXPECT_EQ(Narrow(record.info.libraryPath), Utf16ToUtf8(library));
    EXPECT_TRUE(record.loaded);
    EXPECT_TRUE(record.Unload());
    EXPECT_FALSE(record.loaded);
    EXPECT_EQ(record.module, nullptr);
    // A null path is refused with false, also for a record that has been used before.
    EXPECT_FALSE(record.Load(nullptr, false));
}

TEST_F(PlugInHost, PlugInFileNamesAreKeptOnlyAsPlainNamesInsideTheFolder)
{
    const std::u16string library = Install("TVQ_TestFmt");
    ImagePlugIn record{};
    ASSERT_TRUE(record.Load(library.c_str(), false));
    std::vector<NString> files;
    record.GetPlugInFiles(files);
    // The names come back without a folder, so a caller has to join them with the folder of the
    // library.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(Narrow(files[0]), "TVQ_TestFmt.so");
    EXPECT_EQ(Narrow(files[1]), "TVQ_TestFmt.dat");
    record.Unload();
    EXPECT_TRUE(boxes.empty());

    // Asked without the library: reported, and no names.
    record.GetPlugInFiles(files);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No PlugIn Load GetPlugInFiles: " + Utf16ToUtf8(library));
}

TEST_F(PlugInHost, AFullDecodeLoadsCallsAndUnloadsTheLibrary)
{
    const std::u16string library = Install("TVQ_TestFmt");
    Script script = Picture(5, 3, 24);
    script.format.highDynamicRange = 1;
    WriteScript("a.tfa", script);
    NImageFilePLUGIN file;
    ASSERT_EQ(LoadWith(file, library, "a.tfa"), 0);
    // The letters in order: initialise, plug-in information, format information, decode,
    // uninitialise. The format comes first because the picture is created from it before the
    // decoder fills in the pixels.
    EXPECT_EQ(Trace(), "IGFDU");
    ASSERT_TRUE(file.image.valid);
    EXPECT_EQ(file.image.width, 5);
    EXPECT_EQ(file.image.height, 3);
    EXPECT_EQ(file.image.bitCount, 24);
    for (int row = 0; row < 3; ++row)
    {
        // The check runs over the whole stride, padding included: 5 pixels of 3 bytes are 15
        // bytes, rounded up to 16.
        for (uint32_t i = 0; i < file.image.stride; ++i)
            ASSERT_EQ(file.image.Row(row)[i], Pattern(row, i)) << row << " " << i;
    }
    EXPECT_EQ(file.GetFileType(), kFileTypePlugIn);
    EXPECT_TRUE(file.IsHighDynamicRange());
    EXPECT_EQ(file.originalWidth, 5);
    EXPECT_EQ(file.originalHeight, 3);
    // The signature and the script are the whole file, so the count equals the file's size.
    EXPECT_EQ(file.GetBytesRead(), 4 + sizeof(Script));
    EXPECT_EQ(Narrow(file.GetFileName()), (dir / "a.tfa").string());
    EXPECT_FALSE(file.metadata.exif.present);
}

TEST_F(PlugInHost, ThumbnailsUseThePreviewOnlyWhenThePlugInOffersOne)
{
    const std::u16string library = Install("TVQ_TestFmt");
    Script script = Picture(6, 4, 24);
    WriteScript("plain.tfa", script);
    script.format.hasPreview = 1;
    script.format.previewWidth = 3;
    script.format.previewHeight = 2;
    script.format.previewBitsPerPixel = 32;
    WriteScript("preview.tfa", script);

    // The preview is used when a thumbnail is wanted and the plug-in offers one. P then takes the
    // place of D in the trace, so the full picture is not decoded as well.
    struct Case
    {
        const char* name;
        bool thumbnail;
        const char* trace;
        int width;
        int bits;
    } cases[] = {
        {"plain.tfa", true, "IGFDU", 6, 24},
        {"preview.tfa", true, "IGFPU", 3, 32},
        {"preview.tfa", false, "IGFDU", 6, 24},
    };
    for (const Case& c : cases)
    {
        NImageFilePLUGIN file;
        ASSERT_EQ(LoadWith(file, library, c.name, c.thumbnail), 0) << c.name;
        EXPECT_EQ(Trace(), c.trace) << c.name;
        EXPECT_EQ(file.image.width, c.width) << c.name;
        EXPECT_EQ(file.image.bitCount, c.bits) << c.name;
        if (c.width == 3)
        {
            // Three 32-bit pixels make a row of 12 bytes, so index 11 is the last byte of the
            // preview.
            EXPECT_EQ(file.image.Row(1)[11], 0xAB);
        }
        // The original size is that of the full picture even when the smaller preview was loaded.
        EXPECT_EQ(file.originalWidth, 6) << c.name;
    }
}

TEST_F(PlugInHost, IndexedPicturesTakeThePlugInsPaletteOfTheirDepth)
{
    const std::u16string library = Install("TVQ_TestFmt");
    for (int bits : {1, 4, 8, 24})
    {
        WriteScript("a.tfa", Picture(9, 2, bits));
        NImageFilePLUGIN file;
        ASSERT_EQ(LoadWith(file, library, "a.tfa"), 0) << bits;
        ASSERT_EQ(file.image.bitCount, bits);
        EXPECT_EQ(file.image.Row(1)[0], Pattern(1, 0)) << bits;
        if (bits > 8)
            continue;
        // The palette has two to the power of the depth entries: 2, 16 or 256. At 24 bits there is
        // none, so that round ends after the pixel check.
        const int entries = 1 << bits;
        for (int i = 0; i < entries; ++i)
        {
            // Red rises, green falls and blue stays at 7, so channels in the wrong order would
            // show up.
            EXPECT_EQ(file.image.palette[i].rgbtRed, i) << bits;
            EXPECT_EQ(file.image.palette[i].rgbtGreen, 255 - i) << bits;
            EXPECT_EQ(file.image.palette[i].rgbtBlue, 7) << bits;
        }
    }
}

TEST_F(PlugInHost, TheHostWritesExposureFirstFrameAndRawFlagBeforeDecoding)
{
    const std::u16string library = Install("TVQ_TestFmt");
    Script script = Picture(2, 2, 24);
    // The plug-in reports frame 9 and repeats in its comment what the host gave it. Asking for the
    // first frame replaces the 9 with 0; otherwise the reported value reaches the decoder as it
    // was.
    script.format.frameInfo = 9;
    WriteScript("a.tfa", script);
    for (bool firstFrame : {true, false})
    {
        NImageFilePLUGIN file;
        file.loadOptions.hdrExposure = 5;
        file.loadOptions.rawDecodeJpeg = 1;
        ASSERT_EQ(LoadWith(file, library, "a.tfa", false, firstFrame), 0);
        EXPECT_EQ(Narrow(file.metadata.comment),
                  firstFrame ? "exposure=5 frame=0 raw=1" : "exposure=5 frame=9 raw=1");
    }
}

TEST_F(PlugInHost, DecodeFailuresComeBackAsResults)
{
    const std::u16string library = Install("TVQ_TestFmt");
    const std::u16string noDecoder = Install("TVQ_TestNoDecode");
    const std::u16string version3 = Install("TVQ_TestV3");
    const std::u16string infoless = Install("TVQ_TestInfoless");
    std::ofstream(dir / "PlugIns" / "TVQ_Text.so") << "text";
    Script failing = Picture(2, 2, 24);
    failing.infoResult = 204;
    WriteScript("info.tfa", failing);
    failing = Picture(2, 2, 24);
    failing.decodeResult = 404;
    WriteScript("decode.tfa", failing);
    WriteScript("empty.tfa", Picture(0, 2, 24));
    WriteScript("depth.tfa", Picture(2, 2, 7));
    // 20000 times 20000 is 400,000,000 pixels, more than 2^28 = 268,435,456, so the size is
    // refused before any decoding.
    WriteScript("huge.tfa", Picture(20000, 20000, 32));
    WriteScript("ok.tfa", Picture(2, 2, 24));

    // The trace shows how far each case got. Once a library was initialised, its trace ends in U,
    // so it is released on failures too. Without an information export the plug-in counts as one
    // that does not decode, and Load answers 0 without asking for the format.
    struct Case
    {
        const char* what;
        std::u16string library;
        const char* name;
        NImageFileResult result;
        const char* trace;
    } cases[] = {
        {"format info fails", library, "info.tfa", 204, "IGFU"},
        {"decode fails", library, "decode.tfa", 404, "IGFDU"},
        {"no width", library, "empty.tfa", 403, "IGFU"},
        {"no such depth", library, "depth.tfa", 403, "IGFU"},
        {"beyond 2^28 pixels", library, "huge.tfa", 206, "IGFU"},
        {"no decode export", noDecoder, "ok.tfa", 602, "IGFU"},
        {"version 3", version3, "ok.tfa", 603, "IGU"},
        {"no info export: nothing to decode", infoless, "ok.tfa", 0, "IU"},
        {"not a library", File("PlugIns/TVQ_Text.so"), "ok.tfa", 603, ""},
        {"no library file", File("PlugIns/TVQ_None.so"), "ok.tfa", 600, ""},
        {"no library path", u"", "ok.tfa", 600, ""},
    };
    for (const Case& c : cases)
    {
        NImageFilePLUGIN file;
        EXPECT_EQ(LoadWith(file, c.library, c.name), c.result) << c.what;
        EXPECT_EQ(Trace(), c.trace) << c.what;
    }
    // Decoders run on worker threads: a library that does not load is logged, not shown.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlugInHost, CameraFieldsBecomeExifEntriesAndAZeroLatitudeMeansNoPosition)
{
    const std::u16string library = Install("TVQ_TestFmt");
    Script script = Picture(4, 2, 24);
    ImagePlugInFormatInfo& f = script.format;
    f.hasExif = 1;
    SetText(f.make, u"Maker");
    SetText(f.model, u"Model 1");
    SetText(f.dateTime, u"2024:01:02 03:04:05");
    f.exposureTime = 0.004;
    f.fNumber = 2.8;
    f.focalLength = 50;
    f.isoSpeed = 200;
    f.flash = 1;
    f.meteringMode = 5;
    // The first script has a longitude but a latitude of 0, which stands for no position; neither
    // coordinate may then reach the GPS section.
    f.longitude = 11.25f;
    WriteScript("nogps.tfa", script);
    // 48.5125 degrees are 48 degrees and 30.75 minutes, so 30 minutes and 45 seconds. The value
    // itself is positive; the south flag turns into the reference letter.
    f.latitude = 48.5125f;
    f.latitudeSouth = 1;
    WriteScript("gps.tfa", script);

    NImageFilePLUGIN file;
    ASSERT_EQ(LoadWith(file, library, "nogps.tfa"), 0);
    EXPECT_EQ(Narrow(file.metadata.make), "Maker");
    EXPECT_EQ(Narrow(file.metadata.model), "Model 1");
    EXPECT_EQ(Narrow(file.metadata.dateTime), "2024:01:02 03:04:05");
    NExifBlock& exif = file.metadata.exif;
    ASSERT_TRUE(exif.present);
    NString text;
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_0, 271, text));
    EXPECT_EQ(Narrow(text), "Maker");
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_EXIF, 36867, text));
    EXPECT_EQ(Narrow(text), "2024:01:02 03:04:05");
    double value = 0;
    ASSERT_TRUE(exif.GetTagRational(value, EXIF_IFD_EXIF, 33434));
    EXPECT_DOUBLE_EQ(value, 0.004);
    ASSERT_TRUE(exif.GetTagRational(value, EXIF_IFD_EXIF, 33437));
    EXPECT_DOUBLE_EQ(value, 2.8);
    int number = 0;
    // Tags 256 and 257 hold the picture's size, so this value comes from the picture's width and
    // not from a camera field.
    ASSERT_TRUE(exif.GetTagInt(EXIF_IFD_0, 256, number));
    EXPECT_EQ(number, 4);
    ASSERT_TRUE(exif.GetTagInt(EXIF_IFD_EXIF, 34855, number));
    EXPECT_EQ(number, 200);
    ASSERT_TRUE(exif.GetTagInt(EXIF_IFD_EXIF, 37383, number));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(exif.GetTagRational(value, EXIF_IFD_GPS, 2));
    EXPECT_FALSE(exif.GetTagRational(value, EXIF_IFD_GPS, 4));

    NImageFilePLUGIN located;
    ASSERT_EQ(LoadWith(located, library, "gps.tfa"), 0);
    NExifBlock& gps = located.metadata.exif;
    ASSERT_TRUE(gps.GetTagText(EXIF_IFD_GPS, 1, text));
    EXPECT_EQ(Narrow(text), "S");
    ASSERT_TRUE(gps.GetTagText(EXIF_IFD_GPS, 3, text));
    EXPECT_EQ(Narrow(text), "E");
    ExifEntry* latitude = exif_content_get_entry(gps.data->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(2));
    ASSERT_NE(latitude, nullptr);
    ASSERT_EQ(latitude->components, 3u);
    // Each rational takes 8 bytes, so degrees, minutes and seconds start at 0, 8 and 16, and all
    // have to be read in the byte order of the block.
    const ExifByteOrder order = exif_data_get_byte_order(gps.data);
    const ExifRational degrees = exif_get_rational(latitude->data, order);
    const ExifRational minutes = exif_get_rational(latitude->data + 8, order);
    const ExifRational seconds = exif_get_rational(latitude->data + 16, order);
    EXPECT_EQ(degrees.numerator, 48u);
    EXPECT_EQ(degrees.denominator, 1u);
    EXPECT_EQ(minutes.numerator, 30u);
    EXPECT_EQ(minutes.denominator, 1u);
    EXPECT_EQ(seconds.denominator, 1000000u);
    // Near 48 a float moves in steps of 2^-18 degrees, about 0.014 seconds. Rounding is off by at
    // most half of that, which fits the tolerance of 0.01.
    EXPECT_NEAR(seconds.numerator / 1e6, 45.0, 0.01); // 48.5125 degrees as a float
}

TEST_F(PlugInHost, TheCurrentPlugInsRecordTellsWhatTheLastDecodeReported)
{
    Install("TVQ_TestFmt");
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    Script script = Picture(2, 2, 24);
    script.format.latitude = 1.5f;
    script.format.longitude = 2.5f;
    WriteScript("a.tfa", script);
    NString library;
    // The choice makes the record current, and the later load through NImageFilePLUGIN copies its
    // format data into that record.
    ASSERT_TRUE(ChooseImagePlugIn(u"/p/a.tfa", false, library));
    NImageFilePLUGIN file;
    ASSERT_EQ(LoadWith(file, std::u16string(U16View(library)), "a.tfa"), 0);
    // The pointer leads into the host's list, so the shared lock is held for as long as the record
    // is read.
    std::shared_lock guard(GetImagePlugInHost().lock);
    const ImagePlugIn* current = GetCurrentImagePlugIn();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->formatInfo.latitude, 1.5f);
    EXPECT_EQ(current->formatInfo.longitude, 2.5f);
    // The format data outlives the library, which was unloaded again after the decode.
    EXPECT_EQ(current->loaded, 0);
}

TEST_F(PlugInHost, SavingHandsThePixelsAndAnRgbPaletteToTheEncoder)
{
    // Three bytes per entry in the order red, green, blue. Each channel follows its own formula,
    // so a swapped order or a shifted entry makes the comparison below fail.
    const std::u16string library = Install("TVQ_TestFmt");
    BYTE palette[768] = {};
    for (int i = 0; i < 256; ++i)
    {
        palette[3 * i] = static_cast<BYTE>(i);
        palette[3 * i + 1] = static_cast<BYTE>(i / 2);
        palette[3 * i + 2] = static_cast<BYTE>(255 - i);
    }
    NImage picture;
    ASSERT_TRUE(picture.Create(3, 2, 8, 0, palette));
    // One marked pixel per row: the second is found at the right place just when the rows keep
    // their padding.
    picture.Row(0)[0] = 17;
    picture.Row(1)[2] = 200;

    NImageFilePLUGIN file;
    file.saveOptions.plugInPath = library.c_str();
    ASSERT_EQ(file.Save(File("out.tfa").c_str(), &picture, nullptr), 0);
    EXPECT_EQ(Trace(), "IGEU");
    std::ifstream in(dir / "out.tfa", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Signature, three 32-bit header numbers, 256 palette entries of 3 bytes, and two rows of 3
    // pixels padded to 4 bytes: 792 bytes in all.
    ASSERT_EQ(bytes.size(), 4u + 12 + 768 + 2 * 4);
    EXPECT_EQ(bytes.substr(0, 4), "TOUT");
    int32_t header[3];
    std::memcpy(header, bytes.data() + 4, sizeof header);
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[1], 2);
    EXPECT_EQ(header[2], 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 16, palette, 768), 0);
    EXPECT_EQ(static_cast<BYTE>(bytes[16 + 768]), 17);
    // The pixels start at 784, so pixel 2 of the second row lies at 784 + 4 + 2 = 790.
    EXPECT_EQ(static_cast<BYTE>(bytes[16 + 768 + 4 + 2]), 200);
}

TEST_F(PlugInHost, SavingFailsOrDoesNothingAsThePlugInAllows)
{
    const std::u16string library = Install("TVQ_TestFmt");
    const std::u16string noEncoder = Install("TVQ_TestNoEnc");
    NImage picture(2, 2, 24, 0);
    NImage invalid;

    NImageFilePLUGIN file;
    file.saveOptions.plugInPath = noEncoder.c_str();
    // Save answers 0 although the plug-in has no encoder and no file appears, so a result of 0
    // does not prove that something was written. Encode on the record itself reports the same
    // situation as 602.
    EXPECT_EQ(file.Save(File("none.tfa").c_str(), &picture, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir / "none.tfa"));
    EXPECT_EQ(Trace(), "IGU");
    EXPECT_EQ(file.Save(File("none.tfa").c_str(), &invalid, nullptr), 400);
    EXPECT_EQ(file.Save(File("none.tfa").c_str(), nullptr, nullptr), 400); // its own image is empty
    file.saveOptions.plugInPath = File("PlugIns/TVQ_None.so").c_str();
    EXPECT_EQ(file.Save(File("none.tfa").c_str(), &picture, nullptr), 600);

    ImagePlugIn record{};
    ASSERT_TRUE(record.Load(library.c_str(), false));
    // This library can encode, so the 400 comes from the missing path.
    EXPECT_EQ(record.Encode(nullptr, picture), 400);
    record.Unload();
    ASSERT_TRUE(record.Load(noEncoder.c_str(), false));
    EXPECT_EQ(record.Encode(File("x.tfa").c_str(), picture), 602);
    record.Unload();
}

TEST_F(PlugInHost, TheFactoriesDecodeThroughThePlugInOfTheExtension)
{
    Install("TVQ_TestFmt");
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    WriteScript("a.tfb", Picture(3, 3, 24));
    NImage target;
    // No library path is given here: the factory finds the plug-in by the extension, for loading
    // and for saving alike.
    ASSERT_EQ(LoadImageFile(&target, File("a.tfb").c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.Row(2)[1], Pattern(2, 1));
    NImage picture(2, 2, 24, 0);
    ASSERT_EQ(SaveImageFile(&picture, File("out.tfc").c_str(), 0, nullptr), 0);
    EXPECT_TRUE(fs::exists(dir / "out.tfc"));
}

// Readers walk the list on their threads while the settings page stops and rescans it.
TEST_F(PlugInHost, ReadersAndARescanNeverMeetInTheList)
{
    Install("TVQ_TestFmt");
    ASSERT_EQ(StartImagePlugIns(Folder().c_str()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    NString library;
                    // Both calls walk the list. A reader may meet it while it is empty, between a
                    // stop and the next scan, so a failed choice is no error here and nothing is
                    // asserted on these threads.
                    if (ChooseImagePlugIn(u"/p/x.tfa", false, library) && FileNameToFileType(u"x.tfb") >= 0)
                        found.fetch_add(1);
                    WCHAR name[128];
                    GetFileTypeDisplayName(name, 128, kFileTypePlugIn);
                }
            });
    }
    // Each round empties the list and fills it again while the three readers keep going.
    for (int i = 0; i < 20; ++i)
    {
        StopImagePlugIns();
        StartImagePlugIns(Folder().c_str());
    }
    // The readers use the local variables by reference, so they have to be stopped and joined
    // before the test returns.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    // Each stop cleared the list before the next scan appended to it, so one entry is left and not
    // 21.
    EXPECT_EQ(GetImagePlugInHost().plugIns.size(), 1u);
}
} // namespace
