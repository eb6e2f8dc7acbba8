// The adjustment panel's values, preview, presets and endings over a shown picture of a host that
// stands for the main window, without the panel's controls.
#include "base/NRegistry.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "effects/CImageAdjust.h"
#include "effects/ShownPictureEdits.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Registry.h"
#include "ui/NButton.h"
#include "ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class PanelHost final : public ShownPictureHost
{
public:
    NImageFile* ShownFile() override { return file; }
    NUndoHistory& History() override { return history; }
    EditObjectList* Objects() override { return &objects; }
    void ShowEditOverlay() override {}
    void RequestFit() override {}
    void RefreshAfterEdit(bool) override { ++refreshes; }
    void SizeWindowForPicture() override {}
    void RefreshCommandStates() override {}
    void ReloadShownFile() override {}
    UINT TrackMenu(HMENU, int, int, UINT) override { return 0; }
    HWND CommandWindow() override { return nullptr; }
    RECT Selection() override { return selection; }
    NImage* DisplayCopy() override { return display.valid ? &display : nullptr; }
    float Zoom() override { return zoom; }
    void DropDisplayCopy() override
    {
        ++dropped;
        display.Destroy();
    }
    void AdjustPanelOpened(const NImage& before, int) override { compared = before.valid; }
    void AdjustPanelClosed(int) override { ++closings; }
    void OpenHelpTopic(const WCHAR* topic) override { helpTopic = topic; }

    NImageFile* file = nullptr;
    NUndoHistory history;
    EditObjectList objects;
    RECT selection{};
    NImage display;
    float zoom = 1.0f;
    int refreshes = 0, dropped = 0, closings = 0;
    bool compared = false;
    std::u16string helpTopic;
};

std::vector<BYTE> Bytes(const NImage& image)
{
    std::vector<BYTE> bytes;
    const size_t row = size_t(image.width) * (image.bitCount / 8);
    for (int r = 0; r < image.height; ++r)
        bytes.insert(bytes.end(), image.Row(r), image.Row(r) + row);
    return bytes;
}

const BYTE* At(const NImage& image, int x, int y) { return image.Row(image.height - 1 - y) + x * (image.bitCount / 8); }

class AdjustPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("tvq-adjust-" + std::to_string(getpid()) + "-" +
                                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        const char* former = std::getenv("XDG_CONFIG_HOME");
        formerConfig = former ? former : "";
        hadConfig = former != nullptr;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        host.history.Init();
        SetShownPictureHost(&host);
        Show(24);
    }
    void TearDown() override
    {
        panel.Close();
        SetShownPictureHost(nullptr);
        host.history.Release();
        RegFlushKey(HKEY_CURRENT_USER);
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", formerConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A shown 30 x 20 picture of mid-grey steps, at the depth.
    void Show(int bits)
    {
        BYTE grey[256 * 3];
        for (int i = 0; i < 256 * 3; ++i)
            grey[i] = static_cast<BYTE>(i / 3);
        shown.fileType = kFileTypePNG;
        ASSERT_TRUE(shown.image.Create(30, 20, bits, RGB(100, 100, 100), bits <= 8 ? grey : nullptr));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
            {
                BYTE* p = shown.image.Row(y) + x * (bits / 8);
                for (int k = 0; k < bits / 8; ++k)
                    p[k] = static_cast<BYTE>(60 + x * 4 + y);
            }
        host.file = &shown;
    }

    std::filesystem::path folder;
    std::string formerConfig;
    bool hadConfig = false;
    NImageFileGeneric shown;
    PanelHost host;
    CImageAdjust panel;
};

TEST_F(AdjustPanel, OpenThenCancelLeavesThePictureAsItWas)
{
    Show(8);
    NImage expected;
    expected.CopyFrom(shown.image);
    ASSERT_TRUE(expected.ConvertBitDepth(24, 0));
    panel.Open(nullptr, nullptr);
    ASSERT_TRUE(panel.IsOpen());
    EXPECT_TRUE(host.compared);
    EXPECT_EQ(shown.image.bitCount, 24);
    panel.SetValue(CImageAdjust::kBrightness, 80);
    panel.UpdatePreview(true, true);
    EXPECT_NE(Bytes(shown.image), Bytes(expected));
    panel.Cancel();
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_EQ(shown.image.bitCount, 24);
    EXPECT_EQ(Bytes(shown.image), Bytes(expected));
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kBrightness), 0);
}

TEST_F(AdjustPanel, AClosedPanelLeavesNoPreviewInThePicture)
{
    const std::vector<BYTE> before = Bytes(shown.image);
    panel.Open(nullptr, nullptr);
    panel.SetValue(CImageAdjust::kContrast, 60);
    panel.UpdatePreview(true, true);
    ASSERT_NE(Bytes(shown.image), before);
    // Full screen, another file, the frame centre or the end of the program close it.
    panel.Close();
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_EQ(Bytes(shown.image), before);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_EQ(host.closings, 1);
}

TEST_F(AdjustPanel, ApplyKeepsTheAdjustmentBetweenUndoSteps)
{
    const std::vector<BYTE> before = Bytes(shown.image);
    panel.Open(nullptr, nullptr);
    panel.SetValue(CImageAdjust::kBrightness, 40);
    panel.UpdatePreview(true, true);
    panel.Apply();
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_EQ(At(shown.image, 0, 19)[1], 60 + 40);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    NImage undone;
    EditObjectList objects;
    ASSERT_TRUE(host.history.Undo(undone, objects));
    EXPECT_EQ(Bytes(undone), before);
}

TEST_F(AdjustPanel, TypedValuesAreNumbersInTheirRanges)
{
    struct Case
    {
        const char16_t* text;
        CImageAdjust::Value value;
        int expected;
    };
    const Case cases[] = {
        {u"300", CImageAdjust::kRed, 255},       {u"no number", CImageAdjust::kRed, 0},
        {u"-60", CImageAdjust::kTemperature, -50}, {u"12.7", CImageAdjust::kHue, 12},
        {u"-12.7", CImageAdjust::kHue, -12},     {u"1e30", CImageAdjust::kGamma, 500},
        {u"", CImageAdjust::kGamma, 0},          {u"-1e300", CImageAdjust::kContrast, -100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImageAdjust::ValueFromText(c.text, c.value), c.expected);
    panel.SetValue(CImageAdjust::kSaturation, 1000);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kSaturation), 100);
}

TEST_F(AdjustPanel, TheAdjustmentsRunInTheirOrderAndNeutralOnesAreSkipped)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 3, 24, RGB(100, 100, 100)));
    const std::vector<BYTE> before = Bytes(image);
    panel.AdjustImage(image);
    EXPECT_EQ(Bytes(image), before);

    panel.SetValue(CImageAdjust::kTemperature, 20);
    panel.AdjustImage(image);
    EXPECT_EQ(At(image, 1, 1)[2], 120);
    EXPECT_EQ(At(image, 1, 1)[1], 100);
    EXPECT_EQ(At(image, 1, 1)[0], 80);

    ASSERT_TRUE(image.Create(3, 3, 24, RGB(100, 100, 100)));
    panel.SetValue(CImageAdjust::kTemperature, -20);
    panel.AdjustImage(image);
    EXPECT_EQ(At(image, 1, 1)[2], 80);
    EXPECT_EQ(At(image, 1, 1)[0], 120);
}

TEST_F(AdjustPanel, PresetsComeBackAndAreHeldToTheirRanges)
{
    NRegistry registry(HKEY_CURRENT_USER);
    // A preset that was never saved.
    panel.SetValue(CImageAdjust::kRed, 30);
    panel.LoadPreset(registry);
    for (int v = 0; v < CImageAdjust::kValueCount; ++v)
        EXPECT_EQ(panel.GetValue(CImageAdjust::Value(v)), v == CImageAdjust::kGamma ? 120 : 0) << v;

    panel.SetValue(CImageAdjust::kRed, -40);
    panel.SetValue(CImageAdjust::kHue, 33);
    panel.Curve().SetPoints({{12, 267}, {140, 100}, {267, 12}});
    panel.SavePreset(registry);
    panel.ResetValues();
    panel.LoadPreset(registry);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kRed), -40);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kHue), 33);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kGamma), 120);
    EXPECT_EQ(panel.Curve().Points().size(), 3u);

    // A damaged preset: values beyond their ranges, a point at x 2^31 - 1, a huge count.
    const WCHAR* key = u"Software\\Orvanta\\Orvanta Vistrel Quelt 27";
    ASSERT_TRUE(registry.WriteInt(key, u"AdjustBrightness", INT_MAX));
    ASSERT_TRUE(registry.WriteInt(key, u"AdjustGamma", -5));
    ASSERT_TRUE(registry.WriteInt(key, u"Points", INT_MAX));
    ASSERT_TRUE(registry.WriteInt(key, u"Point1X", INT_MAX));
    ASSERT_TRUE(registry.WriteInt(key, u"Point1Y", INT_MIN));
    panel.LoadPreset(registry);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kBrightness), 255);
    EXPECT_EQ(panel.GetValue(CImageAdjust::kGamma), 0);
    const auto& points = panel.Curve().Points();
    ASSERT_EQ(points.size(), CImageAdjust::TonalCurve::kMaxPoints);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_GE(points[i].x, 12);
        EXPECT_LE(points[i].x, 267);
        if (i)
        {
            EXPECT_LE(points[i - 1].x, points[i].x);
        }
    }
    EXPECT_EQ(points.back(), (CImageAdjust::TonalCurve::Point{267, 12}));
    EXPECT_LE(panel.Curve().SampleCurve().size(), 2 * CImageAdjust::TonalCurve::kMaxPoints);
}

TEST_F(AdjustPanel, WithoutColourBoxesTheLumaHistogramIsFilled)
{
    panel.Open(nullptr, nullptr);
    for (int box = 0; box < 3; ++box)
        panel.SetHistogramBox(box, false);
    panel.UpdatePreview(true, false);
    const NImage& histogram = panel.HistogramPicture();
    ASSERT_TRUE(histogram.valid);
    EXPECT_EQ(histogram.width, 258);
    EXPECT_EQ(histogram.height, 110);
    int luma = 0;
    for (int y = 0; y < histogram.height; ++y)
        for (int x = 0; x < histogram.width; ++x)
        {
            const BYTE* p = At(histogram, x, y);
            luma += p[0] == 200 && p[1] == 200 && p[2] == 200;
        }
    EXPECT_GT(luma, 100);
}

TEST_F(AdjustPanel, ASelectionLimitsThePreviewAndIsClipped)
{
    const std::vector<BYTE> before = Bytes(shown.image);
    host.selection = RECT{20, 10, 100, 100};
    panel.Open(nullptr, nullptr);
    panel.SetValue(CImageAdjust::kBrightness, 30);
    panel.UpdatePreview(true, true);
    // Row y from the top holds 60 + 4x + (19 - y).
    EXPECT_EQ(At(shown.image, 5, 5)[1], 60 + 5 * 4 + 14);
    EXPECT_EQ(At(shown.image, 25, 15)[1], 60 + 25 * 4 + 4 + 30);
    host.selection = RECT{100, 100, 200, 200};
    panel.UpdatePreview(true, true);
    EXPECT_EQ(Bytes(shown.image), before);
}

TEST_F(AdjustPanel, AnEmptyShownPictureOrAClosedPanelDoesNothing)
{
    panel.UpdatePreview(true, true);
    panel.Apply();
    panel.Cancel();
    EXPECT_FALSE(panel.IsOpen());
    host.file = nullptr;
    panel.Open(nullptr, nullptr);
    panel.SetValue(CImageAdjust::kRed, 10);
    panel.UpdatePreview(true, true);
    panel.Apply();
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_EQ(host.history.GetStepCount(), 0u);
}
TEST_F(AdjustPanel, AtAnotherZoomTheFastPreviewAdjustsOnlyTheScreensCopy)
{
    const std::vector<BYTE> before = Bytes(shown.image);
    host.zoom = 0.5f;
    ASSERT_TRUE(host.display.Create(15, 10, 24, RGB(100, 100, 100)));
    panel.Open(nullptr, nullptr);
    for (int brightness : {30, 50})
    {
        panel.SetValue(CImageAdjust::kBrightness, brightness);
        panel.UpdatePreview(true, true);
        ASSERT_TRUE(host.display.valid);
        EXPECT_EQ(At(host.display, 3, 3)[1], 100 + brightness) << "adjusted from its untouched copy";
        EXPECT_EQ(Bytes(shown.image), before) << "the full picture waits for Apply";
    }
    // Before a zoom change the picture is put back and the copies go; the next paint makes a new one.
    panel.ResetPreview();
    EXPECT_FALSE(host.display.valid);
    ASSERT_TRUE(host.display.Create(20, 12, 24, RGB(100, 100, 100)));
    panel.UpdatePreview(true, true);
    EXPECT_EQ(At(host.display, 3, 3)[1], 150);
    // Apply works on the full picture.
    panel.Apply();
    EXPECT_EQ(At(shown.image, 0, 19)[1], 60 + 50);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

// The panel with its controls on an owner window.
class AdjustPanelControls : public AdjustPanel
{
protected:
    void SetUp() override
    {
        AdjustPanel::SetUp();
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        InitCommonControls();
        owner = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 500, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        panel.Close();
        DestroyWindow(owner);
        uitest::Pump();
        app.reset();
        AdjustPanel::TearDown();
    }
    static LOGFONTW FontOf(HWND window)
    {
        LOGFONTW font{};
        const auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        EXPECT_NE(handle, nullptr);
        if (handle)
            GetObjectW(handle, sizeof(font), &font);
        return font;
    }

    std::unique_ptr<NWinApp> app;
    HWND owner = nullptr;
};

TEST_F(AdjustPanelControls, HelpOpensTheAdjustmentTopic)
{
    panel.Open(owner, nullptr);
    ASSERT_NE(panel.ButtonWindow(CImageAdjust::kHelpButton), nullptr);
    EXPECT_FALSE(panel.OnButton(owner)) << "not a control of the panel";
    EXPECT_TRUE(host.helpTopic.empty());
    EXPECT_TRUE(panel.OnButton(panel.ButtonWindow(CImageAdjust::kHelpButton)));
    EXPECT_EQ(host.helpTopic, u"TOC_17");
    EXPECT_TRUE(panel.IsOpen()) << "help leaves the panel open";
}

TEST_F(AdjustPanelControls, TheButtonsLabelsAndFieldsHaveTheirFontsAndIcons)
{
    panel.Open(owner, nullptr);
    // Apply, Cancel, Help and the labels in the semi-bold status font; the fields in the 8-point menu font.
    for (const CImageAdjust::Button b :
         {CImageAdjust::kApplyButton, CImageAdjust::kCancelButton, CImageAdjust::kHelpButton})
        EXPECT_EQ(FontOf(panel.ButtonWindow(b)).lfWeight, 600) << b;
    for (const CImageAdjust::Value v : {CImageAdjust::kRed, CImageAdjust::kGamma})
    {
        const LOGFONTW label = FontOf(panel.LabelWindow(v));
        EXPECT_EQ(label.lfWeight, 600) << v;
        EXPECT_EQ(label.lfQuality, CLEARTYPE_NATURAL_QUALITY);
        const LOGFONTW field = FontOf(panel.FieldWindow(v));
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(field.lfHeight, -(8 * dpi + 36) / 72) << v;
        EXPECT_EQ(field.lfQuality, CLEARTYPE_NATURAL_QUALITY);
        EXPECT_NE(field.lfWeight, 600);
    }
    // Reset, Save preset and Load preset show icons of the skin and no text.
    std::vector<int> icons;
    for (const CImageAdjust::Button b :
         {CImageAdjust::kResetButton, CImageAdjust::kSavePresetButton, CImageAdjust::kLoadPresetButton})
    {
        auto* button = dynamic_cast<NButton*>(app->LookupWindow(panel.ButtonWindow(b)));
        ASSERT_NE(button, nullptr) << b;
        EXPECT_GE(button->GetIconIndex(), 0) << b;
        icons.push_back(button->GetIconIndex());
        WCHAR text[8] = {};
        EXPECT_EQ(GetWindowTextW(panel.ButtonWindow(b), text, 8), 0) << b;
    }
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    EXPECT_NE(icons[0], icons[2]);
}
} // namespace
