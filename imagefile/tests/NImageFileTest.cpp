/*
 * Pins down how the base image file class behaves when no format class overrides it: the texts of
 * its result codes, the state of a new object, the results its operations return, and how option
 * records are taken over and reset. Results and identifiers are compared as plain numbers, so
 * renumbering one fails here. Names and texts are converted to UTF-8 first, which lets a failed
 * assertion print them readably. A small recording subclass takes the place of a format class
 * where the shared save path and destruction through a base pointer are exercised. Each case
 * builds its own objects, so the cases need no order.
 */
#include "imagefile/NImageFile.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Takes an NString as well as a raw pointer, because NString converts to one. No length is passed,
// so the text has to end in a NUL.
std::string Text(const WCHAR* text)
{
    return Utf16ToUtf8(U16View(text));
}

TEST(ImageFileErrorName, StandardTextsOfEveryResult)
{
    // The last four rows have no text of their own: 1 and 199 lie in gaps between the codes, 604
    // follows the last listed one and -1 is below them all. They share one fallback text.
    const std::pair<NImageFileResult, const char*> cases[] = {
        {0, "No Error"},
        {2, "Not implemented"},
        {3, "Not supported"},
        {100, "File not found"},
        {103, "File failed open read"},
        {104, "File failed open write"},
        {200, "Format wrong ID"},
        {201, "Format unknown"},
        {202, "Format not supported"},
        {204, "Format invalid"},
        {206, "Format subfeature not supported"},
        {303, "Memory insufficient"},
        {401, "Image wrong Bpp"},
        {407, "Image encode configuration"},
        {500, "Resource not valid"},
        {501, "Resource load failed"},
        {603, "PlugIn initialize"},
        {1, "Unknown Error"},
        {199, "Unknown Error"},
        {604, "Unknown Error"},
        {-1, "Unknown Error"},
    };
    // Text returns a std::string, so the comparison with the char pointer is by content and not by
    // address.
    for (const auto& [result, text] : cases)
        EXPECT_EQ(Text(ImageFileErrorName(result)), text) << result;
}

TEST(NImageFileBase, ANewObjectHasTheDefaults)
{
    NImageFile file;
    EXPECT_EQ(file.GetFileType(), 0);
    EXPECT_EQ(file.GetPageCount(), 0u);
    EXPECT_FALSE(file.IsMultiPage());
    EXPECT_FALSE(file.IsAnimation());
    EXPECT_FALSE(file.IsHighDynamicRange());
    EXPECT_EQ(file.GetColorTableSize(), 256u);
    EXPECT_EQ(file.GetBytesRead(), 0u);
    EXPECT_EQ(file.GetReserved(), 0);
    // ASSERT and not EXPECT, because the next line reads through the pointer and a null would end
    // the whole run.
    ASSERT_NE(file.GetFileName(), nullptr);
    EXPECT_EQ(Text(file.GetFileName()), "");
    EXPECT_EQ(file.metadata.dpiX, 96u);
    EXPECT_EQ(file.metadata.dpiY, 96u);
    EXPECT_TRUE(file.metadata.make.IsEmpty());
    EXPECT_TRUE(file.metadata.comment.IsEmpty());
    EXPECT_FALSE(file.metadata.exif.present);
    EXPECT_EQ(file.metadata.exif.data, nullptr);
    EXPECT_FALSE(file.metadata.iptc.present);
    EXPECT_TRUE(file.metadata.xmp.empty());
    EXPECT_FALSE(file.image.valid);
    EXPECT_EQ(file.originalWidth, 0);
    EXPECT_EQ(file.writePageCount, 0);
    EXPECT_EQ(file.writeProgress, nullptr);

    const NImageFileLoadOptions& load = file.loadOptions;
    EXPECT_EQ(load.backgroundColor, 0xFFFFFFu);
    EXPECT_EQ(load.autoRotate, 0);
    EXPECT_EQ(load.reduceLargeJpeg, 0);
    EXPECT_EQ(load.hdrExposure, 0);
    EXPECT_EQ(load.rawDecodeJpeg, 0);
    EXPECT_TRUE(load.plugInPath.IsEmpty());
    EXPECT_EQ(load.document, nullptr);

    // The reset test further down expects the same defaults for JPEG quality, PNG level, JP2 rate
    // and TIFF compression, so a changed default has to be changed in both places.
    const NImageFileSaveOptions& save = file.saveOptions;
    EXPECT_EQ(save.stillImageOnly, 0);
    EXPECT_EQ(save.jpegQuality, 85);
    EXPECT_EQ(save.jpegOptimize, 1);
    EXPECT_EQ(save.jpegProgressive, 0);
    EXPECT_EQ(save.jpegSmoothing, 0.0f);
    EXPECT_TRUE(save.jpegComment.IsEmpty());
    EXPECT_EQ(save.jngQuality, 85);
    EXPECT_EQ(save.jngOptimize, 1);
    EXPECT_EQ(save.jngProgressive, 0);
    EXPECT_EQ(save.jngSmoothing, 0.0f);
    EXPECT_EQ(save.jngReserved, 0);
    EXPECT_EQ(save.jp2Rate, 30);
    EXPECT_EQ(save.jp2Lossless, 1);
    EXPECT_EQ(save.jxlQuality, 85);
    EXPECT_EQ(save.jxlLossless, 1);
    EXPECT_EQ(save.jxrQuality, 85);
    EXPECT_EQ(save.jxrLossless, 1);
    EXPECT_EQ(save.webpQuality, 85);
    EXPECT_EQ(save.webpLossless, 1);
    EXPECT_EQ(save.pngLevel, 5);
    EXPECT_EQ(save.pngInterlaced, 0);
    EXPECT_EQ(save.tgaRle, 0);
    EXPECT_EQ(save.sgiStorage, 1);
    EXPECT_EQ(save.spareFlag, 1);
    EXPECT_EQ(save.tiffCompression, 2);
    EXPECT_TRUE(save.plugInPath.IsEmpty());
    EXPECT_EQ(save.documentMaxCompression, 0);
    EXPECT_EQ(save.document, nullptr);
    EXPECT_EQ(save.preview, nullptr);
}

TEST(NImageFileBase, OperationsWithoutACodecAnswerTheirResults)
{
    NImageFile file;
    NImage picture;
    // By the table above, 202 is "Format not supported" and 2 is "Not implemented": loading and
    // saving a file answer with the first, the multi-page calls with the second.
    EXPECT_EQ(file.Load(u"/tmp/x.png", false, false, nullptr), 202);
    EXPECT_EQ(file.Save(u"/tmp/x.png", &picture, nullptr), 202);
    EXPECT_EQ(file.SaveFrom(u"/tmp/x.png", &file), 202);
    EXPECT_EQ(file.BeginMultiPage(u"/tmp/x.tif", &picture), 2);
    EXPECT_EQ(file.AddPage(&picture), 2);
    EXPECT_EQ(file.EndMultiPage(), 2);
    // The object has no pages, so the request for page 7 leaves the page at 0.
    file.SetPage(7);
    EXPECT_EQ(file.page, 0u);
}

TEST(NImageFileBase, FrameAccessorsAnswerZeroBeyondTheirArrays)
{
    NImageFile file;
    // Three entries make 0 to 2 the valid indexes; 3 is the first one outside and catches a check
    // that is off by one.
    file.frameDelays = {10, 20, 30};
    file.frameDisposals = {1, 2, 3};
    file.frameTransparentIndexes = {0xFFFF, 4, 5};
    EXPECT_EQ(file.GetFrameDelay(2), 30);
    EXPECT_EQ(file.GetFrameDelay(5), 0);
    EXPECT_EQ(file.GetFrameDelay(3), 0);
    EXPECT_EQ(file.GetFrameDisposal(1), 2);
    EXPECT_EQ(file.GetFrameDisposal(3), 0);
    // A stored 0xFFFF is handed back unchanged and stays distinct from the 0 that an index outside
    // the array gives.
    EXPECT_EQ(file.GetFrameTransparentIndex(0), 0xFFFF);
    // The largest 32-bit index would become -1 in a signed comparison, pass a check against the
    // size and read in front of the array.
    EXPECT_EQ(file.GetFrameTransparentIndex(0xFFFFFFFFu), 0);
}

TEST(NImageFileBase, OptionRecordsAreCopiedWholeAndNullLeavesThem)
{
    NImageFile file;
    NImageFileSaveOptions save;
    save.jpegQuality = 40;
    save.pngLevel = 9;
    save.jp2Rate = 12;
    save.tiffCompression = 4;
    save.jpegComment = u"a comment";
    save.plugInPath = u"/opt/TVQ_DDS.so";
    file.SetSaveOptions(&save);
    // Changed only after the call: the file must still hold "a comment", which shows that it keeps
    // its own text and not a link to the caller's record.
    save.jpegComment = u"changed afterwards";
    EXPECT_EQ(file.saveOptions.jpegQuality, 40);
    EXPECT_EQ(file.saveOptions.tiffCompression, 4);
    EXPECT_EQ(Text(file.saveOptions.jpegComment), "a comment");
    EXPECT_EQ(Text(file.saveOptions.plugInPath), "/opt/TVQ_DDS.so");

    // Null is no way to restore defaults: the 40 set before survives it, and only the reset call
    // brings back 85.
    file.SetSaveOptions(nullptr);
    EXPECT_EQ(file.saveOptions.jpegQuality, 40);
    file.ResetSaveOptions();
    EXPECT_EQ(file.saveOptions.jpegQuality, 85);
    EXPECT_EQ(file.saveOptions.pngLevel, 5);
    EXPECT_EQ(file.saveOptions.jp2Rate, 30);
    EXPECT_EQ(file.saveOptions.tiffCompression, 2);
    EXPECT_TRUE(file.saveOptions.jpegComment.IsEmpty());

    NImageFileLoadOptions load;
    load.autoRotate = 1;
    load.backgroundColor = 0x102030;
    load.plugInPath = u"/opt/TVQ_RAW.so";
    file.SetLoadOptions(&load);
    // Emptied after the record was handed over, so the path checked below must come from the
    // file's own copy.
    load.plugInPath.Empty();
    file.SetLoadOptions(nullptr);
    EXPECT_EQ(file.loadOptions.autoRotate, 1);
    EXPECT_EQ(file.loadOptions.backgroundColor, 0x102030u);
    EXPECT_EQ(Text(file.loadOptions.plugInPath), "/opt/TVQ_RAW.so");
    file.ResetLoadOptions();
    EXPECT_EQ(file.loadOptions.backgroundColor, 0xFFFFFFu);
    EXPECT_TRUE(file.loadOptions.plugInPath.IsEmpty());
}

TEST(NImageFileBase, FileName)
{
    NImageFile file;
    file.SetFileName(u"/pictures/a.png");
    EXPECT_EQ(Text(file.GetFileName()), "/pictures/a.png");
    file.SetFileName(u"/pictures/b.png");
    EXPECT_EQ(Text(file.GetFileName()), "/pictures/b.png");
}

// A writer in the shape of the format classes: Save records what it was given.
class RecordingWriter : public NImageFile
{
public:
    // Keeps the two pointers without following them, so a test can compare addresses. Returning 0
    // reports success.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override
    {
        savedPath = path;
        savedImage = picture;
        savedMetadata = meta;
        return 0;
    }
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override
    {
        // The base helper calls back into the virtual Save above, which is how the recorded fields
        // get filled.
        return SaveFromSource(path, source);
    }
    NImageFileType GetFileType() const override { return 31; }

    NString savedPath;
    NImage* savedImage = nullptr;
    NImageMetadata* savedMetadata = nullptr;
    // Gives the subclass a member of its own to release, which happens only if deleting through
    // the base runs the subclass destructor.
    NString ownText = u"released with the object";
};

TEST(NImageFileBase, SharedSaveFromWritesTheSourcesImageAndMetadata)
{
    RecordingWriter writer;
    // A null source ends in 204, "Format invalid", before Save is reached, so nothing has been
    // recorded.
    EXPECT_EQ(writer.SaveFrom(u"/out.png", nullptr), 204);
    EXPECT_EQ(writer.savedImage, nullptr);

    NImageFile source;
    EXPECT_EQ(writer.SaveFrom(u"/out.png", &source), 0);
    // The addresses must be those of the source's own members, so no copy is made on the way. The
    // source's image was never created, yet Save is still called: checking the picture is left to
    // the writer.
    EXPECT_EQ(writer.savedImage, &source.image);
    EXPECT_EQ(writer.savedMetadata, &source.metadata);
    EXPECT_EQ(Text(writer.savedPath), "/out.png");
}

TEST(NImageFileBase, ObjectsAreDestroyedThroughTheBase)
{
    std::unique_ptr<NImageFile> file = std::make_unique<RecordingWriter>();
    EXPECT_EQ(file->GetFileType(), 31);
    // Image, metadata blocks and frame list are filled so that the destructor has something to
    // release.
    ASSERT_TRUE(file->image.Create(4, 4, 24, 0x00FF00));
    ASSERT_TRUE(file->metadata.exif.CreateEmpty());
    ASSERT_TRUE(file->metadata.iptc.CreateEmpty());
    file->frameDelays.assign(3, 100);
    file.reset(); // the leak checker sees anything left behind
}

TEST(NImageFileGeneric, AnswersTheIdentifierItHolds)
{
    NImageFileGeneric generic;
    EXPECT_EQ(generic.GetFileType(), 0);
    generic.fileType = 18;
    // Asking through a base reference shows that the stored identifier is found by virtual
    // dispatch.
    const NImageFile& base = generic;
    EXPECT_EQ(base.GetFileType(), 18);
    // Holding an identifier brings no codec with it, so loading still gives the base answer.
    EXPECT_EQ(generic.Load(u"/x.jpg", false, false, nullptr), 202);
}
} // namespace
