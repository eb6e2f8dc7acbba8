/*
 * Takes the print and page set-up dialogs through one sequence against a private CUPS server with
 * a single queue. The DEVMODE and DEVNAMES handles from the first call are passed on to the later
 * dialogs, so those stages depend on the settings left before them. A fresh request then checks
 * the printer device context. Last, the server is switched to a socket path without a server,
 * where both dialogs must fail without showing.
 */
#include "DialogTestSupport.h"
#include "platform/spool/tests/PrivateCups.h"

#include <cups/cups.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cdtest
{
namespace
{
using tvqtest::PrivateCups;

// wDeviceOffset counts characters, not bytes, from the start of the DEVNAMES block, hence the
// WCHAR pointer. The name is copied out before the unlock.
std::u16string DeviceOf(HGLOBAL names)
{
    auto* p = static_cast<const WCHAR*>(GlobalLock(names));
    std::u16string device = p + reinterpret_cast<const DEVNAMES*>(p)->wDeviceOffset;
    GlobalUnlock(names);
    return device;
}

DEVMODEW ModeOf(HGLOBAL mode)
{
    DEVMODEW m = *static_cast<const DEVMODEW*>(GlobalLock(mode));
    GlobalUnlock(mode);
    return m;
}

TEST_F(DialogTest, ThePrintDialogsChooseATestQueueOrFailWithoutPrinters)
{
    PrivateCups cups(root / "cups");
    cups.AddQueue({"TestQueue", {}, true, true});
    if (!cups.Start())
        GTEST_SKIP() << "no private print server";

    PRINTDLGW pd{};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = owner;
    // PD_RETURNDEFAULT fills the two handles without showing a dialog, so no script is needed yet;
    // it requires them to be null on entry.
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(DeviceOf(pd.hDevNames), u"TestQueue");
    EXPECT_EQ(static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))->wDefault, DN_DEFAULTPRN);
    GlobalUnlock(pd.hDevNames);

    // The dialog itself, its settings kept from the first call: three copies, pages 2 to 3.
    pd.Flags = PD_NOSELECTION | PD_PAGENUMS;
    // The starting range has to lie within the minimum and maximum page; the step below narrows 1
    // to 5 down to 2 to 3.
    pd.nMinPage = 1, pd.nMaxPage = 5, pd.nFromPage = 1, pd.nToPage = 5;
    std::u16string printer;
    Script script({[&](HWND dialog)
                   {
                       printer = TextOf(GetDlgItem(dialog, 0x0470));
                       SetDlgItemTextW(dialog, 0x0482, u"3");
                       SetDlgItemTextW(dialog, 0x0480, u"2");
                       SetDlgItemTextW(dialog, 0x0481, u"3");
                       Press(VK_RETURN);
                   }});
    ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(printer, u"TestQueue");
    EXPECT_EQ(pd.nCopies, 3);
    EXPECT_EQ(ModeOf(pd.hDevMode).dmCopies, 3);
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 3);

    // Landscape paper from the page set-up, in hundredths of millimetres.
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof(psd);
    psd.hwndOwner = owner;
    psd.hDevMode = pd.hDevMode;
    psd.hDevNames = pd.hDevNames;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
    Script setup({[&](HWND dialog)
                  {
                      HWND landscape = GetDlgItem(dialog, 0x0421 + 16);
                      RECT r{};
                      GetClientRect(landscape, &r);
                      ClickAt(landscape, {5, r.bottom / 2});
                  },
                  [&](HWND) { Press(VK_RETURN); }});
    ASSERT_TRUE(PageSetupDlgW(&psd)) << CommDlgExtendedError();
    // A4 turned on its side: 297 mm by 210 mm, so the width is the larger number.
    EXPECT_EQ(psd.ptPaperSize.x, 29700);
    EXPECT_EQ(psd.ptPaperSize.y, 21000);
    EXPECT_EQ(psd.rtMargin.left, 2500);
    EXPECT_EQ(ModeOf(psd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(ModeOf(psd.hDevMode).dmCopies, 3); // the print settings are kept

    // A device context is asked for: the chosen printer's, on its paper.
    PRINTDLGW dc{};
    dc.lStructSize = sizeof(dc);
    dc.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlgW(&dc)) << CommDlgExtendedError();
    ASSERT_NE(dc.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc.hDC, TECHNOLOGY), DT_RASPRINTER);
    // The new structure had null handles and got the printer's defaults, so the landscape choice
    // above does not carry over: 210 mm / 25.4 * 300 is 2480 dots across.
    EXPECT_EQ(GetDeviceCaps(dc.hDC, HORZRES), 2480); // A4 at 300 dpi
    EXPECT_EQ(GetDeviceCaps(dc.hDC, VERTRES), 3508);
    EXPECT_TRUE(DeleteDC(dc.hDC));
    GlobalFree(dc.hDevMode);
    GlobalFree(dc.hDevNames);
    // pd's handles were passed on to psd, so they are freed once, through psd, which holds the
    // current ones after the dialog.
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);

    // No print server, no printer.
    PrivateCups::Use((root / "none.sock").string());
    PRINTDLGW none{};
    none.lStructSize = sizeof(none);
    // Both calls below have to fail before a window appears; this step reports it if one does.
    Script never({[&](HWND) { ADD_FAILURE() << "a dialog showed"; }});
    EXPECT_FALSE(PrintDlgW(&none));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
    PAGESETUPDLGW noSetup{};
    noSetup.lStructSize = sizeof(noSetup);
    EXPECT_FALSE(PageSetupDlgW(&noSetup));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
    // Resets both the environment and the CUPS library, so that later tests do not inherit the
    // unreachable server.
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}
} // namespace
} // namespace cdtest
