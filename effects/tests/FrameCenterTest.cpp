// The frame centre on a "Frames" tree made by the test: listing, thumbnails and their queue, the
// loader's lifetime, what each kind of template does to the picture, the group display's layout,
// scrolling and hover, and the options.
#include "effects/CFrameCenter.h"

#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NLanguage.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "editor/TvqDocument.h"
#include "effects/FrameCenterHost.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/Module.h"
#include "ui/ColourChoice.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::u16string FrameWide(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::u16string(narrow.begin(), narrow.end());
}

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

BYTE* FramePixel(NImage& image, int x, int y) { return image.Row(image.height - 1 - y) + x * (image.bitCount / 8); }

COLORREF FrameColour(NImage& image, int x, int y)
{
    const BYTE* p = FramePixel(image, x, y);
    return RGB(p[2], p[1], p[0]);
}

// A frame of 500 x 400 whose fully transparent window spans x 100-399 and y 100-299.
void MakeFrame(NImage& frame)
{
    frame.Create(500, 400, 32, 0);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
        {
            BYTE* p = FramePixel(frame, x, y);
            const bool window = x >= 100 && x <= 399 && y >= 100 && y <= 299;
            p[0] = 0, p[1] = 128, p[2] = 0, p[3] = window ? 0 : 255;
        }
}

class FakeHost final : public FrameCenterHost
{
public:
    NImageFile* ShownFile() override { return file.get(); }
    EditObjectList& Objects() override { return objects; }
    NUndoHistory& History() override { return history; }
    NImage* DisplayCopy() override { return displayCopy.valid ? &displayCopy : nullptr; }
    void DropDisplayCopy() override { displayCopy.Destroy(); }
    float& Zoom() override { return zoom; }
    RECT& Selection() override { return selection; }
    RECT& Margins() override { return margins; }
    void SwitchEditObject(uint32_t id, bool) override { switched = id; }
    void ResetObjectEditor() override { objects.Clear(); }
    void SelectNoTool() override { noTool = true; }
    void ShowFadeOutOverlay() override {}
    void SelectMainTab(int t) override { tab = t; }
    void UpdatePanState() override {}
    bool AskYesNo(const WCHAR* text) override
    {
        asked = text ? text : u"";
        return answer;
    }
    bool SaveShownPicture(const WCHAR* path) override
    {
        savedPath = path;
        return SaveImageFile(&file->image, path, 0, nullptr) == 0;
    }
    NString MakeOutputName(const WCHAR* tool, const WCHAR* extension) override
    {
        const std::u16string name = outputFolder + u"/TVQ_" + tool + u"." + extension;
        return NString(name.c_str());
    }
    void ShowOutputFolder(const WCHAR* path) override { shownFolder = path; }
    void OpenHelpTopic(const WCHAR* topic) override { helpTopic = topic; }

    std::unique_ptr<NImageFile> file = std::make_unique<NImageFile>();
    EditObjectList objects;
    NUndoHistory history;
    NImage displayCopy;
    float zoom = 1.0f;
    RECT selection{}, margins{};
    uint32_t switched = 0;
    bool noTool = false, answer = true;
    int tab = -1;
    std::u16string asked, savedPath, shownFolder, helpTopic, outputFolder;
};

class FrameCentre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        RegisterBuiltInFormats();
        root = fs::temp_directory_path() / ("tvq-frames-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        SetModuleFileNameForTesting(FrameWide(root / "tvq"));
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        const std::u16string texts = u"[GroupName]\r\nZeta=Alpha title\r\n[Messages]\r\n"
                                     u"GreetingCardTextLove=With love\r\nGreetingCardNotFinished=Not finished\r\n";
        app->GetLanguage().LoadFromUnits(texts.data(), texts.size());
        host.history.Init();
        host.file->image.Create(4000, 3000, 24, RGB(200, 30, 30));
        host.outputFolder = FrameWide(root / "out");
        fs::create_directories(root / "out");
        SetFrameCenterHost(&host);
        // Its windows need the application object.
        centre = std::make_unique<CFrameCenter>();
    }
    void TearDown() override
    {
        centre.reset();
        SetFrameCenterHost(nullptr);
        app.reset();
        SetModuleFileNameForTesting(u"");
        fs::remove_all(root);
    }
    fs::path Category(const char* folder) const { return root / "Frames" / folder; }
    // The centre listing the category, its loader stopped so that the test sees the queue.
    void List(int category)
    {
        centre->SetCategory(category);
        centre->LoadTemplates();
        centre->StopLoaderThread();
    }
    int IndexOf(const fs::path& path) const
    {
        const auto& list = centre->Templates();
        for (size_t i = 0; i < list.size(); ++i)
            if (std::u16string(list[i].Path) == FrameWide(path))
                return int(i);
        return -1;
    }
    void WriteDocument(const fs::path& path, EditObjectList& objects, int width, int height)
    {
        fs::create_directories(path.parent_path());
        NImage canvas(width, height, 24, RGB(10, 20, 30));
        ASSERT_EQ(WriteTvqDocument(objects, canvas, FrameWide(path).c_str(), true, nullptr, false, {}, {}), 0);
    }

    fs::path root;
    std::unique_ptr<NWinApp> app;
    FakeHost host;
    std::unique_ptr<CFrameCenter> centre;
};

TEST_F(FrameCentre, ListsOneGroupPerFolderAndOnlyTheCategorysFiles)
{
    const fs::path frames = Category("Picture");
    Touch(frames / "Love" / "a.webp");
    Touch(frames / "Love" / "b.webp");
    Touch(frames / "Lovely" / "c.webp");
    Touch(frames / "Lovely" / "notes.txt");
    Touch(frames / "Lovely" / ".hidden.webp");
    Touch(frames / "Lovely" / "noextension");
    fs::create_directories(frames / "Lovely" / "folder.webp");
    fs::create_directories(frames / "Empty");
    fs::create_directories(frames / ".git");
    Touch(frames / "loose.webp");
    List(CFrameCenter::kCategoryFrame);
    std::vector<std::u16string> groups;
    for (const NString& g : centre->GroupNames())
        groups.emplace_back(static_cast<const WCHAR*>(g));
    EXPECT_EQ(groups, (std::vector<std::u16string>{u"Empty", u"Love", u"Lovely"}));
    ASSERT_EQ(centre->Templates().size(), 3u);
    EXPECT_GE(IndexOf(frames / "Love" / "a.webp"), 0);
    EXPECT_GE(IndexOf(frames / "Lovely" / "c.webp"), 0);
    EXPECT_EQ(centre->Templates()[0].Size, 1u);
    // Every thumbnail starts as the red square that marks it not made.
    NImage thumb;
    EXPECT_FALSE(centre->GetThumbnail(thumb, 0, false));
    EXPECT_EQ(thumb.width, 100);
}

TEST_F(FrameCentre, AMissingFramesFolderListsNothingAndStillStartsTheLoader)
{
    centre->SetCategory(CFrameCenter::kCategoryCard);
    EXPECT_TRUE(centre->LoadTemplates());
    EXPECT_TRUE(centre->Templates().empty());
    EXPECT_TRUE(centre->GroupNames().empty());
    EXPECT_TRUE(centre->LoaderRunning());
    centre->StopLoaderThread();
    EXPECT_FALSE(centre->LoaderRunning());
}

TEST_F(FrameCentre, TheQueueServesTheNewestRequestFirstWithoutCopies)
{
    for (const char* name : {"a", "b", "c", "d"})
        Touch(Category("Shape") / "G" / (std::string(name) + ".jpg"));
    List(CFrameCenter::kCategoryShape);
    NImage out;
    for (int index : {0, 1, 2, 1, 3})
    {
        EXPECT_FALSE(centre->GetThumbnail(out, index, false));
        EXPECT_EQ(FrameColour(out, 0, 0), COLORREF(0xFFE6FF));
    }
    EXPECT_EQ(centre->QueuedRequests(), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_FALSE(centre->GetThumbnail(out, 9, false)) << "outside the list";
    EXPECT_EQ(centre->QueuedRequests().size(), 4u);
    // A template that does not load is made from the red square.
    EXPECT_TRUE(centre->GetThumbnail(out, 0, true));
    EXPECT_EQ(out.width, centre->CellSize());
    NImage ready;
    EXPECT_TRUE(centre->GetThumbnail(ready, 0, false));
    EXPECT_TRUE(ready.IsIdentical(out));
}

TEST_F(FrameCentre, ACloseJoinsTheLoaderWorkingOnASlowTemplateBeforeTheListsGo)
{
    Touch(Category("Card") / "G" / "slow.tvqdoc");
    std::atomic<bool> started{false}, listsWhole{false};
    centre->SetLoaderObserverForTesting(
        [&](int)
        {
            started = true;
            // The slow template: the work goes on until the centre asks the loader to stop.
            while (!centre->StopRequested())
                std::this_thread::yield();
            listsWhole = centre->Templates().size() == 1;
        });
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    // The loader empties the queue as it starts: the request is made until the loader takes it.
    NImage out;
    while (!started)
    {
        centre->GetThumbnail(out, 0, false);
        std::this_thread::yield();
    }
    EXPECT_TRUE(centre->Close());
    EXPECT_TRUE(listsWhole) << "the lists went while the loader still read them";
    EXPECT_FALSE(centre->LoaderRunning());
    EXPECT_TRUE(centre->Templates().empty());
    EXPECT_FALSE(centre->Close()) << "closed already";
}

TEST_F(FrameCentre, PlacingThePhotoCoversTheWindowByTheAspect)
{
    struct Case
    {
        int width, height;
        RECT expected;
    };
    const RECT window{100, 100, 400, 300}; // 300 x 200 pixels, as the frame's window gives it
    for (const Case& c : {Case{4000, 3000, RECT{100, 100, 401, 325}}, Case{4000, 1000, RECT{100, 100, 904, 301}},
                          Case{300, 200, RECT{100, 100, 401, 300}}})
    {
        const RECT r = CFrameCenter::PlacePhoto(window, c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.width << "x" << c.height;
    }
    const RECT none = CFrameCenter::PlacePhoto(window, 0, 10);
    EXPECT_EQ(none.right, 0);
}

TEST_F(FrameCentre, ATemplateOnAThumbnailByCategory)
{
    NImage frame;
    MakeFrame(frame);
    NImage photo(200, 100, 24, RGB(0, 0, 255));
    FramePixel(photo, 100, 50)[2] = 255; // a red mark at the centre
    EXPECT_TRUE(CFrameCenter::ApplyTemplateToImage(photo, frame, CFrameCenter::kCategoryFrame));
    EXPECT_EQ(photo.width, 500);
    EXPECT_EQ(FrameColour(photo, 10, 10), RGB(0, 128, 0));
    EXPECT_EQ(FrameColour(photo, 250, 200), RGB(255, 0, 255)) << "the photo's centre lies in the window's";
    EXPECT_EQ(FrameColour(photo, 110, 110), RGB(0, 0, 255));

    // Without alpha the magenta pixels are the window.
    NImage solid(60, 60, 24, RGB(0, 0, 0));
    solid.FillRect(10, 10, 40, 40, RGB(255, 0, 255));
    NImage green(10, 10, 24, RGB(0, 255, 0));
    EXPECT_TRUE(CFrameCenter::ApplyTemplateToImage(green, solid, CFrameCenter::kCategoryFrame));
    EXPECT_EQ(FrameColour(green, 30, 30), RGB(0, 255, 0));
    EXPECT_EQ(FrameColour(green, 5, 5), RGB(0, 0, 0));
    // A frame without window pixels is the frame alone.
    NImage closed(30, 30, 24, RGB(9, 9, 9)), any(10, 10, 24, RGB(0, 255, 0));
    EXPECT_TRUE(CFrameCenter::ApplyTemplateToImage(any, closed, CFrameCenter::kCategoryFrame));
    EXPECT_EQ(FrameColour(any, 15, 15), RGB(9, 9, 9));

    // A shape masks onto white; other depths than 8 bits change nothing.
    BYTE grey[768];
    for (int i = 0; i < 256; ++i)
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = BYTE(i);
    NImage mask(20, 20, 8, 0, grey);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            *FramePixel(mask, x, y) = 255;
    NImage blue(40, 40, 24, RGB(0, 0, 255));
    EXPECT_TRUE(CFrameCenter::ApplyTemplateToImage(blue, mask, CFrameCenter::kCategoryShape));
    EXPECT_EQ(FrameColour(blue, 5, 20), RGB(255, 255, 255));
    EXPECT_EQ(FrameColour(blue, 35, 20), RGB(0, 0, 255));
    NImage colourMask(20, 20, 24, RGB(255, 255, 255)), kept(40, 40, 24, RGB(0, 0, 255));
    EXPECT_FALSE(CFrameCenter::ApplyTemplateToImage(kept, colourMask, CFrameCenter::kCategoryShape));
    EXPECT_EQ(FrameColour(kept, 5, 20), RGB(0, 0, 255));
    EXPECT_FALSE(CFrameCenter::ApplyTemplateToImage(kept, colourMask, 7));
    // A document gives its own picture.
    EXPECT_TRUE(CFrameCenter::ApplyTemplateToImage(kept, colourMask, CFrameCenter::kCategoryCard));
    EXPECT_EQ(kept.width, 20);
}

TEST_F(FrameCentre, ApplyingAFramePutsThePhotoUnderTheFrameAtTheWindow)
{
    NImage frame;
    MakeFrame(frame);
    const fs::path path = Category("Picture") / "G" / "f.webp";
    fs::create_directories(path.parent_path());
    ASSERT_EQ(SaveImageFile(&frame, FrameWide(path).c_str(), 0, nullptr), 0);
    struct Case
    {
        int width, height;
        LONG right, bottom;
    };
    for (const Case& c : {Case{4000, 3000, 401, 325}, Case{4000, 1000, 904, 301}})
    {
        host.file->image.Create(c.width, c.height, 24, RGB(200, 30, 30));
        centre = std::make_unique<CFrameCenter>();
        centre->SetCategory(CFrameCenter::kCategoryFrame);
        ASSERT_TRUE(centre->Open(nullptr, nullptr));
        centre->StopLoaderThread();
        ASSERT_TRUE(centre->ApplyTemplate(0));
        ASSERT_EQ(host.objects.Count(), 2u);
        const EditObject& photo = *host.objects.At(0);
        EXPECT_EQ(std::string(photo.Tag, 6), "PHOTO1");
        EXPECT_EQ(photo.Rect.left, 100);
        EXPECT_EQ(photo.Rect.top, 100);
        EXPECT_EQ(photo.Rect.right, c.right);
        EXPECT_EQ(photo.Rect.bottom, c.bottom);
        EXPECT_EQ(host.objects.At(1)->Rect.right, 500) << "the frame lies on top";
        EXPECT_EQ(host.switched, photo.Id);
        EXPECT_EQ(host.file->image.width, 500);
        EXPECT_EQ(FrameColour(host.file->image, 1, 1), RGB(255, 255, 255));
        EXPECT_FALSE(host.history.CanUndo()) << "only the starting state";
        const float expected = std::min(float(GetSystemMetrics(SM_CXFULLSCREEN) - host.margins.right - 10) / 500.0f,
                                        float(GetSystemMetrics(SM_CYFULLSCREEN) - GetSystemMetrics(SM_CYMENU) - 10) /
                                            400.0f);
        EXPECT_FLOAT_EQ(host.zoom, expected);
        // A zoom change resets only shape previews: the canvas under the objects stays.
        EXPECT_TRUE(centre->ResetPreview());
        EXPECT_FALSE(centre->UpdateShapePreview(true, true));
        EXPECT_EQ(host.file->image.width, 500);
        EXPECT_TRUE(centre->Close());
        EXPECT_FALSE(centre->ResetPreview()) << "closed";
    }
}

TEST_F(FrameCentre, ACardReplacesItsPlaceholdersAndASecondApplyAsksFirst)
{
    EditObjectList objects;
    EditObject header;
    header.Rect = RECT{10, 10, 200, 60};
    TextObjectData love;
    love.Text = u"#LOVE#";
    ASSERT_TRUE(objects.AddText(header, &love));
    header.Id = 2;
    TextObjectData bw;
    bw.Text = u"#bw#";
    ASSERT_TRUE(objects.AddText(header, &bw));
    header.Id = 3;
    header.Rect = RECT{100, 100, 399, 299};
    RectangleObjectData place;
    ASSERT_TRUE(objects.AddRectangle(header, &place));
    WriteDocument(Category("Card") / "G" / "card.tvqdoc", objects, 800, 600);
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    centre->StopLoaderThread();
    ASSERT_TRUE(centre->ApplyTemplate(0));
    ASSERT_EQ(host.objects.Count(), 3u);
    const EditObject& photo = *host.objects.At(0);
    EXPECT_EQ(std::string(photo.Tag, 6), "PHOTO1");
    EXPECT_EQ(photo.PayloadAs<BitmapObjectData>()->nSaturation, -100);
    EXPECT_EQ(photo.Rect.right - photo.Rect.left, 300);
    EXPECT_EQ(host.objects.At(1)->PayloadAs<TextObjectData>()->Text, u"With love");
    EXPECT_TRUE(host.objects.At(2)->Hidden);
    EXPECT_EQ(host.file->image.width, 800);

    // An edit of the result, then a second apply: No keeps the result.
    host.history.AddStep(host.file->image, &host.objects);
    host.answer = false;
    EXPECT_FALSE(centre->ApplyTemplate(0));
    EXPECT_EQ(host.asked, u"Not finished");
    EXPECT_TRUE(host.history.CanUndo());
    EXPECT_EQ(host.objects.Count(), 3u);
    host.answer = true;
    EXPECT_TRUE(centre->ApplyTemplate(0));
    EXPECT_FALSE(host.history.CanUndo());
    EXPECT_FALSE(centre->ApplyTemplate(-1));
}

TEST_F(FrameCentre, ATransformsPolyLineGivesThePhotoItsCorners)
{
    EditObjectList objects;
    EditObject header;
    header.Rect = RECT{40, 40, 300, 250};
    PolyLineObjectData line;
    line.Points = {ObjectPoint{50, 40}, ObjectPoint{300, 60}, ObjectPoint{290, 250}, ObjectPoint{40, 230}};
    ASSERT_TRUE(objects.AddPolyLine(header, &line));
    WriteDocument(Category("3DTransform") / "G" / "t.tvqdoc", objects, 400, 300);
    centre->SetCategory(CFrameCenter::kCategoryTransform3D);
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    centre->StopLoaderThread();
    ASSERT_TRUE(centre->ApplyTemplate(0));
    ASSERT_EQ(host.objects.Count(), 1u);
    const EditObject& photo = *host.objects.At(0);
    EXPECT_EQ(photo.Rect.left, 40);
    EXPECT_EQ(photo.Rect.top, 40);
    EXPECT_EQ(photo.Rect.right, 300);
    EXPECT_EQ(photo.Rect.bottom, 250);
    const auto* data = photo.PayloadAs<BitmapObjectData>();
    const int16_t corners[8] = {10, 0, 260, 20, 250, 210, 0, 190};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(data->Corners[i], corners[i]) << i;
    EXPECT_NE(data->nWarpMode, 0);
}

TEST_F(FrameCentre, ACollagesRectanglesBecomeExchangeableSlotsAtTheBottom)
{
    // A skin with the slot's picture.
    const fs::path skin = root / "Skins" / "Look";
    fs::create_directories(skin);
    std::ofstream(skin / "Look.ini") << "[Skin]\nName=Look\n";
    NImage slot(16, 16, 32, RGB(0, 200, 0));
    ASSERT_EQ(SaveImageFile(&slot, FrameWide(skin / "LookExchangeCollagePhoto.png").c_str(), 0, nullptr), 0);
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Look"));
    EditObjectList objects;
    EditObject header;
    RectangleObjectData rectangle;
    for (uint32_t id = 1; id <= 4; ++id)
    {
        header.Id = id;
        header.Rect = RECT{LONG(id * 50), 10, LONG(id * 50 + 40), 50};
        ASSERT_TRUE(objects.AddRectangle(header, &rectangle));
    }
    WriteDocument(Category("Collage") / "G" / "c.tvqdoc", objects, 400, 300);
    centre->SetCategory(CFrameCenter::kCategoryCollage);
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    centre->StopLoaderThread();
    ASSERT_TRUE(centre->ApplyTemplate(0));
    ASSERT_EQ(host.objects.Count(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(host.objects.At(i)->Tag, 6), "TVQCLG") << i;
    EXPECT_EQ(std::string(host.objects.At(3)->Tag, 6), "PHOTO1");
    for (size_t i = 0; i < host.objects.Count(); ++i)
        EXPECT_EQ(host.objects.At(i)->Type, uint32_t(kObjectBitmap)) << "the rectangles are gone";
}

TEST_F(FrameCentre, ABrokenTemplateAndAnEmptyCardChangeNothingButTheCanvas)
{
    Touch(Category("Card") / "G" / "a-broken.tvqdoc");
    EditObjectList none;
    WriteDocument(Category("Card") / "G" / "b-empty.tvqdoc", none, 320, 240);
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    centre->StopLoaderThread();
    ASSERT_TRUE(centre->ApplyTemplate(IndexOf(Category("Card") / "G" / "a-broken.tvqdoc")));
    EXPECT_EQ(host.objects.Count(), 0u);
    EXPECT_EQ(host.file->image.width, 4000) << "the picture as the centre kept it";
    ASSERT_TRUE(centre->ApplyTemplate(IndexOf(Category("Card") / "G" / "b-empty.tvqdoc")));
    EXPECT_EQ(host.objects.Count(), 0u);
    EXPECT_EQ(host.file->image.width, 320);
}

TEST_F(FrameCentre, AShapeMasksTheZoomedCopyOnlyAndCreateMasksTheFullPicture)
{
    BYTE grey[768];
    for (int i = 0; i < 256; ++i)
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = BYTE(i);
    NImage mask(20, 20, 8, 0, grey);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            *FramePixel(mask, x, y) = 255;
    const fs::path path = Category("Shape") / "G" / "half.png";
    fs::create_directories(path.parent_path());
    ASSERT_EQ(SaveImageFile(&mask, FrameWide(path).c_str(), 0, nullptr), 0);
    fs::rename(path, Category("Shape") / "G" / "half.jpg");
    AppSettings.FrameCenterBackColor = int(RGB(0, 0, 0));
    host.file->image.Create(400, 300, 24, RGB(0, 0, 255));
    host.file->image.dpiX = host.file->image.dpiY = 300;
    HWND owner = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                                 nullptr, nullptr, nullptr);
    centre->SetCategory(CFrameCenter::kCategoryShape);
    ASSERT_TRUE(centre->Open(owner, nullptr));
    centre->StopLoaderThread();
    ASSERT_FALSE(centre->Display().Groups().empty());
    host.displayCopy.Create(200, 150, 24, RGB(0, 0, 255));
    host.zoom = 0.5f;
    // A click on the shape's cell: the full picture would be masked as well without a zoomed copy,
    // so the preview is run again for the zoom.
    const RECT cell = centre->Display().Groups()[0].items[0].rect;
    SendMessageW(centre->Display().GetHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(cell.left + 5, cell.top + 5));
    host.displayCopy.Create(200, 150, 24, RGB(0, 0, 255));
    ASSERT_TRUE(centre->UpdateShapePreview(true, false));
    EXPECT_EQ(FrameColour(host.displayCopy, 10, 75), RGB(0, 0, 0));
    EXPECT_EQ(FrameColour(host.displayCopy, 190, 75), RGB(0, 0, 255));
    EXPECT_EQ(FrameColour(host.file->image, 10, 150), RGB(0, 0, 255)) << "the full picture untouched";
    EXPECT_TRUE(centre->SaveResult());
    ASSERT_FALSE(host.savedPath.empty());
    EXPECT_EQ(FrameColour(host.file->image, 10, 150), RGB(0, 0, 0));
    EXPECT_EQ(host.file->image.dpiX, 300u) << "a shape keeps the resolution";
    NImage saved;
    ASSERT_EQ(LoadImageFile(&saved, host.savedPath.c_str(), false, true, nullptr, 0), 0);
    EXPECT_EQ(saved.width, 400);
    EXPECT_EQ(host.shownFolder, host.savedPath);
    centre.reset();
    DestroyWindow(owner);
    uitest::Pump();
}

TEST_F(FrameCentre, CancelPutsThePictureBackBitExact)
{
    Touch(Category("Card") / "G" / "x.tvqdoc");
    for (int y = 0; y < 3000; y += 7)
        FramePixel(host.file->image, y % 4000, y)[1] = BYTE(y);
    NImage before;
    before.CopyFrom(host.file->image);
    EXPECT_FALSE(centre->Cancel()) << "closed";
    ASSERT_TRUE(centre->Open(nullptr, nullptr));
    host.file->image.Create(10, 10, 24, 0);
    EXPECT_TRUE(centre->Cancel());
    EXPECT_TRUE(host.file->image.IsIdentical(before));
    EXPECT_EQ(host.tab, 0);
}

// The display and the options on a window.
class FrameCentreWindow : public FrameCentre
{
protected:
    void SetUp() override
    {
        FrameCentre::SetUp();
        owner = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        centre->Close();
        DestroyWindow(owner);
        uitest::Pump();
        FrameCentre::TearDown();
    }
    CFrameCenter::GroupDisplay& Display() { return centre->Display(); }
    HWND owner = nullptr;
};

TEST_F(FrameCentreWindow, GroupsAreSortedByTitleAndCellsWrapAtTheEdge)
{
    const fs::path cards = Category("Card");
    for (int i = 0; i < 7; ++i)
        Touch(cards / "Love" / ("card" + std::to_string(i) + ".tvqdoc"));
    Touch(cards / "Lovely" / "one.tvqdoc");
    Touch(cards / "Zeta" / "z.tvqdoc");
    fs::create_directories(cards / "Empty");
    ASSERT_TRUE(centre->Open(owner, nullptr));
    EXPECT_EQ(host.tab, 2);
    EXPECT_EQ(host.margins.right, 370);
    const auto& groups = Display().Groups();
    std::vector<std::u16string> titles;
    for (const auto& g : groups)
        titles.emplace_back(static_cast<const WCHAR*>(g.title));
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Alpha title", u"Empty", u"Love", u"Lovely"}));
    EXPECT_TRUE(groups[1].items.empty());
    EXPECT_EQ(groups[2].items.size(), 7u);
    EXPECT_EQ(groups[3].items.size(), 1u) << "Love's templates stay in Love";
    // Cells of 112 with gaps of 4 from x = 4: three fit in the column, the fourth wraps.
    RECT client{};
    GetClientRect(Display().GetHwnd(), &client);
    EXPECT_EQ(client.right, 370);
    const auto& love = groups[2].items;
    EXPECT_EQ(love[0].rect.left, 4);
    EXPECT_EQ(love[1].rect.left, 120);
    EXPECT_EQ(love[2].rect.left, 236);
    EXPECT_EQ(love[3].rect.left, 4);
    EXPECT_EQ(love[3].rect.top, love[0].rect.top + 116);
    EXPECT_EQ(love[0].rect.right - love[0].rect.left, 112);
    EXPECT_EQ(groups[1].header.bottom - groups[1].header.top, 26);
    EXPECT_EQ(Display().TemplateIndexOf(3, 0), IndexOf(cards / "Lovely" / "one.tvqdoc"));
    EXPECT_EQ(Display().TemplateIndexOf(1, 0), -1);
    // A click on a header folds its group.
    const RECT header = groups[2].header;
    SendMessageW(Display().GetHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, header.top + 5));
    EXPECT_FALSE(Display().Groups()[2].expanded);
    EXPECT_EQ(Display().Groups()[2].items[0].rect.right, 0);
}

TEST_F(FrameCentreWindow, AWheelNotchMovesFiftyAndGlidesTheRestNeverPastTheEnds)
{
    for (int i = 0; i < 40; ++i)
        Touch(Category("Card") / "Many" / ("t" + std::to_string(100 + i) + ".tvqdoc"));
    ASSERT_TRUE(centre->Open(owner, nullptr));
    centre->StopLoaderThread();
    HWND display = Display().GetHwnd();
    RECT r{};
    GetWindowRect(display, &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(display, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), at);
    EXPECT_EQ(Display().ScrollOffset(), -50);
    std::vector<int> steps;
    int last = Display().ScrollOffset();
    while (Display().ScrollSpeed() != 0)
    {
        SendMessageW(display, WM_TIMER, CFrameCenter::GroupDisplay::kGlideTimer, 0);
        if (last != Display().ScrollOffset())
            steps.push_back(last - Display().ScrollOffset());
        last = Display().ScrollOffset();
    }
    EXPECT_EQ(steps, (std::vector<int>{28, 24, 20, 16, 12, 8, 4})) << "112 pixels of glide";
    EXPECT_EQ(Display().ScrollOffset(), -162);
    // Up past the top: clamped at 0.
    SendMessageW(display, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(360)), at);
    while (Display().ScrollSpeed() != 0)
        SendMessageW(display, WM_TIMER, CFrameCenter::GroupDisplay::kGlideTimer, 0);
    EXPECT_EQ(Display().ScrollOffset(), 0);
    // Down past the end: the content's end stays at the bottom.
    for (int i = 0; i < 40; ++i)
        SendMessageW(display, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), at);
    RECT client{};
    GetClientRect(display, &client);
    EXPECT_EQ(Display().ScrollOffset(), client.bottom - Display().ContentHeight());
}

TEST_F(FrameCentreWindow, AHoverFadesTheZoomInOverNineTicksAndANeighbourShowsAtOnce)
{
    for (int i = 0; i < 5; ++i)
        Touch(Category("Card") / "G" / ("t" + std::to_string(i) + ".tvqdoc"));
    ASSERT_TRUE(centre->Open(owner, nullptr));
    centre->StopLoaderThread();
    HWND display = Display().GetHwnd();
    const auto& items = Display().Groups()[0].items;
    const auto moveTo = [&](size_t item)
    {
        POINT p{items[item].rect.left + 20, items[item].rect.top + 20};
        ClientToScreen(display, &p);
        SetCursorPos(p.x, p.y);
        SendMessageW(display, WM_MOUSEMOVE, 0, MAKELPARAM(items[item].rect.left + 20, items[item].rect.top + 20));
    };
    const auto tick = [&] { SendMessageW(display, WM_TIMER, CFrameCenter::GroupDisplay::kHoverTimer, 0); };
    moveTo(0);
    int ticks = 0;
    while (Display().HoverTime() <= 500)
        tick(), ++ticks;
    EXPECT_EQ(ticks * 25, 525) << "the wait is half a second";
    EXPECT_EQ(Display().ZoomOpacity(), 30);
    int fade = 1;
    while (Display().ZoomOpacity() < 255)
        tick(), ++fade;
    EXPECT_EQ(fade, 9);
    EXPECT_TRUE(Display().HasZoomPicture()) << "the zoom is drawn";
    moveTo(1);
    EXPECT_EQ(Display().ZoomOpacity(), 255) << "a neighbour shows at once";
    moveTo(3);
    EXPECT_EQ(Display().ZoomOpacity(), 0) << "two places away waits again";
    EXPECT_EQ(Display().HoverTime(), 0);
}

TEST_F(FrameCentreWindow, ThousandsOfTemplatesQueueOnlyTheCellsThePaintingDraws)
{
    for (int i = 0; i < 2000; ++i)
        Touch(Category("Card") / "Many" / ("t" + std::to_string(10000 + i) + ".tvqdoc"));
    ASSERT_TRUE(centre->Open(owner, nullptr));
    centre->StopLoaderThread();
    ASSERT_EQ(centre->Templates().size(), 2000u);
    ASSERT_EQ(Display().Groups()[0].items.size(), 2000u);
    HWND display = Display().GetHwnd();
    InvalidateRect(display, nullptr, FALSE);
    UpdateWindow(display);
    RECT client{};
    GetClientRect(display, &client);
    // Three cells a row; the rows that meet the client area, the first below the header.
    const int rows = (client.bottom - 30 + 115) / 116 + 1;
    const auto queued = centre->QueuedRequests();
    EXPECT_GT(queued.size(), 0u);
    EXPECT_LE(queued.size(), size_t(3 * rows));
    // 667 rows: the header, 4, 666 rows of 116, the last cell and 4.
    EXPECT_EQ(Display().ContentHeight(), 26 + 4 + 666 * 116 + 112 + 4);
}

TEST_F(FrameCentreWindow, TheOptionsChooseTheCategoryAndKeepACancelledColour)
{
    Touch(Category("Shape") / "G" / "s.jpg");
    Touch(Category("Card") / "G" / "c.tvqdoc");
    ASSERT_TRUE(centre->Open(owner, nullptr));
    CFrameCenter::OptionsDlg& options = centre->Options();
    ASSERT_NE(options.GetHwnd(), nullptr);
    HWND background = GetDlgItem(options.GetHwnd(), CFrameCenter::OptionsDlg::kBackground);
    EXPECT_TRUE(options.IsMarked(CFrameCenter::OptionsDlg::kCards));
    EXPECT_FALSE(IsWindowEnabled(background));
    options.Act(CFrameCenter::OptionsDlg::kShapes);
    EXPECT_EQ(centre->Category(), CFrameCenter::kCategoryShape);
    EXPECT_TRUE(IsWindowEnabled(background));
    EXPECT_TRUE(options.IsMarked(CFrameCenter::OptionsDlg::kShapes));
    EXPECT_FALSE(options.IsMarked(CFrameCenter::OptionsDlg::kCards));
    ASSERT_EQ(centre->Templates().size(), 1u);
    EXPECT_EQ(Display().Groups().size(), 1u);
    // The same category again lists anew: the thumbnails start over.
    NImage thumb;
    centre->StopLoaderThread();
    centre->GetThumbnail(thumb, 0, true);
    options.Act(CFrameCenter::OptionsDlg::kShapes);
    centre->StopLoaderThread();
    EXPECT_FALSE(centre->GetThumbnail(thumb, 0, false));
    // A cancelled colour picker keeps the colour.
    struct Refusing final : ColourChooser
    {
        bool ChooseColour(HWND, COLORREF& colour) override
        {
            colour = RGB(1, 2, 3);
            return false;
        }
    } refusing;
    ColourChooser* before = SetColourChooser(&refusing);
    AppSettings.FrameCenterBackColor = 0x123456;
    options.Act(CFrameCenter::OptionsDlg::kBackground);
    EXPECT_EQ(AppSettings.FrameCenterBackColor, 0x123456);
    SetColourChooser(before);
    options.Act(CFrameCenter::OptionsDlg::kFrames);
    EXPECT_FALSE(IsWindowEnabled(background));
    options.Act(CFrameCenter::OptionsDlg::kHelp);
    EXPECT_EQ(host.helpTopic, u"TOC_38");
}

TEST(FrameCentreTemplates, TheShippedTemplatesLoadInEveryCategory)
{
    RegisterBuiltInFormats();
    const fs::path frames = fs::path(TVQ_PROGRAM_OUTPUT_DIR) / "Frames";
    for (int c = 0; c < CFrameCenter::kCategoryCount; ++c)
    {
        const std::u16string wide = CFrameCenter::CategoryFolder(c);
        const fs::path folder = frames / std::string(wide.begin(), wide.end());
        int groups = 0;
        for (const auto& group : fs::directory_iterator(folder))
        {
            ++groups;
            for (const auto& file : fs::directory_iterator(group.path()))
            {
                NImage picture;
                EXPECT_EQ(LoadImageFile(&picture, FrameWide(file.path()).c_str(), false, true, nullptr, 0), 0)
                    << file.path();
                // "Border" holds the retro looks' grain, a colour picture of the effects.
                if (c == CFrameCenter::kCategoryShape && group.path().filename() != "Border")
                {
                    EXPECT_EQ(picture.bitCount, 8) << file.path();
                }
                if (c == CFrameCenter::kCategoryFrame)
                {
                    EXPECT_GT(CFrameCenter::FrameWindow(picture).right, 0) << file.path();
                }
            }
        }
        EXPECT_GE(groups, 2) << folder;
    }
}
} // namespace
