#include "formats/NImageFileTVQ.h"

#include "editor/EditObject.h"
#include "imagefile/ContentTests.h"

#include "FormatTestSupport.h"

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

namespace
{
using namespace formattest;

class TvqWrapper : public TempFolder
{
protected:
    static std::unique_ptr<NImage> Picture(int width, int height)
    {
        return MakeImage(width, height, 24, [](int x, int y) { return unsigned(x * 3 + y * 5) * 0x010203u; });
    }

    static void AddRectangles(EditObjectList& list, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            EditObject header;
            header.Rect = {i, 2 * i, i + 10, 2 * i + 10};
            RectangleObjectData data;
            data.clrFill = 0x102030u + uint32_t(i);
            ASSERT_TRUE(list.AddRectangle(header, &data));
        }
    }

    NImageFileResult Save(const std::string& name, NImage& picture, EditObjectList* objects,
                          NImageMetadata* meta = nullptr, NImage* preview = nullptr)
    {
        NImageFileTVQ file;
        NImageFileSaveOptions options;
        options.document = objects;
        options.preview = preview;
        file.SetSaveOptions(&options);
        return file.Save(U16(name).c_str(), &picture, meta);
    }
};

TEST_F(TvqWrapper, TheContentTestTakesTheThreeMagicsInAnyCase)
{
    auto utf16 = [](const std::string& text)
    {
        std::string bytes;
        for (char c : text)
            bytes += std::string{c, '\0'};
        return bytes;
    };
    const struct
    {
        std::string bytes;
        bool accepted;
    } cases[] = {
        {utf16("TVQDOC1"), true},  {utf16("tvqdoc2"), true},  {utf16("TvqDoc3") + "xx", true},
        {utf16("TVQDOC4"), false}, {utf16("TVQDOC0"), false}, {utf16("TVQDOC1").substr(0, 13), false},
        {"TVQDOC1TVQDOC1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTvqDocData(reinterpret_cast<const BYTE*>(c.bytes.data()), 0, c.bytes.size()), c.accepted)
            << c.bytes;
    EXPECT_FALSE(IsTvqDocData(nullptr, 0, 14));
}

TEST_F(TvqWrapper, AFullLoadFillsTheCallersObjectList)
{
    const auto picture = Picture(64, 40);
    EditObjectList written;
    AddRectangles(written, 3);
    NImageMetadata meta;
    meta.xmp = "<x:xmpmeta>eleven+</x:xmpmeta>";
    ASSERT_EQ(Save("doc.tvqdoc", *picture, &written, &meta), 0);

    NImageFileTVQ file;
    EditObjectList read;
    NImageFileLoadOptions options;
    options.document = &read;
    file.SetLoadOptions(&options);
    ASSERT_EQ(file.Load(U16("doc.tvqdoc").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(std::u16string(file.GetFileName()), U16("doc.tvqdoc"));
    EXPECT_EQ(Colors(file.image), Colors(*picture));
    EXPECT_EQ(file.originalWidth, 64);
    EXPECT_EQ(file.originalHeight, 40);
    EXPECT_EQ(file.GetBytesRead(), fs::file_size(Path("doc.tvqdoc")));
    EXPECT_EQ(file.metadata.xmp, meta.xmp);
    ASSERT_EQ(read.Count(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.At(i)->Rect.top, LONG(2 * i));
        EXPECT_EQ(read.At(i)->PayloadAs<RectangleObjectData>()->clrFill, 0x102030u + i);
    }

    // Without a list of the caller's, or for the first frame only, the objects are read and dropped.
    NImageFileTVQ plain;
    NImage target;
    ASSERT_EQ(plain.Load(U16("doc.tvqdoc").c_str(), false, true, &target), 0);
    EXPECT_EQ(Colors(target), Colors(*picture));
    EXPECT_FALSE(plain.image.valid);
}

TEST_F(TvqWrapper, AThumbnailLoadReadsThePreviewAndLeavesTheListAlone)
{
    const struct
    {
        int width, height, previewWidth, previewHeight;
    } sizes[] = {{1000, 250, 500, 125}, {100, 50, 500, 250}, {500, 500, 500, 500}, {3, 2000, 1, 500}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        int w = 0, h = 0;
        TvqPreviewSize(s.width, s.height, w, h);
        EXPECT_EQ(w, s.previewWidth);
        EXPECT_EQ(h, s.previewHeight);

        const auto picture = Picture(s.width, s.height);
        EditObjectList written;
        AddRectangles(written, 2);
        ASSERT_EQ(Save("thumb.tvqdoc", *picture, &written), 0);
        NImageFileTVQ file;
        EditObjectList callers;
        AddRectangles(callers, 1);
        NImageFileLoadOptions options;
        options.document = &callers;
        file.SetLoadOptions(&options);
        ASSERT_EQ(file.Load(U16("thumb.tvqdoc").c_str(), true, false, nullptr), 0);
        EXPECT_EQ(file.image.width, s.previewWidth);
        EXPECT_EQ(file.image.height, s.previewHeight);
        EXPECT_EQ(callers.Count(), 1u);
    }
}

TEST_F(TvqWrapper, APreviewOfTheSaveOptionsIsStoredAsItIs)
{
    const auto picture = Picture(80, 60);
    NImage preview(7, 5, 24, 0x00FF00);
    EditObjectList none;
    ASSERT_EQ(Save("given.tvqdoc", *picture, &none, nullptr, &preview), 0);
    NImageFileTVQ file;
    ASSERT_EQ(file.Load(U16("given.tvqdoc").c_str(), true, false, nullptr), 0);
    EXPECT_EQ(Colors(file.image), Colors(preview));
}

TEST_F(TvqWrapper, ShortXmpIsNotWritten)
{
    const auto picture = Picture(8, 8);
    EditObjectList none;
    NImageMetadata meta;
    meta.xmp = "0123456789";
    ASSERT_EQ(Save("xmp.tvqdoc", *picture, &none, &meta), 0);
    NImageFileTVQ file;
    ASSERT_EQ(file.Load(U16("xmp.tvqdoc").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file.metadata.xmp, "");
}

TEST_F(TvqWrapper, WithoutAnObjectListNothingIsWritten)
{
    const auto picture = Picture(8, 8);
    WriteBytes(Path("old.tvqdoc"), "old");
    EXPECT_EQ(Save("old.tvqdoc", *picture, nullptr), 405);
    EXPECT_EQ(Save("new.tvqdoc", *picture, nullptr), 405);
    EXPECT_EQ(ReadBytes(Path("old.tvqdoc")), "old");
    EXPECT_FALSE(fs::exists(Path("new.tvqdoc")));
    NImage invalid;
    EditObjectList none;
    EXPECT_EQ(Save("new.tvqdoc", invalid, &none), 400);
    EXPECT_FALSE(fs::exists(Path("new.tvqdoc")));
}

TEST_F(TvqWrapper, AnExifBlockIsMadeForPicturesWithoutOne)
{
    auto picture = Picture(30, 20);
    picture->dpiX = 150;
    picture->dpiY = 75;
    EditObjectList none;
    NImageMetadata meta;
    ASSERT_EQ(Save("exif.tvqdoc", *picture, &none, &meta), 0);
    NImageFileTVQ file;
    ASSERT_EQ(file.Load(U16("exif.tvqdoc").c_str(), false, false, nullptr), 0);
    const NExifBlock& exif = file.metadata.exif;
    ASSERT_TRUE(exif.present);
    NString text;
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_MAKE, text));
    EXPECT_EQ(std::u16string(text), u"Gorlib www.orvanta.example");
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_SOFTWARE, text));
    EXPECT_EQ(std::u16string(text), u"NImageFileTVQ 3.0.0");
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_DATE_TIME, text));
    // "YYYY:MM:DD hh:mm:ss"
    const std::u16string date(text);
    ASSERT_EQ(date.size(), 19u);
    for (size_t i = 0; i < date.size(); ++i)
        EXPECT_TRUE(i == 4 || i == 7     ? date[i] == u':'
                    : i == 10            ? date[i] == u' '
                    : i == 13 || i == 16 ? date[i] == u':'
                                         : date[i] >= u'0' && date[i] <= u'9')
            << i;
    double resolution = 0;
    ASSERT_TRUE(exif.GetTagRational(resolution, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION));
    EXPECT_EQ(resolution, 150);
    ASSERT_TRUE(exif.GetTagRational(resolution, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION));
    EXPECT_EQ(resolution, 75);
    const struct
    {
        int tag, value;
    } numbers[] = {{EXIF_TAG_RESOLUTION_UNIT, 2},
                   {EXIF_TAG_IMAGE_WIDTH, 30},
                   {EXIF_TAG_IMAGE_LENGTH, 20},
                   {EXIF_TAG_ORIENTATION, 1}};
    for (const auto& n : numbers)
    {
        int value = -1;
        EXPECT_TRUE(exif.GetTagInt(EXIF_IFD_0, n.tag, value)) << n.tag;
        EXPECT_EQ(value, n.value) << n.tag;
    }
}

TEST_F(TvqWrapper, AnExistingExifBlockKeepsItsTagsAndLosesItsThumbnail)
{
    const auto picture = Picture(30, 20);
    NImageMetadata meta;
    ASSERT_TRUE(meta.exif.CreateEmpty());
    meta.exif.present = 1;
    ASSERT_TRUE(meta.exif.SetTagText("Camera 9", EXIF_IFD_0, EXIF_TAG_MODEL));
    ASSERT_TRUE(meta.exif.SetTagInt(6, EXIF_IFD_0, EXIF_TAG_ORIENTATION));
    ASSERT_TRUE(meta.exif.SetTagDouble(300, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION));
    ExifMem* mem = exif_mem_new_default();
    const BYTE thumbnail[] = {0xFF, 0xD8, 0xFF, 0xD9};
    meta.exif.data->data = static_cast<unsigned char*>(exif_mem_alloc(mem, sizeof thumbnail));
    std::memcpy(meta.exif.data->data, thumbnail, sizeof thumbnail);
    meta.exif.data->size = sizeof thumbnail;
    exif_mem_unref(mem);

    EditObjectList none;
    ASSERT_EQ(Save("camera.tvqdoc", *picture, &none, &meta), 0);
    // The caller's block is not changed by the save.
    EXPECT_EQ(meta.exif.data->size, sizeof thumbnail);

    NImageFileTVQ file;
    ASSERT_EQ(file.Load(U16("camera.tvqdoc").c_str(), false, false, nullptr), 0);
    const NExifBlock& exif = file.metadata.exif;
    ASSERT_TRUE(exif.present);
    NString text;
    ASSERT_TRUE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_MODEL, text));
    EXPECT_EQ(std::u16string(text), u"Camera 9");
    EXPECT_FALSE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_MAKE, text));
    EXPECT_FALSE(exif.GetTagText(EXIF_IFD_0, EXIF_TAG_SOFTWARE, text));
    int orientation = 0;
    ASSERT_TRUE(exif.GetTagInt(EXIF_IFD_0, EXIF_TAG_ORIENTATION, orientation));
    EXPECT_EQ(orientation, 1);
    double resolution = 0;
    ASSERT_TRUE(exif.GetTagRational(resolution, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION));
    EXPECT_EQ(resolution, 96);
    EXPECT_EQ(exif.data->size, 0u);
}

TEST_F(TvqWrapper, BrokenDocumentsGiveTheReadersResults)
{
    const auto picture = Picture(16, 16);
    EditObjectList objects;
    AddRectangles(objects, 2);
    ASSERT_EQ(Save("whole.tvqdoc", *picture, &objects), 0);
    const std::string whole = ReadBytes(Path("whole.tvqdoc"));
    for (size_t length : {size_t(0), size_t(13), size_t(40), whole.size() / 2})
    {
        WriteBytes(Path("cut.tvqdoc"), whole.substr(0, length));
        NImageFileTVQ file;
        EXPECT_NE(file.Load(U16("cut.tvqdoc").c_str(), false, false, nullptr), 0) << length;
    }
    NImageFileTVQ file;
    EXPECT_EQ(file.Load(U16("missing.tvqdoc").c_str(), false, false, nullptr), 103);
}
} // namespace
