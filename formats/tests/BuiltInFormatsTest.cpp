/*
 * Puts the built-in image codecs through common checks: creation by identifier, agreement between
 * the table and what a class can save, error codes for bad input, and loading back what was saved.
 * The fixture registers the formats with the factories and swaps the message box handler before a
 * test, then restores the handler afterwards. Several tests loop over BuiltInFormats(), so a new
 * table entry is covered without a change here, while the last two go through the factories by
 * file name.
 */
#include "formats/BuiltInFormats.h"

#include "editor/EditObject.h"
#include "imagefile/ImageFileFactory.h"

#include "FormatTestSupport.h"
#include "platform/user/Dialog.h"
#include "platform/user/MessageBox.h"
#include "GifTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace formattest;

// Writers tell some failures in a message box; here nobody sits at the screen to answer it.
class Catalogue : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        RegisterBuiltInFormats();
        // The handler it replaces is kept for TearDown; without that, the lambda would stay in
        // force for tests that run later in the process.
        previousBox_ = SetMessageBoxHandler([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDOK; });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(previousBox_);
        TempFolder::TearDown();
    }

    // The layered-document writer saves only with an object list to write; every writer gets an
    // empty one.
    std::unique_ptr<NImageFile> Writer(NImageFileType type)
    {
        std::unique_ptr<NImageFile> file = CreateBuiltInImageFile(type);
        NImageFileSaveOptions options;
        // The list is a fixture member, so this address stays good after the function returns and
        // for as long as a test uses the writer.
        options.document = &noObjects_;
        file->SetSaveOptions(&options);
        return file;
    }

private:
    MessageBoxHandler previousBox_;
    EditObjectList noObjects_;
};

TEST_F(Catalogue, EveryEntryMakesItsClass)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(BuiltInFormats().empty());
    NImageFileType previous = 0;
    for (const BuiltInFormat& format : BuiltInFormats())
    {
        // The strict comparison rules out duplicates as well as disorder, and the start value 0
        // requires the first identifier to be above 0.
        EXPECT_GT(format.type, previous) << "identifier order";
        previous = format.type;
        const std::unique_ptr<NImageFile> made = CreateBuiltInImageFile(format.type);
        ASSERT_TRUE(made) << format.type;
        EXPECT_EQ(made->GetFileType(), format.type);
        // The second route to a class goes through the factories, which find it only because SetUp
        // registered the formats.
        const std::unique_ptr<NImageFile> reader = CreateImageFileReader(format.type);
        ASSERT_TRUE(reader) << "registered with the factories: " << format.type;
        EXPECT_EQ(reader->GetFileType(), format.type);
        EXPECT_TRUE(FileTypeHasClass(format.type)) << format.type;
        // For a read-only format the factory must give null rather than a writer that fails later.
        EXPECT_EQ(CreateImageFileWriter(format.type) != nullptr, format.Writes()) << format.type;
    }
    EXPECT_EQ(CreateBuiltInImageFile(kFileTypeCAM), nullptr);
    EXPECT_EQ(FindBuiltInFormat(kFileTypeBMP)->pages, false);
    EXPECT_EQ(FindBuiltInFormat(kFileTypeGIF)->multiPageWriter, true);
}

// The identifier table decides which classes write; a class must agree with it.
TEST_F(Catalogue, OnlyTheWritableFormatsSave)
{
    NImage picture(3, 2, 24, 0, nullptr);
    for (const BuiltInFormat& format : BuiltInFormats())
    {
        const std::unique_ptr<NImageFile> file = Writer(format.type);
        // The name is the same on each pass, so a later writer also has to cope with the file an
        // earlier one left.
        const NImageFileResult saved = file->Save(U16("out").c_str(), &picture, nullptr);
        if (format.Writes())
            EXPECT_EQ(saved, kImageFileNoError) << format.type;
        else
            EXPECT_EQ(saved, kImageFileFormatNotSupported) << format.type;
    }
}

TEST_F(Catalogue, WritersRefuseAMissingImageAndCreateNoFile)
{
    for (const BuiltInFormat& format : BuiltInFormats())
    {
        if (!format.Writes())
            continue;
        const std::unique_ptr<NImageFile> file = Writer(format.type);
        NImage invalid;
        // One writer object takes both bad calls, a default-constructed image and a null pointer.
        // The existence check after them catches a writer that creates its file before it looks at
        // the picture.
        EXPECT_EQ(file->Save(U16("none").c_str(), &invalid, nullptr), 400) << format.type;
        EXPECT_EQ(file->Save(U16("none").c_str(), nullptr, nullptr), 400) << format.type;
        EXPECT_FALSE(fs::exists(Path("none"))) << format.type;
        NImage image(3, 2, 8, 0, std::vector<BYTE>(768, 0x40).data());
        // The picture is valid here and only the folder is absent, so 104 must come from creating
        // the file, not from the image check that gives 400.
        EXPECT_EQ(file->Save(U16("no/such/folder").c_str(), &image, nullptr), 104) << format.type;
    }
}

TEST_F(Catalogue, LoadingIntoATargetLeavesTheOwnImage)
{
    NImage picture(4, 3, 8, 0, std::vector<BYTE>(768, 0x80).data());
    for (const BuiltInFormat& format : BuiltInFormats())
    {
        // A single picture saved as MNG is a PNG file, which the MNG class does not read.
        if (!format.Writes() || format.type == kFileTypeMNG)
            continue;
        const std::unique_ptr<NImageFile> writer = Writer(format.type);
        // The name has no extension, so nothing but the identifier given to Writer and to the
        // reader selects the class.
        ASSERT_EQ(writer->Save(U16("pic").c_str(), &picture, nullptr), 0) << format.type;
        const std::unique_ptr<NImageFile> reader = CreateBuiltInImageFile(format.type);
        NImage target;
        ASSERT_EQ(reader->Load(U16("pic").c_str(), false, false, &target), 0) << format.type;
        EXPECT_TRUE(target.valid);
        // The pixels go to the target alone, yet the reader still records which file it read.
        EXPECT_FALSE(reader->image.valid) << format.type;
        EXPECT_EQ(std::u16string(reader->GetFileName()), U16("pic"));
    }
}

TEST_F(Catalogue, AGifNamedBmpLoadsThroughContentDetection)
{
    GifSpec g;
    g.width = 2;
    g.height = 1;
    // Entry 0 is black and entry 1 red. The indexes 1, 0 therefore make the left pixel red, which
    // is the colour checked at the end.
    g.globalTable = {0x000000, 0xFF0000};
    GifFrameSpec f;
    f.width = 2;
    f.indexes = {1, 0};
    g.frames = {f};
    WriteBytes(Path("really-a-gif.bmp"), BuildGif(g));
    // The BMP class goes by the signature and refuses the file with 200; OpenImageFile must get
    // past the misleading extension and settle on the GIF class.
    EXPECT_EQ(
        CreateBuiltInImageFile(kFileTypeBMP)->Load(U16("really-a-gif.bmp").c_str(), false, false, nullptr),
        200);
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, U16("really-a-gif.bmp").c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(file->GetFileType(), kFileTypeGIF);
    EXPECT_EQ(ColorAt(file->image, 0, 0), 0xFF0000u);
}

TEST_F(Catalogue, TheFactoriesWriteAndReadBothFormats)
{
    std::vector<BYTE> palette(768, 0);
    palette[0] = 10;
    palette[1] = 200;
    palette[2] = 30;
    // The fill colour equals palette entry 0, so both formats can hold it exactly and it must come
    // back as 0x0AC81E, that is 10, 200, 30.
    NImage picture(5, 4, 8, RGB(10, 200, 30), palette.data());
    for (const char* name : {"out.bmp", "out.gif"})
    {
        ASSERT_EQ(SaveImageFile(&picture, U16(name).c_str(), 0, nullptr), 0) << name;
        NImage back;
        ASSERT_EQ(LoadImageFile(&back, U16(name).c_str(), false, false, nullptr, 0), 0) << name;
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.bitCount, 8);
        EXPECT_EQ(ColorAt(back, 4, 3), 0x0AC81Eu) << name;
    }
}
} // namespace
