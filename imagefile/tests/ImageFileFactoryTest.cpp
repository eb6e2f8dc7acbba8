/*
 * Checks how the factory functions pick a format class when images are opened, loaded and saved.
 * Fake classes are registered in the process-wide class table for identifiers 31 and 2 and write
 * their calls to a shared log, while identifier 18 is served by the real JPEG class. Tests compare
 * the result code, the type of the object handed back and the logged calls, which show the order
 * in which classes were tried. Two derived fixtures swap further process-wide state, the TMPDIR
 * variable and the plug-in list, and put it back in TearDown.
 */
#include "imagefile/ImageFileFactory.h"

#include "JpegTestSupport.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileJPG.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/WStr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace jpegtest;

// Stand-ins for the format classes of other layers: they record every call and accept the files
// that start with their signature.
struct FakeLog
{
    std::vector<std::string> calls;
    BYTE alpha = 0; // of every pixel the fake PNG reader makes
    bool multiPage = false;
};
FakeLog& Log()
{
    // The registered makers are plain functions without arguments, so the fakes cannot be handed a
    // log and share this one. Factory::SetUp resets it for each test.
    static FakeLog log;
    return log;
}

// The template argument is the identifier the object answers and the number that appears in its
// log entries.
template <NImageFileType Type> class FakeFormat : public NImageFile
{
public:
    NImageFileType GetFileType() const override { return Type; }

    NImageFileResult Load(const WCHAR* path, bool, bool, NImage* target) override
    {
        Log().calls.push_back("load " + std::to_string(Type));
        const std::string bytes = ReadBytes(Utf16ToUtf8(U16View(path)));
        // Identifier 31 alone can load, and just with the PNG signature. The fakes for 2 and 48
        // answer a wrong format for any file, which lets the tests watch what the factory does
        // next.
        if (Type != 31 || bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0)
            return kImageFileFormatWrongId;
        // A caller's target receives the pixels when there is one; otherwise they go into the
        // object's own image. OpenImageFile and LoadImageFile are tested through these two routes.
        NImage& out = target ? *target : image;
        out.Create(3, 2, 32, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                BYTE* p = out.Row(y) + 4 * x;
                p[0] = 10;
                p[1] = 20;
                p[2] = 30;
                p[3] = Log().alpha;
            }
        // Set from the log as well, so a test must fill in alpha and multiPage before it opens the
        // file.
        multiPage = Log().multiPage;
        return kImageFileNoError;
    }
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override
    {
        Log().calls.push_back("savefrom " + std::to_string(Type) + " of " +
                              std::to_string(source->GetFileType()));
        return kImageFileNoError;
    }
    NImageFileResult Save(const WCHAR*, NImage*, NImageMetadata*) override
    {
        Log().calls.push_back("save " + std::to_string(Type));
        return kImageFileNoError;
    }
};

NImageFile* MakeFakePng()
{
    return new FakeFormat<31>;
}
NImageFile* MakeFakeBmp()
{
    return new FakeFormat<2>;
}
NImageFile* MakeFakePlugIn()
{
    return new FakeFormat<48>;
}

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0');
// A BMP file header with a 40-byte information header: detection names BMP.
const std::string kBmp =
    std::string("BM") + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string(40, 'b');

// Registers the fakes before each test and takes them out again with null makers, because the
// class table outlives the fixture.
class Factory : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Log() = FakeLog();
        RegisterImageFileClass(31, MakeFakePng);
        RegisterImageFileClass(2, MakeFakeBmp);
    }
    void TearDown() override
    {
        RegisterImageFileClass(31, nullptr);
        RegisterImageFileClass(2, nullptr);
        // Identifier 48 is entered by a single plug-in test; clearing it here covers that test
        // even when it stops early at a failed assertion.
        RegisterImageFileClass(48, nullptr);
        TempFolder::TearDown();
    }
    // Writes the file into the test's folder and answers its path in the form the factory takes.
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(Path(name), bytes);
        return U16(name);
    }
    static std::string SmallJpeg()
    {
        TestJpeg spec;
        spec.width = 5;
        spec.height = 4;
        return EncodeTestJpeg(spec);
    }
};

TEST_F(Factory, AClassThatIsWrongHandsOverToDetection)
{
    std::unique_ptr<NImageFile> file;
    // The extension leads to the real JPEG class, which rejects the PNG bytes; detection by
    // content then names 31. The final 0 leaves the first choice to the extension.
    ASSERT_EQ(OpenImageFile(file, Write("photo.jpg", kPng).c_str(), false, false, nullptr, 0), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFileType(), 31);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"load 31"})); // the JPEG class is no fake

    // An unknown extension: detection alone finds the class.
    ASSERT_EQ(OpenImageFile(file, Write("photo.xyz", SmallJpeg()).c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(file->GetFileType(), 18);
    EXPECT_EQ(file->image.width, 5);
}

TEST_F(Factory, TwoWrongClassesEndInTheGenericObject)
{
    std::unique_ptr<NImageFile> file;
    // The extension picks 31, the content picks 2, and both refuse the file. The caller still gets
    // an object: a generic one of type 0 that has no image but knows its path.
    EXPECT_EQ(OpenImageFile(file, Write("picture.png", kBmp).c_str(), false, false, nullptr, 0), 200);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFileType(), 0);
    EXPECT_FALSE(file->image.valid);
    EXPECT_EQ(Utf16ToUtf8(U16View(file->GetFileName())), Path("picture.png").string());
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"load 31", "load 2"}));

    // Detection naming the class already tried does not try it again.
    Log().calls.clear();
    // The explicit identifier 2 overrides the .png extension, so class 31 is not asked.
    EXPECT_EQ(OpenImageFile(file, Write("plain.png", kBmp).c_str(), false, false, nullptr, 2), 200);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"load 2"}));
}

TEST_F(Factory, TheLastResortFindsAnEmbeddedJpeg)
{
    // The JPEG starts at offset 5000, behind bytes that match no format, so it is found by
    // searching the content and not by a signature at the start.
    const std::string holder = std::string(5000, 'n') + SmallJpeg() + std::string(10, 'n');
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, Write("notes.jpg", holder).c_str(), false, false, nullptr, 0), 0);
    auto* generic = dynamic_cast<NImageFileGeneric*>(file.get());
    ASSERT_NE(generic, nullptr);
    // The generic object takes over the type of the picture it found, so callers see 18 although
    // no NImageFileJPG was handed back.
    EXPECT_EQ(generic->fileType, 18);
    EXPECT_EQ(generic->GetFileType(), 18);
    EXPECT_EQ(generic->image.width, 5);

    NImage target;
    EXPECT_EQ(LoadImageFile(&target, Write("notes2.dat", holder).c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(target.height, 4);
    EXPECT_EQ(
        LoadImageFile(&target, Write("nothing.dat", std::string(300, 'n')).c_str(), false, false, nullptr, 0),
        200);
}

TEST_F(Factory, MissingPathsAndFiles)
{
    // The pointer starts out filled to show that a missing path clears it instead of leaving the
    // previous object with the caller.
    std::unique_ptr<NImageFile> file = std::make_unique<NImageFileJPG>();
    EXPECT_EQ(OpenImageFile(file, nullptr, false, false, nullptr, 0), 100);
    EXPECT_FALSE(file);
    EXPECT_EQ(OpenImageFile(file, u"", false, false, nullptr, 0), 100);
    NImage target;
    EXPECT_EQ(LoadImageFile(&target, nullptr, false, false, nullptr, 0), 100);
    // A missing JPEG: the JPEG class ends the search with its own result.
    EXPECT_EQ(OpenImageFile(file, U16("missing.jpg").c_str(), false, false, nullptr, 0), 103);
    // Unlike a missing path, a file that fails to open leaves an object behind, here of the class
    // that the extension chose.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFileType(), 18);
}

TEST_F(Factory, OpaqueThirtyTwoBitPicturesBecomeTwentyFourBits)
{
    const std::u16string path = Write("alpha.png", kPng);
    // A single-page picture whose alpha bytes are all 0 is reduced to 24 bits. An alpha of 1 is
    // enough to keep 32 bits, and so is a multi-page file with alpha 0.
    const struct
    {
        BYTE alpha;
        bool multiPage;
        int bits;
    } cases[] = {{0, false, 24}, {1, false, 32}, {255, false, 32}, {0, true, 32}};
    for (const auto& c : cases)
    {
        Log().alpha = c.alpha;
        Log().multiPage = c.multiPage;
        std::unique_ptr<NImageFile> file;
        ASSERT_EQ(OpenImageFile(file, path.c_str(), false, false, nullptr, 0), 0);
        EXPECT_EQ(file->image.bitCount, c.bits) << int(c.alpha) << " " << c.multiPage;
        NImage target;
        ASSERT_EQ(LoadImageFile(&target, path.c_str(), false, false, nullptr, 0), 0);
        EXPECT_EQ(target.bitCount, c.bits) << int(c.alpha) << " " << c.multiPage;
        // The colours must survive the repacking from four bytes per pixel to three.
        const BYTE* p = target.Row(0);
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 30);
    }
}

TEST_F(Factory, LoadOptionsReachTheClass)
{
    TestJpeg spec;
    spec.width = 2002;
    spec.height = 2002;
    spec.components = 1;
    spec.input = JCS_GRAYSCALE;
    spec.quality = 30;
    NImageFileLoadOptions options;
    // The JPEG class does the reduction, so the halved width, 2002 to 1001, proves that the
    // options travelled through the factory to the class.
    options.reduceLargeJpeg = 1;
    NImage target;
    ASSERT_EQ(
        LoadImageFile(&target, Write("big.jpg", EncodeTestJpeg(spec)).c_str(), false, false, &options, 0), 0);
    EXPECT_EQ(target.width, 1001);
}

TEST_F(Factory, SavingPicksTheWriter)
{
    NImage image;
    ASSERT_TRUE(image.Create(6, 4, 24, RGB(10, 200, 30)));
    // Type 0 derives the format from the extension. The .hdr format has no writer, which gives 201
    // and leaves no file; asking for identifier 13 outright gives the same result.
    EXPECT_EQ(SaveImageFile(&image, U16("a.hdr").c_str(), 0, nullptr), 201);
    EXPECT_FALSE(fs::exists(Path("a.hdr")));
    EXPECT_EQ(SaveImageFile(&image, nullptr, 0, nullptr), 100);
    EXPECT_EQ(SaveImageFile(&image, U16("a.bin").c_str(), 13, nullptr), 201);

    NImageFileSaveOptions options;
    // Quality 100 keeps the green value close enough to 200 for the tolerance of 2 below.
    options.jpegQuality = 100;
    options.jpegComment = u"from the options";
    ASSERT_EQ(SaveImageFile(&image, U16("a.jpg").c_str(), 0, &options), 0);
    NImageFileJPG reader;
    ASSERT_EQ(reader.Load(U16("a.jpg").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(Utf16ToUtf8(U16View(reader.metadata.comment)), "from the options");
    EXPECT_NEAR(ImagePixel(reader.image, 2, 2)[1], 200, 2);

    ASSERT_EQ(SaveImageFile(&image, U16("b.png").c_str(), 0, nullptr), 0);
    // The JPEG saved before does not show up, as the real class writes no log.
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"save 31"}));
}

TEST_F(Factory, SavingAnOpenObject)
{
    TestJpeg spec;
    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    exif.SetTagText("Camera Co", 0, 271);
    // The EXIF block is serialised and placed in an APP1 marker, so the opened JPEG carries a
    // camera make in tag 271 that the copy can be checked for.
    std::vector<BYTE> exifBytes;
    ASSERT_TRUE(exif.SaveToBytes(exifBytes));
    spec.markers = {{JPEG_APP0 + 1, std::string(exifBytes.begin(), exifBytes.end())}};
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, Write("cam.jpg", EncodeTestJpeg(spec)).c_str(), false, false, nullptr, 0),
              0);

    // Its own format: its own Save with its own metadata, so the camera's EXIF stays.
    ASSERT_EQ(SaveOpenImageFile(file.get(), U16("copy.jpg").c_str(), 0, nullptr), 0);
    NImageFileJPG reader;
    ASSERT_EQ(reader.Load(U16("copy.jpg").c_str(), true, false, nullptr), 0);
    EXPECT_EQ(Utf16ToUtf8(U16View(reader.metadata.make)), "Camera Co");

    // For another format the writer of the new type is made and given the open object as its
    // source: a class 31 writer saving from an object of type 18.
    EXPECT_EQ(SaveOpenImageFile(file.get(), U16("copy.png").c_str(), 31, nullptr), 0);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"savefrom 31 of 18"}));
    EXPECT_EQ(SaveOpenImageFile(file.get(), U16("copy.hdr").c_str(), 13, nullptr), 201);
    EXPECT_EQ(SaveOpenImageFile(nullptr, U16("copy.jpg").c_str(), 0, nullptr), 100);
    EXPECT_EQ(SaveOpenImageFile(file.get(), nullptr, 0, nullptr), 100);
}

// Temporary files go to the test's own folder.
class FactoryResources : public Factory
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because TMPDIR is then pointed at its folder.
        Factory::SetUp();
        const char* saved = std::getenv("TMPDIR");
        // The value is copied since setenv may invalidate the pointer from getenv. hadTmp tells an
        // unset variable from an empty one, so TearDown can restore either state.
        savedTmp = saved ? saved : "";
        hadTmp = saved != nullptr;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        Factory::TearDown();
    }
    // Counts the entries in the folder, where temporary files land too, so 0 means that nothing
    // was left behind.
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
    std::string savedTmp;
    bool hadTmp = false;
};

TEST_F(FactoryResources, PicturesFromResources)
{
    NImage target;
    EXPECT_EQ(LoadImageFromResource(&target, nullptr, u"NO_SUCH_PICTURE", RT_RCDATA), 500);
    EXPECT_EQ(FilesInFolder(), 0u);

    // Static storage keeps the bytes valid after the test ends, because the registered resource is
    // not removed.
    static const std::string jpeg = SmallJpeg();
    RegisterResource(nullptr, u"TEST_JPEG_PICTURE", RT_RCDATA, jpeg.data(), static_cast<DWORD>(jpeg.size()));
    ASSERT_EQ(LoadImageFromResource(&target, nullptr, u"TEST_JPEG_PICTURE", RT_RCDATA), 0);
    EXPECT_EQ(target.width, 5);
    EXPECT_EQ(FilesInFolder(), 0u); // neither the picture nor the reserved name stays

    // A resource of size 0 gives the same 500 as an unknown name. The array has one element
    // because C++ allows no empty array.
    static const char empty[1] = {0};
    RegisterResource(nullptr, u"TEST_EMPTY_PICTURE", RT_RCDATA, empty, 0);
    EXPECT_EQ(LoadImageFromResource(&target, nullptr, u"TEST_EMPTY_PICTURE", RT_RCDATA), 500);
}

// Replaces the host's list with three made-up records, so no library has to exist. The first
// encodes another extension, the second decodes dds but cannot encode, and the third does both.
class FactoryPlugIns : public Factory
{
protected:
    void SetUp() override
    {
        Factory::SetUp();
        ImagePlugInHost& host = GetImagePlugInHost();
        saved = host.plugIns;
        host.plugIns.clear();
        host.plugIns.push_back(MakePlugIn(u"/p/TVQ_A.so", u"abc", 0, 1));
        host.plugIns.push_back(MakePlugIn(u"/p/TVQ_DDS.so", u"tga|dds", 1, 0));
        host.plugIns.push_back(MakePlugIn(u"/p/TVQ_DDS2.so", u"dds", 1, 1));
        // The value -1 matches no list entry, so an index seen later must come from a choice made
        // in the test.
        host.current.store(-1);
    }
    void TearDown() override
    {
        GetImagePlugInHost().plugIns = saved;
        GetImagePlugInHost().current.store(0);
        Factory::TearDown();
    }
    static ImagePlugIn MakePlugIn(const char16_t* library, const char16_t* extensions, int decode, int encode)
    {
        // The empty braces zero the record, which leaves it without a loaded library.
        ImagePlugIn plugIn = {};
        u16ncpy(plugIn.info.libraryPath, 260, library);
        u16ncpy(plugIn.info.extensions, 200, extensions);
        plugIn.info.canDecode = decode;
        plugIn.info.canEncode = encode;
        return plugIn;
    }
    std::vector<ImagePlugIn> saved;
};

TEST_F(FactoryPlugIns, TheFirstPlugInOfTheExtensionIsChosen)
{
    EXPECT_EQ(CreatePlugInReader(u"/x/a.dds", nullptr), nullptr); // no bridge class entered yet
    RegisterImageFileClass(48, MakeFakePlugIn);

    NImageFileLoadOptions options;
    // Record 0 does not list dds and record 1 does, in lower case, so the match ignores case and
    // the current index becomes 1. The library path is written into the caller's options.
    std::unique_ptr<NImageFile> reader = CreatePlugInReader(u"/x/picture.DDS", &options);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Utf16ToUtf8(U16View(options.plugInPath)), "/p/TVQ_DDS.so");
    EXPECT_EQ(GetImagePlugInHost().current.load(), 1);

    // Without options the path goes into the reader's own loadOptions, and the other fields keep
    // their defaults.
    reader = CreatePlugInReader(u"/x/picture.dds", nullptr);
    EXPECT_EQ(Utf16ToUtf8(U16View(reader->loadOptions.plugInPath)), "/p/TVQ_DDS.so");
    EXPECT_EQ(reader->loadOptions.backgroundColor, 0u);

    // The same extension leads a writer to index 2, because record 1 cannot encode.
    std::unique_ptr<NImageFile> writer = CreatePlugInWriter(u"/x/picture.dds", nullptr);
    EXPECT_EQ(Utf16ToUtf8(U16View(writer->saveOptions.plugInPath)), "/p/TVQ_DDS2.so");
    EXPECT_EQ(writer->saveOptions.jpegQuality, 85);
    EXPECT_EQ(GetImagePlugInHost().current.load(), 2);

    // No plug-in of the extension: an object without a library path.
    reader = CreatePlugInReader(u"/x/picture.xyz", nullptr);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->loadOptions.plugInPath.IsEmpty());

    // The loaders reach the bridge through identifier 48.
    NImage target;
    // The fake bridge refuses the file, so the load fails with 200; the first log entry shows that
    // class 48 was tried before anything else.
    EXPECT_EQ(LoadImageFile(&target, Write("p.dds", "dds data").c_str(), false, false, nullptr, 0), 200);
    EXPECT_EQ(Log().calls.front(), "load 48");
}
} // namespace
