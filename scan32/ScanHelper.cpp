// The scanning program's entry, window, command line and jobs.
#include "scan32/ScanHelper.h"

#include "app/AppMessages.h"
#include "app/ScanExchange.h"
#include "base/DisplayHelpers.h"
#include "base/NLogMessage.h"
#include "base/NString.h"
#include "formats/BuiltInFormats.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"
#include "scan32/CTwainHandler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The exchange keeps a scanner's name in at most 255 units.
constexpr size_t kScannerNameLimit = 255;

// The state of one run, which does a single job and then ends. It lives in ScanHelperMain; the
// window procedure reaches it through g_program and passes it to the job the message asks for.
struct ScanProgram
{
    HWND window = nullptr;
    CTwainHandler handler;
    int outputFormat = kScanOutputPng;
    std::u16string outputFolder = kScanNoPath;
    // The scanner's place in the list of GetSources, counted from 0.
    int device = 0;
};

// Set while ScanHelperMain has its program and null otherwise, so the window procedure tests it
// before it starts a job.
ScanProgram* g_program = nullptr;

// True for an optional sign followed by digits and nothing else; a sign alone or an empty text is
// not a number.
bool IsDigitText(const std::u16string& text)
{
    size_t i = text.empty() || (text[0] != u'-' && text[0] != u'+') ? 0 : 1;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// The decimal number at the start of the text, 0 for none, kept within int.
int LeadingNumber(const std::u16string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    // The value is capped after each digit, so a long row of digits cannot overflow. The cap is
    // one above the largest int so that -2147483648 still comes out exactly; the clamp below
    // brings a positive 2147483648 down to 2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - u'0'), 0x80000000LL);
    // Tests just the part that was read: "12x" gives 12, while "x" and "-" leave no digits and
    // give 0.
    if (!IsDigitText(text.substr(0, i)))
        return 0;
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void ReadProgramState(ScanProgram& program)
{
    WCHAR ini[MAX_PATH];
    // Without an exchange file the default values of the program stand and the handler is not
    // given an output.
    if (!ScanExchangePath(ini, MAX_PATH))
        return;
    program.outputFormat = static_cast<int>(GetPrivateProfileIntW(kScanConfigSection, kScanOutputFormatKey, 0, ini));
    WCHAR folder[MAX_PATH] = {};
    GetPrivateProfileStringW(kScanConfigSection, kScanOutputDirectoryKey, kScanNoPath, folder, MAX_PATH, ini);
    program.outputFolder = folder;
    // The handler names and saves the files, so it has to know the format and folder before a scan
    // starts.
    program.handler.SetOutput(program.outputFormat, program.outputFolder);
}

void ListDevices(ScanProgram& program)
{
    if (program.handler.Open(program.window))
    {
        WCHAR ini[MAX_PATH];
        std::vector<TW_IDENTITY> sources;
        // The result is not needed: the list is cleared first, so a failed listing is recorded as
        // a count of 0.
        program.handler.GetSources(sources);
        if (ScanExchangePath(ini, MAX_PATH))
        {
            WritePrivateProfileStringW(kScanDeviceSection, kScanDeviceCountKey,
                                       Utf8ToUtf16(std::to_string(sources.size())).c_str(), ini);
            for (size_t i = 0; i < sources.size(); ++i)
            {
                std::u16string name = Utf8ToUtf16(sources[i].ProductName);
                // Cut to what the exchange keeps, counted in UTF-16 units and not in bytes of the
                // UTF-8 name.
                if (name.size() > kScannerNameLimit)
                    name.resize(kScannerNameLimit);
                WritePrivateProfileStringW(kScanDeviceSection, ScanDeviceKey(static_cast<int>(i)).c_str(),
                                           name.c_str(), ini);
            }
        }
    }
    program.handler.Close();
    // The listing is the whole job, so the program ends whether or not it worked. DefWindowProcW
    // answers WM_CLOSE by destroying the window, and WM_DESTROY then ends the message loop.
    PostMessageW(program.window, WM_CLOSE, 0, 0);
}

void StartScan(ScanProgram& program)
{
    CTwainHandler& handler = program.handler;
    if (!handler.Open(program.window))
        return;
    std::vector<TW_IDENTITY> sources;
    handler.GetSources(sources);
    // The number comes from a command line and the list may have changed since it was shown.
    if (program.device < 0 || static_cast<size_t>(program.device) >= sources.size())
    {
        WriteNLogMessage(u"No scanner %d: %d scanners found", program.device, static_cast<int>(sources.size()));
        PostMessageW(program.window, WM_CLOSE, 0, 0);
        return;
    }
    // The identity is copied into the session, so the local list may end with this function while
    // the scan goes on from the message loop.
    handler.SetSource(&sources[static_cast<size_t>(program.device)]);
    if (handler.IsOpenedByHandler() && handler.IsSourceChosen())
        handler.Acquire();
    // With no source open, no source event will come to end the program, so the window is closed
    // from here.
    if (!handler.IsSourceOpen())
        PostMessageW(program.window, WM_CLOSE, 0, 0);
}

bool CreateProgramWindow(ScanProgram& program, HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ScanHelperWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kScanHelperIcon));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour in place of a brush when 1 is added to its number.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszMenuName = MAKEINTRESOURCEW(kScanHelperMenu);
    wc.lpszClassName = kScanHelperClass;
    // A failed registration is not tested here; it shows in CreateWindowExW, which then returns
    // null.
    RegisterClassExW(&wc);
    program.window = CreateWindowExW(0, kScanHelperClass, kScanHelperTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                     CW_USEDEFAULT, 100, 50, nullptr, nullptr, instance, nullptr);
    return program.window != nullptr;
}

void PostJob(ScanProgram& program)
{
    // A missing command line is read as an empty one, which holds no job and so closes the window
    // again.
    const ScanCommand command = ReadScanCommand(GetCommandLineW() ? GetCommandLineW() : u"");
    program.device = command.device;
    switch (command.job)
    {
    case ScanJob::ListDevices:
        // Jobs are posted and not called, so that they run once the message loop does; a scan
        // needs the loop for its source events.
        PostMessageW(program.window, WM_APP_LISTDEVICES, 0, 0);
        break;
    case ScanJob::Scan:
        PostMessageW(program.window, WM_APP_STARTSCAN, 0, 0);
        break;
    case ScanJob::None:
        PostMessageW(program.window, WM_CLOSE, 0, 0);
        break;
    }
}

int RunMessageLoop(ScanProgram& program, HINSTANCE instance)
{
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kScanHelperAccelerators));
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop for
    // both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        // The session sees each message first. Its events are posted to the program's window,
        // whose procedure does not know them and would let them pass without effect.
        if (program.handler.ProcessEvent(&msg))
            continue;
        if (accelerators && TranslateAcceleratorW(program.window, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The value given to PostQuitMessage, which becomes the program's exit code.
    return static_cast<int>(msg.wParam);
}
} // namespace

ScanCommand ReadScanCommand(const std::u16string& commandLine)
{
    ScanCommand command;
    // The list switch wins when both switches are present, and the device number is then not read.
    if (commandLine.find(kScanListSwitch) != std::u16string::npos)
    {
        command.job = ScanJob::ListDevices;
        return command;
    }
    if (commandLine.find(kScanDeviceSwitch) == std::u16string::npos)
        return command;
    command.job = ScanJob::Scan;
    std::vector<NString> pieces;
    // The number is expected in the last piece after a space: "2" gives device 2, and a piece
    // without a leading number gives 0. A negative number is passed on and refused by StartScan.
    NString(commandLine.c_str()).Split(pieces, u' ');
    if (!pieces.empty() && !pieces.back().IsEmpty())
        command.device = LeadingNumber(static_cast<const WCHAR*>(pieces.back()));
    return command;
}

LRESULT CALLBACK ScanHelperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_COMMAND:
        if (LOWORD(wParam) == kScanHelperAbout)
        {
            ShowNLogMessage(u"%s", u"Orvanta Vistrel 32-bit Scanner Interface for TWAIN");
            return 0;
        }
        if (LOWORD(wParam) == kScanHelperExit)
        {
            // Destroys the window at once; WM_DESTROY below then ends the message loop.
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        // Nothing is drawn, but the pair marks the window as painted; without it Windows would
        // keep sending WM_PAINT.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_APP_LISTDEVICES:
        if (g_program)
            ListDevices(*g_program);
        return 0;
    case WM_APP_STARTSCAN:
        if (g_program)
            StartScan(*g_program);
        return 0;
    }
    // WM_CLOSE has no case above and comes here, where the default handling destroys the window;
    // the jobs rely on that to end the program.
    return DefWindowProcW(window, message, wParam, lParam);
}

int ScanHelperMain()
{
    RegisterBuiltInFormats();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ScanProgram program;
    // Set before the window is created, since the window procedure gets its first messages during
    // creation.
    g_program = &program;
    if (!CreateProgramWindow(program, instance))
    {
        g_program = nullptr;
        return 0;
    }
    // The window is centred on the main program's if that is running, and otherwise stays where
    // Windows put it.
    if (HWND main = FindWindowW(kMainWindowClass, nullptr))
        CenterWindow(program.window, main);
    ShowWindow(program.window, SW_SHOW);
    UpdateWindow(program.window);
    // Must come before the job runs, so that the first page is already saved in the chosen format
    // and folder.
    ReadProgramState(program);
    PostJob(program);
    const int result = RunMessageLoop(program, instance);
    // Closes the source while the program's state still exists. The session then counts as
    // unloaded, so the destructor of NTwain does not call sane_exit.
    program.handler.CloseForExit();
    g_program = nullptr;
    return result;
}
