#include "ui/NWinApp.h"

#include "base/NLogMessage.h"
#include "ui/NMessageBox.h"
#include "ui/NWinException.h"
#include "ui/NWindow.h"

#include <atomic>
#include <cstdarg>

namespace
{
std::atomic<NWinApp*> g_app{nullptr};
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
} // namespace

NWinApp* NGetWinApp() { return g_app.load(); }

void ReportNWinException(const NWinException& exception)
{
    OutputDebugStringW(exception.text.IsEmpty() ? u"" : static_cast<const WCHAR*>(exception.text));
    WriteNLogMessage(u"Exception: Err-Code: %d, Text: %s", static_cast<int>(exception.code),
                     exception.text.IsEmpty() ? u"" : static_cast<const WCHAR*>(exception.text));
}

void ReportNWinError(const WCHAR* format, ...)
{
    WCHAR text[1024];
    va_list args;
    va_start(args, format);
    u16vsnprintf(text, 1024, format, args);
    va_end(args);
    try
    {
        throw NWinException(text);
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
}

NWinApp::NWinApp(HINSTANCE instanceHandle, int acceleratorId, const NString& key) : instance(instanceHandle)
{
    InitializeCriticalSection(&lock);
    try
    {
        if (g_app.load())
            throw NWinException(u"Error!  An instance of NWinApp (or a class derived from NWinApp) is already running");
        g_tlsIndex = TlsAlloc();
        if (g_tlsIndex == TLS_OUT_OF_INDEXES)
            throw NWinException(u"NWinApp::NWinApp  Failed to allocate TLS Index");
        g_app.store(this);
        active = 1;
        SetNMessageBoxPresenter(&PresentInfoBox);
        SetNGetApp(this);
        registryKey = key;
        accelerators = LoadAcceleratorsW(GetInstanceHandle(), MAKEINTRESOURCEW(acceleratorId & 0xFFFF));
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
    }
}

NWinApp::~NWinApp()
{
    if (active)
    {
        // Destroying a window can run handlers that still use the map and the thread records,
        // so the windows go first.
        for (;;)
        {
            HWND window = nullptr;
            EnterCriticalSection(&lock);
            for (auto it = windowMap.begin(); it != windowMap.end();)
            {
                if (IsWindow(it->first))
                {
                    window = it->first;
                    break;
                }
                it = windowMap.erase(it);
            }
            LeaveCriticalSection(&lock);
            if (!window)
                break;
            DestroyWindow(window);
            EnterCriticalSection(&lock);
            windowMap.erase(window);
            LeaveCriticalSection(&lock);
        }
        EnterCriticalSection(&lock);
        windowMap.clear();
        LeaveCriticalSection(&lock);
        TlsSetValue(g_tlsIndex, nullptr);
        TlsFree(g_tlsIndex);
        g_tlsIndex = TLS_OUT_OF_INDEXES;
        g_app.store(nullptr);
        SetNMessageBoxPresenter(nullptr);
        SetNGetApp(nullptr);
        for (NWinThreadData* record : threadRecords)
            delete record;
        threadRecords.clear();
        if (accelerators)
            DestroyAcceleratorTable(accelerators);
    }
    DeleteCriticalSection(&lock);
}

NWindow* NWinApp::GetMainWindow() { return mainWindow; }
void NWinApp::SetMainWindow(NWindow* window) { mainWindow = window; }
HINSTANCE NWinApp::GetInstanceHandle() { return instance; }
NSkin* NWinApp::GetSkin() { return &skin; }
NLanguage& NWinApp::GetLanguage() { return language; }
NString NWinApp::GetRegistryKey() { return registryKey; }
HACCEL NWinApp::GetAccelerators() { return accelerators; }
NWinApp::WindowMap& NWinApp::GetWindowMap() { return windowMap; }
DWORD NWinApp::GetTlsIndex() { return g_tlsIndex; }

NString NWinApp::GetProgramFolder() const
{
    WCHAR path[261] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 260);
    if (length == 0)
        return NString(u"");
    int last = -1;
    for (int i = 0; path[i]; ++i)
        if (path[i] == u'\\' || path[i] == u'/')
            last = i;
    if (last < 0)
        return NString(u"");
    path[last] = 0;
    return NString(path);
}

BYTE AcceleratorsEnabled = 1;

int NWinApp::Run()
{
    MSG msg;
    for (;;)
    {
        const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
        if (result == -1)
            return -1;
        if (result == 0)
            return static_cast<int>(static_cast<WORD>(msg.wParam & 0xFFFF));
        NWindow* main = GetMainWindow();
        if (main && accelerators && AcceleratorsEnabled && TranslateAcceleratorW(main->GetHwnd(), accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

NWinThreadData* NWinApp::GetThreadData()
{
    auto* record = static_cast<NWinThreadData*>(TlsGetValue(g_tlsIndex));
    if (!record)
    {
        record = new NWinThreadData();
        TlsSetValue(g_tlsIndex, record);
        threadRecords.push_back(record);
    }
    return record;
}

NWindow* NWinApp::LookupWindow(HWND window)
{
    if (!IsWindow(window))
        return nullptr;
    EnterCriticalSection(&lock);
    auto it = windowMap.find(window);
    NWindow* object = it == windowMap.end() ? nullptr : it->second;
    LeaveCriticalSection(&lock);
    return object;
}
