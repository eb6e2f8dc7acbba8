/*
 * Runs NPrinter against a CUPS server private to each test, checking which printer a context is
 * opened for, what pictures leave on its page and which printer edited settings apply to. The
 * fixture makes a temporary directory, the server object and an owner window; a test adds its
 * queues before calling Start, and skips if that fails. Because the printer's sheet runs while
 * EditDeviceSettings is still executing, a test stores a callback in SheetStep first, and the
 * owner's window procedure calls it when the sheet goes idle.
 */
#include "base/NPrinter.h"

#include "image/NImage.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tvqtest::PrivateCups;

// What the test does each time the printer's sheet waits for input.
std::function<void(HWND)>& SheetStep()
{
    static std::function<void(HWND)> step;
    return step;
}

LRESULT CALLBACK PrinterOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A modal dialog sends its owner WM_ENTERIDLE when its message queue is empty, with the
    // dialog's handle in lParam.
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && SheetStep())
    {
        // The step is taken out and cleared before it runs, so another idle message cannot run it
        // twice. The explicit null is needed because a moved-from std::function has an unspecified
        // value.
        auto step = std::move(SheetStep());
        SheetStep() = nullptr;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The using-declarations make inherited members public so that tests can inspect the kept
// settings.
class TestPrinter : public NPrinter
{
public:
    using NPrinter::m_deviceName;
    using NPrinter::m_deviceSettings;
    using NPrinter::m_settingsValid;
};

class NPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/tvq-nprinter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        cups = std::make_unique<PrivateCups>(root / "cups");
        // A window class can be registered only once per process, so the static keeps the first
        // result for later tests.
        static bool registered = tvqtest::RegisterTestClass(u"TvqPrinterOwner", PrinterOwnerProc);
        ASSERT_TRUE(registered);
        owner = tvqtest::MakeTopWindow(u"TvqPrinterOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 400);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        // The server object goes before the directory that holds its files.
        cups.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::unique_ptr<PrivateCups> cups;
    HWND owner = nullptr;
};

TEST_F(NPrinterTest, WithoutAnyPrinterThereIsNoContext)
{
    PrivateCups::Use((root / "none.sock").string());
    NPrinter printer;
    EXPECT_FALSE(printer.CreatePrinterDC(nullptr, false, u"Nowhere"));
    EXPECT_EQ(printer.GetPrinterDC(), nullptr);
    EXPECT_FALSE(printer.CreatePrinterDC(nullptr, true, nullptr));
    EXPECT_EQ(printer.CreateDefaultPrinterDC(), nullptr);
    EXPECT_TRUE(printer.ReleaseDC());
}

TEST_F(NPrinterTest, ANamedPrinterOrTheDefaultGivesAContextThatPicturesAreDrawnOn)
{
    // The two queues differ in resolution, so LOGPIXELSX tells which one was opened: 100 for
    // Office, 300 for Photo.
    cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
    cups->AddQueue({"Photo", {}, true, false});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    NPrinter printer;
    ASSERT_TRUE(printer.CreatePrinterDC(nullptr, false, u"Photo"));
    EXPECT_EQ(GetDeviceCaps(printer.GetPrinterDC(), LOGPIXELSX), 300);
    // A name that is no printer falls back to the default one.
    ASSERT_TRUE(printer.CreatePrinterDC(nullptr, false, u"Phot"));
    HDC dc = printer.GetPrinterDC();
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);

    NImage empty;
    EXPECT_FALSE(printer.DrawImage(empty, 0, 0, 10, 10));

    // A 1-bit picture through its two palette entries, stretched four times.
    BYTE palette[768] = {255, 0, 0, 0, 0, 255}; // red, blue (RGB triples of a whole table)
    NImage bits(2, 1, 1, RGB(0, 0, 0), palette);
    ASSERT_TRUE(bits.valid);
    bits.Row(0)[0] = 0x40; // pixel 0 index 0, pixel 1 index 1
    // Each source pixel becomes a 4 by 4 block: red covers x 10 to 13, blue 14 to 17, and the page
    // shows again from 18.
    EXPECT_TRUE(printer.DrawImage(bits, 10, 10, 8, 4));
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 16, 12), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 20, 12), RGB(255, 255, 255)); // outside: the white page

    // A 32-bit picture blends with its alpha: opaque green, and a clear half that leaves the page.
    NImage alpha(2, 1, 32, RGB(0, 0, 0));
    ASSERT_TRUE(alpha.valid);
    BYTE* row = alpha.Row(0);
    // Bytes run blue, green, red, alpha. The second pixel is black with alpha 0, so a plain copy
    // would show black at x 42 and 43.
    const BYTE px[8] = {0, 255, 0, 255, 0, 0, 0, 0};
    std::memcpy(row, px, 8);
    EXPECT_TRUE(printer.DrawImage(alpha, 40, 40, 4, 2));
    EXPECT_EQ(GetPixel(dc, 40, 40), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 43, 41), RGB(255, 255, 255));
    EXPECT_TRUE(printer.ReleaseDC());
    EXPECT_EQ(printer.GetPrinterDC(), nullptr);
}

TEST_F(NPrinterTest, SettingsFromThePrintersSheetBelongToThatPrinterAlone)
{
    cups->AddQueue({"Office", {}, true, true});
    cups->AddQueue({"Photo", {}, true, false});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    TestPrinter printer;
    EXPECT_FALSE(printer.EditDeviceSettings(owner, u"Nowhere"));
    // Office in landscape from its sheet.
    SheetStep() = [](HWND sheet)
    {
        CheckRadioButton(sheet, 101, 102, 102);
        tvqtest::SendKey(VK_RETURN);
    };
    ASSERT_TRUE(printer.EditDeviceSettings(owner, u"Office"));
    EXPECT_TRUE(printer.m_settingsValid);
    EXPECT_EQ(printer.m_deviceName.Compare(u"Office"), 0);
    ASSERT_TRUE(printer.CreatePrinterDC(owner, false, u"Office"));
    EXPECT_GT(GetDeviceCaps(printer.GetPrinterDC(), HORZRES), GetDeviceCaps(printer.GetPrinterDC(), VERTRES));

    // Photo's sheet, cancelled, still starts from Photo's own settings: Office's are gone.
    SheetStep() = [](HWND) { tvqtest::SendKey(VK_ESCAPE); };
    // The call succeeds even though the sheet is cancelled, and the kept name and settings change
    // to Photo's.
    ASSERT_TRUE(printer.EditDeviceSettings(owner, u"Photo"));
    EXPECT_EQ(printer.m_deviceName.Compare(u"Photo"), 0);
    auto* kept = static_cast<const DEVMODEW*>(GlobalLock(printer.m_deviceSettings));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::u16string(kept->dmDeviceName), u"Photo");
    EXPECT_EQ(kept->dmOrientation, DMORIENT_PORTRAIT);
    GlobalUnlock(printer.m_deviceSettings);
    // Office opens in portrait again, as its landscape choice was dropped when Photo's settings
    // took its place.
    ASSERT_TRUE(printer.CreatePrinterDC(owner, false, u"Office"));
    EXPECT_LT(GetDeviceCaps(printer.GetPrinterDC(), HORZRES), GetDeviceCaps(printer.GetPrinterDC(), VERTRES));
}
} // namespace
