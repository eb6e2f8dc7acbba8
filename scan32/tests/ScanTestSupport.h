#pragma once
// A scanner of the test's own: SANE's "test" backend configured through a private SANE_CONFIG_DIR,
// a private home holding the exchange file, a window standing in for the main program's (class
// "TVQ27Class") that counts the scanning program's announcements, and tvqscan32 run beside a log of
// the test's own, its message boxes answered with OK.
#include "app/AppMessages.h"
#include "app/ScanExchange.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace scantest
{
inline bool HaveTestBackend()
{
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/sane", "/usr/local/lib/sane"})
        if (std::filesystem::exists(std::string(folder) + "/libsane-test.so.1"))
            return true;
    return false;
}
#define SKIP_WITHOUT_TEST_BACKEND()                                                                                    \
    if (!scantest::HaveTestBackend())                                                                                  \
    GTEST_SKIP() << "SANE's test backend is not installed (Debian package libsane1)"

// What the test backend's devices do; values with blanks are quoted as its configuration needs.
struct TestScanner
{
    int devices = 1;
    std::string mode = "Gray";
    int depth = 8;
    std::string source = "Flatbed";
    std::string picture = "Color pattern";
    int resolution = 50;
    int widthMm = 20;
    int heightMm = 20;
    std::string readStatus = "Default";
    bool handScanner = false; // the height is not known before the data ends
};

// The runtime folder of the window directory: one for the test process, made before its first
// window, inherited by the scanning programs it starts.
inline const std::string& RuntimeFolder()
{
    static const std::string folder = []
    {
        if (const char* inherited = std::getenv("TVQ_SCAN_TEST_RUNTIME"); inherited && *inherited == '/')
            return std::string(inherited);
        std::string made = (std::filesystem::temp_directory_path() / "tvq-scan-test-XXXXXX").string();
        if (!::mkdtemp(made.data()))
            return std::string();
        ::setenv("TVQ_SCAN_TEST_RUNTIME", made.c_str(), 1);
        static std::string toRemove = made;
        static const pid_t owner = ::getpid();
        std::atexit(
            []
            {
                if (::getpid() == owner)
                {
                    std::error_code ignored;
                    std::filesystem::remove_all(toRemove, ignored);
                }
            });
        return made;
    }();
    return folder;
}

class ScanHome
{
public:
    // A home of the test's own, with the scanner.
    explicit ScanHome(const TestScanner& scanner = {}) : owned(std::in_place), root(owned->Path())
    {
        const std::string home = Native("home");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(Native("sane"));
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"SANE_CONFIG_DIR", Native("sane")},
                 {"HOME", home},
                 {"XDG_CONFIG_HOME", home + "/.config"},
                 {"XDG_DATA_HOME", home + "/.local/share"},
                 {"XDG_CACHE_HOME", home + "/.cache"},
                 {"XDG_RUNTIME_DIR", RuntimeFolder()}})
            settings.push_back(std::make_unique<tvqtest::ScopedEnv>(name, value));
        SetScanner(scanner);
    }
    // Only the scanner, in a folder of a home that is someone else's (the whole-program fixture's).
    ScanHome(const TestScanner& scanner, const std::filesystem::path& within) : root(within / "scanner")
    {
        std::filesystem::create_directories(Native("sane"));
        settings.push_back(std::make_unique<tvqtest::ScopedEnv>("SANE_CONFIG_DIR", Native("sane")));
        SetScanner(scanner);
    }

    void SetScanner(const TestScanner& scanner)
    {
        // The test backend cannot be asked for no device at all: no scanner is no backend.
        std::ofstream(Native("sane/dll.conf")) << (scanner.devices > 0 ? "test\n" : "");
        std::ofstream conf(Native("sane/test.conf"));
        conf << "number_of_devices " << std::max(scanner.devices, 1) << "\nmode " << scanner.mode << "\ndepth " << scanner.depth
             << "\nhand-scanner " << (scanner.handScanner ? "true" : "false") << "\nthree-pass false\nthree-pass-order RGB\nresolution_min 1.0\n"
                "resolution_max 1200.0\nresolution_quant 1.0\nresolution "
             << scanner.resolution << ".0\nscan-source \"" << scanner.source << "\"\ntest-picture \""
             << scanner.picture << "\"\ninvert-endianess false\nread-limit false\nread-limit-size 1\n"
                "read-delay false\nread-delay-duration 1000\nread-status-code \""
             << scanner.readStatus << "\"\nfuzzy-parameters false\nppl-loss 0\nnon-blocking false\n"
                "select-fd false\nenable-test-options false\ngeometry_min 0.0\ngeometry_max 200.0\n"
                "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x "
             << scanner.widthMm << ".0\nbr_y " << scanner.heightMm << ".0\n";
    }

    std::string Native(const std::string& name) const { return (root / name).string(); }
    std::string Ini() const { return Native("home") + "/.config/Orvanta/Orvanta Vistrel Quelt 27/TVQScan32.ini"; }
    std::string SaneFolder() const { return Native("sane"); }

    // What the main program writes before it starts a scan.
    void WriteOutput(int format, const std::string& outputFolder) const
    {
        std::filesystem::create_directories(std::filesystem::path(Ini()).parent_path());
        const std::u16string ini = Utf8ToUtf16(Ini());
        WritePrivateProfileStringW(kScanConfigSection, kScanOutputFormatKey,
                                   Utf8ToUtf16(std::to_string(format)).c_str(), ini.c_str());
        WritePrivateProfileStringW(kScanConfigSection, kScanOutputDirectoryKey, Utf8ToUtf16(outputFolder).c_str(),
                                   ini.c_str());
    }

    std::string IniValue(const WCHAR* section, const WCHAR* key, const WCHAR* fallback = u"(none)") const
    {
        WCHAR value[1024] = {};
        GetPrivateProfileStringW(section, key, fallback, value, 1024, Utf8ToUtf16(Ini()).c_str());
        return Utf16ToUtf8(value);
    }

private:
    std::optional<tvqtest::TestFolder> owned;
    std::filesystem::path root;
    std::vector<std::unique_ptr<tvqtest::ScopedEnv>> settings;
};

// The main program's window as the scanning program finds it: each WM_APP_SCANDONE is counted with
// the "ScannedFile" the exchange names at that moment.
class MainWindowStandIn
{
public:
    explicit MainWindowStandIn(const ScanHome& home) : ini(Utf8ToUtf16(home.Ini()))
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kMainWindowClass;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kMainWindowClass, u"Stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MainWindowStandIn()
    {
        if (window)
            DestroyWindow(window);
    }
    MainWindowStandIn(const MainWindowStandIn&) = delete;
    MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

    HWND Window() const { return window; }
    // Delivers what was posted to this thread.
    void Pump() const
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    std::vector<std::string> announced;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP_SCANDONE)
            if (auto* self = reinterpret_cast<MainWindowStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            {
                WCHAR value[1024] = {};
                GetPrivateProfileStringW(kScanConfigSection, kScannedFileKey, kScanNoPath, value, 1024,
                                         self->ini.c_str());
                self->announced.push_back(Utf16ToUtf8(value));
                return 0;
            }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::u16string ini;
    HWND window = nullptr;
};

struct ScanRun
{
    DWORD exitCode = 0;
    int boxesAnswered = 0;
    bool windowSeen = false; // the program's window "tvqscan32" of class "TVQScan32Class", while a box showed
    std::vector<std::string> log; // the lines of the program's _NLogMsg.txt, without their times
};

// tvqscan32 linked into the test's folder, so that the log beside it is the test's.
inline std::string LinkScanProgramInto(const std::string& folder)
{
    const std::string link = folder + "/tvqscan32";
    if (!std::filesystem::exists(link))
    {
        std::filesystem::create_directories(folder);
        std::error_code error;
        std::filesystem::create_hard_link(TVQ_SCAN_PROGRAM, link, error);
        if (error)
            std::filesystem::copy_file(TVQ_SCAN_PROGRAM, link);
    }
    return link;
}

inline std::string LinkScanProgram(const ScanHome& home) { return LinkScanProgramInto(home.Native("program")); }

inline std::vector<std::string> ReadLog(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "YYYY/MM/DD hh:mm:ss: " comes first.
        lines.push_back(line.size() > 21 ? line.substr(21) : line);
    }
    return lines;
}

// Runs the program to its end, serving this thread's queue meanwhile (the announcements come as
// messages) and answering each message box the program shows.
inline ScanRun RunScanProgram(const ScanHome& home, const std::vector<std::string>& args)
{
    ScanRun run;
    const std::string program = LinkScanProgram(home);
    std::filesystem::remove(home.Native("program/_NLogMsg.txt"));
    HANDLE process = tvq::kernel::StartProcess({program, args, ""});
    EXPECT_NE(process, nullptr);
    if (!process)
        return run;
    for (int slices = 0; slices < 600; ++slices)
    {
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (woke == WAIT_OBJECT_0)
            break;
        // A report waits for its box to be closed.
        if (HWND box = FindWindowW(nullptr, u"Tolib"))
        {
            run.windowSeen = run.windowSeen || FindWindowW(u"TVQScan32Class", u"tvqscan32") != nullptr;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            ++run.boxesAnswered;
        }
    }
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "tvqscan32 did not end";
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        TerminateProcess(process, 99);
    GetExitCodeProcess(process, &run.exitCode);
    CloseHandle(process);
    // Announcements posted just before the end are in the queue by now.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    run.log = ReadLog(home.Native("program/_NLogMsg.txt"));
    return run;
}

// A picture as netpbm holds it: grey (P5, P4 made grey 0 or 255) or RGB (P6), 8 bits a sample
// (16-bit samples reduced to their high byte).
struct Pnm
{
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> samples; // top row first
};

inline Pnm ParsePnm(const std::string& bytes)
{
    Pnm pnm;
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 1;
    // Numbers of the header, past "#" comments (scanimage writes one).
    const auto number = [&in]
    {
        in >> std::ws;
        while (in.peek() == '#')
        {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int value = 0;
        in >> value;
        return value;
    };
    in >> magic;
    pnm.width = number();
    pnm.height = number();
    if (magic != "P4")
        maxValue = number();
    in.get();
    const std::string rest((std::istreambuf_iterator<char>(in)), {});
    const size_t pixels = static_cast<size_t>(pnm.width) * static_cast<size_t>(pnm.height);
    if (magic == "P4")
    {
        pnm.channels = 1;
        const size_t rowBytes = (static_cast<size_t>(pnm.width) + 7) / 8;
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x)
            {
                const unsigned char byte = static_cast<unsigned char>(rest.at(y * rowBytes + x / 8));
                pnm.samples.push_back((byte >> (7 - x % 8)) & 1 ? 0 : 255);
            }
        return pnm;
    }
    pnm.channels = magic == "P6" ? 3 : 1;
    const size_t width = maxValue > 255 ? 2 : 1;
    for (size_t i = 0; i < pixels * pnm.channels; ++i)
        pnm.samples.push_back(static_cast<unsigned char>(rest.at(i * width)));
    return pnm;
}

// The reference: scanimage of the same backend with the same configuration.
inline Pnm ScanimagePage(const ScanHome& home, const std::string& device = "test:0")
{
    const std::string out = home.Native("reference.pnm");
    const std::string command = "SANE_CONFIG_DIR='" + home.SaneFolder() + "' scanimage -d " + device +
                                " --format=pnm -o '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    return ParsePnm(std::string((std::istreambuf_iterator<char>(in)), {}));
}

inline std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// The page count pdfinfo reads, -1 when it reads none.
inline int PdfPages(const std::string& path)
{
    const std::string info = CommandOutput("pdfinfo '" + path + "' 2>&1");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The names in the folder, sorted; the hidden temporaries of a save under way are left out.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind('.', 0) != 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace scantest
