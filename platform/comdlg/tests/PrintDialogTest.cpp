#include "DialogTestSupport.h"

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
// A print server of the test's own with one queue, "TestQueue", that prints to nothing.
class PrivateCups
{
public:
    explicit PrivateCups(const std::filesystem::path& root) : root_(root)
    {
        for (const char* d : {"state", "cache", "tmp", "spool", "log"})
            std::filesystem::create_directories(root / d);
        std::filesystem::permissions(root, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
        socket_ = (root / "cups.sock").string();
        std::ofstream(root / "cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                           << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           << "</Location>\n";
        std::ofstream(root / "cups-files.conf")
            << "ServerRoot " << root.string() << "\nStateDir " << (root / "state").string() << "\nCacheDir "
            << (root / "cache").string() << "\nTempDir " << (root / "tmp").string() << "\nRequestRoot "
            << (root / "spool").string() << "\nErrorLog " << (root / "log/error_log").string() << "\nAccessLog "
            << (root / "log/access_log").string() << "\nPageLog " << (root / "log/page_log").string()
            << "\nFileDevice Yes\n";
        std::ofstream(root / "printers.conf") << "<DefaultPrinter TestQueue>\nInfo Test queue\n"
                                              << "DeviceURI file:///dev/null\nState Idle\nAccepting Yes\n"
                                              << "Shared No\n</DefaultPrinter>\n";
    }
    ~PrivateCups()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // Starts the server and returns once it takes connections.
    bool Start()
    {
        if (access("/usr/sbin/cupsd", X_OK) != 0)
            return false;
        int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, root_.c_str(), IN_CREATE);
        std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
        char* argv[] = {const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"), conf.data(),
                        const_cast<char*>("-s"), files.data(), nullptr};
        if (posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr, argv, environ) != 0)
        {
            pid_ = -1;
            close(watch);
            return false;
        }
        // The socket appears when the server binds it; the guard only stops a server that never does.
        while (!std::filesystem::exists(socket_))
        {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                break;
            char buffer[4096];
            if (read(watch, buffer, sizeof(buffer)) <= 0)
                break;
        }
        close(watch);
        for (int attempt = 0; attempt < 100000; ++attempt)
        {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_.c_str());
            bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            close(s);
            if (up)
            {
                Use(socket_);
                return true;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
            {
                pid_ = -1;
                return false;
            }
        }
        return false;
    }
    static void Use(const std::string& server)
    {
        setenv("CUPS_SERVER", server.c_str(), 1);
        cupsSetServer(nullptr); // read again from the environment
    }

private:
    std::filesystem::path root_;
    std::string socket_;
    pid_t pid_ = -1;
};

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
    if (!cups.Start())
        GTEST_SKIP() << "no private print server";

    PRINTDLGW pd{};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = owner;
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgW(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(DeviceOf(pd.hDevNames), u"TestQueue");
    EXPECT_EQ(static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))->wDefault, DN_DEFAULTPRN);
    GlobalUnlock(pd.hDevNames);

    // The dialog itself, its settings kept from the first call: three copies, pages 2 to 3.
    pd.Flags = PD_NOSELECTION | PD_PAGENUMS;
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
    EXPECT_EQ(psd.ptPaperSize.x, 29700);
    EXPECT_EQ(psd.ptPaperSize.y, 21000);
    EXPECT_EQ(psd.rtMargin.left, 2500);
    EXPECT_EQ(ModeOf(psd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(ModeOf(psd.hDevMode).dmCopies, 3); // the print settings are kept

    // A device context is asked for: this layer has none for printers.
    PRINTDLGW dc{};
    dc.lStructSize = sizeof(dc);
    dc.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    EXPECT_FALSE(PrintDlgW(&dc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_CREATEICFAILURE));
    GlobalFree(dc.hDevMode);
    GlobalFree(dc.hDevNames);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);

    // No print server, no printer.
    PrivateCups::Use((root / "none.sock").string());
    PRINTDLGW none{};
    none.lStructSize = sizeof(none);
    Script never({[&](HWND) { ADD_FAILURE() << "a dialog showed"; }});
    EXPECT_FALSE(PrintDlgW(&none));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
    PAGESETUPDLGW noSetup{};
    noSetup.lStructSize = sizeof(noSetup);
    EXPECT_FALSE(PageSetupDlgW(&noSetup));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}
} // namespace
} // namespace cdtest
