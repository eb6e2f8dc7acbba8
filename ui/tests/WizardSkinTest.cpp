#include "ControlTestSupport.h"

#include "ui/DpiHelpers.h"
#include "ui/NDialogWizard.h"

#include <filesystem>

using namespace uitest;

namespace
{
constexpr int IDD_WIZARD_FRAME = 388;
constexpr int IDD_PAGE_A = 210;
constexpr UINT WM_WIZARD_LOOK = WM_APP + 11;

// A page that lets the wizard close.
class QuietPage : public NDialog
{
public:
    BOOL OnCancel() override { return TRUE; }
};

// A wizard that runs the test's look at its strip once it is open, then cancels.
class LookedAtWizard : public Stepped<NDialogWizard, WM_WIZARD_LOOK>
{
public:
    LookedAtWizard() : Stepped(IDD_WIZARD_FRAME, nullptr)
    {
        step = [this](HWND window)
        {
            if (look)
                look(window);
            PressButton(window, IDCANCEL);
        };
    }
    std::function<void(HWND)> look;
};


class WizardSkinTest : public ControlTest
{
protected:
    void TearDown() override
    {
        SetDpi(96);
        ControlTest::TearDown();
    }
};

// Where the text lies as the strip draws it, from (10, top), with a pixel round it for smoothing.
RECT TextRect(HFONT font, const WCHAR* text, int top)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE size{};
    GetTextExtentPoint32W(screen, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return RECT{10 - 1, top - 1, 10 + size.cx + 1, top + size.cy + 1};
}

BYTE AlphaAt(const NImage& picture, int x, int y) { return picture.Row(picture.height - 1 - y)[x * 4 + 3]; }

// The shipped skin's caption strip at two DPIs: the band reaches every pixel of the strip, and the
// emblem at the right stands on transparent ground clear of the title and the subtitle.
TEST_F(WizardSkinTest, TheDefaultSkinCoversTheWholeStripAndLeavesTheTitleUncovered)
{
    const std::string program = std::filesystem::path(TVQ_DEFAULT_SKIN_DIR).parent_path().parent_path().string() + "/tvq";
    const WCHAR* title = u"Choose the new names";
    const WCHAR* subtitle = u"Numbers and dates make up each name";
    for (int dpi : {96, 144})
    {
        SetDpi(dpi);
        SetModuleFileNameForTesting(ProgramFolder::Wide(program));
        NSkin& skin = *app->GetSkin();
        ASSERT_TRUE(skin.LoadSkin(u"Default"));
        const COLORREF textColour = skin.GetSkinColor(u"WizardCaptionTextColor");
        // The band as the strip draws it: at its own size from the top-left corner.
        NImage band;
        ASSERT_TRUE(skin.LoadSkinJpegImage(band, u"WizardHeaderBack", true));
        QuietPage page;
        LookedAtWizard wizard;
        wizard.SetTitle(u"Rename pictures");
        ASSERT_TRUE(wizard.AddPage(&page, title, subtitle, IDD_PAGE_A));
        bool looked = false;
        wizard.look = [&](HWND dialog) {
            HWND strip = GetDlgItem(dialog, 1338);
            UpdateWindow(dialog);
            UpdateWindow(strip);
            RECT client{};
            GetClientRect(strip, &client);
            // The strip reaches a little past the dialog's right edge: only what lies inside the
            // dialog shows.
            RECT inside{};
            GetClientRect(dialog, &inside);
            MapWindowPoints(dialog, strip, reinterpret_cast<POINT*>(&inside), 2);
            RECT shown{};
            ASSERT_TRUE(IntersectRect(&shown, &client, &inside));
            const ClientShot shot(strip);
            const NDialogWizard::NCaption& caption = wizard.Caption();
            const NImage& picture = caption.headerPicture;
            ASSERT_EQ(picture.bitCount, 32) << dpi;
            // An emblem on transparent ground.
            EXPECT_EQ(AlphaAt(picture, 0, 0), 0) << dpi;
            EXPECT_EQ(AlphaAt(picture, picture.width - 1, picture.height - 1), 0) << dpi;
            const RECT emblem{client.right - picture.width, (client.bottom - picture.height) / 2, client.right,
                              (client.bottom - picture.height) / 2 + picture.height};
            const RECT titleRect = TextRect(caption.titleFont, title, ScaleByDpi(8));
            const RECT subtitleRect = TextRect(caption.subtitleFont, subtitle, ScaleByDpi(30));

            // The band reaches the strip's right and bottom ends: away from the texts every pixel
            // is the band's, around the emblem too.
            EXPECT_GE(band.width, client.right) << dpi;
            EXPECT_GE(band.height, client.bottom) << dpi;
            int unlike = 0, emblemPixels = 0;
            for (int y = shown.top; y < shown.bottom; ++y)
                for (int x = shown.left; x < shown.right; ++x)
                {
                    const POINT p{x, y};
                    if (PtInRect(&titleRect, p) || PtInRect(&subtitleRect, p))
                        continue;
                    const bool inEmblem = PtInRect(&emblem, p);
                    const bool ground = !inEmblem || AlphaAt(picture, x - emblem.left, y - emblem.top) == 0;
                    const bool same = Near(shot.At(x, y), GetPixel(band.dc, x, y), 4);
                    unlike += ground && !same ? 1 : 0;
                    emblemPixels += inEmblem && !same ? 1 : 0;
                }
            EXPECT_EQ(unlike, 0) << dpi;
            EXPECT_GT(emblemPixels, picture.width * picture.height / 3) << dpi;
            // The emblem shows whole: nothing of it lies past the dialog's edge or the strip's bottom.
            int cut = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                {
                    const POINT p{emblem.left + x, emblem.top + y};
                    cut += AlphaAt(picture, x, y) != 0 && !PtInRect(&shown, p) ? 1 : 0;
                }
            EXPECT_EQ(cut, 0) << dpi;
            // The emblem is clear of both texts, which show in the caption colour.
            RECT overlap{};
            EXPECT_FALSE(IntersectRect(&overlap, &emblem, &titleRect)) << dpi;
            EXPECT_FALSE(IntersectRect(&overlap, &emblem, &subtitleRect)) << dpi;
            for (const RECT& r : {titleRect, subtitleRect})
                EXPECT_GT(shot.Count(r, [&](COLORREF c) { return Near(c, textColour, 24); }), 30) << dpi;
            looked = true;
        };
        EXPECT_EQ(wizard.DoModal(), 2) << dpi;
        EXPECT_TRUE(looked) << dpi;
        skin.UnloadSkin();
    }
    SetModuleFileNameForTesting(u"");
}
} // namespace
