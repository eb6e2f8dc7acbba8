/*
 * Drives the COM and registry surfaces of the Windows shell layer: application identifier, jump
 * list, taskbar, wallpaper and still-image registration. The fixture opens a COM apartment before
 * each of its tests and closes it afterwards, and Make creates the objects under test. Each test
 * sets values through one interface and reads them back through another, or from the desktop entry
 * or registry. References and returned strings are released by hand, before the apartment closes.
 */
#include "platform/winapi.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>

namespace
{
class StandIns : public ::testing::Test
{
protected:
    // SUCCEEDED also accepts S_FALSE, which COM returns when the thread is already initialized;
    // that call needs its CoUninitialize as well.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
    // The interface asked for follows from T. The caller owns the returned reference and must
    // release it; on failure the expectation is recorded and the result is null, so callers check
    // before use.
    template <class T> T* Make(REFCLSID clsid)
    {
        T* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), S_OK);
        return object;
    }
};

TEST_F(StandIns, TheApplicationIdentifierIsKeptForTheProcess)
{
    EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(nullptr), E_INVALIDARG);
    EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(u""), E_INVALIDARG);
    // The limit is 128 characters, so 129 is the shortest identifier refused for its length.
    EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(std::u16string(129, u'a').c_str()), E_INVALIDARG);
    EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(u"Orvanta Vistrel Quelt 27"), S_OK);
    LPWSTR id = nullptr;
    ASSERT_EQ(GetCurrentProcessExplicitAppUserModelID(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"Orvanta Vistrel Quelt 27");
    // The getter allocates the string, and the caller frees it.
    CoTaskMemFree(id);
}

// A jump list built as the main window builds one: task links with titles, a separator link, the
// user tasks of a collection, committed.
TEST_F(StandIns, AJumpListOfTaskLinksAndASeparatorCommits)
{
    tvqtest::TestFolder dir;
    // The committed list is written below the data folder, so it is redirected before anything is
    // created.
    tvqtest::ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    auto* list = Make<ICustomDestinationList>(CLSID_DestinationList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->AddUserTasks(nullptr), E_UNEXPECTED); // before BeginList
    EXPECT_EQ(list->SetAppID(u"Orvanta Vistrel Quelt 27"), S_OK);
    UINT slots = 0;
    IObjectArray* removed = nullptr;
    ASSERT_EQ(list->BeginList(&slots, IID_PPV_ARGS(&removed)), S_OK);
    // Starts at a value that cannot be right, so the check shows that GetCount wrote its result.
    UINT count = 99;
    EXPECT_EQ(removed->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    removed->Release();

    auto* tasks = Make<IObjectCollection>(CLSID_EnumerableObjectCollection);
    ASSERT_NE(tasks, nullptr);
    auto* link = Make<IShellLinkW>(CLSID_ShellLink);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetPath(u"/opt/tvq/tvq"), S_OK);
    EXPECT_EQ(link->SetArguments(u"-a"), S_OK);
    EXPECT_EQ(link->SetIconLocation(u"/opt/tvq/tvq", 3), S_OK);
    EXPECT_EQ(link->SetDescription(u"Open the browser"), S_OK);
    IPropertyStore* store = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_PPV_ARGS(&store)), S_OK);
    PROPVARIANT title;
    ASSERT_EQ(InitPropVariantFromString(u"Browse", &title), S_OK);
    EXPECT_EQ(store->SetValue(PKEY_Title, title), S_OK);
    // The title is cleared right after it is set, yet it is read back further down, so the store
    // must keep its own copy.
    PropVariantClear(&title);
    EXPECT_EQ(store->Commit(), S_OK);
    store->Release();
    EXPECT_EQ(tasks->AddObject(link), S_OK);
    // The collection holds its own reference, which keeps the link alive until it is fetched again
    // below.
    link->Release();

    auto* separator = Make<IShellLinkW>(CLSID_ShellLink);
    ASSERT_EQ(separator->QueryInterface(IID_PPV_ARGS(&store)), S_OK);
    PROPVARIANT yes;
    InitPropVariantFromBoolean(TRUE, &yes);
    EXPECT_EQ(store->SetValue(PKEY_AppUserModel_IsDestListSeparator, yes), S_OK);
    EXPECT_EQ(store->Commit(), S_OK);
    store->Release();
    EXPECT_EQ(tasks->AddObject(separator), S_OK);
    separator->Release();

    IObjectArray* array = nullptr;
    // The same collection seen through its read-only interface, which is the one AddUserTasks
    // takes.
    ASSERT_EQ(tasks->QueryInterface(IID_PPV_ARGS(&array)), S_OK);
    ASSERT_EQ(array->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    // The collection hands back the links it holds, with what was set on them.
    IShellLinkW* first = nullptr;
    ASSERT_EQ(array->GetAt(0, IID_PPV_ARGS(&first)), S_OK);
    WCHAR text[64];
    int icon = 0;
    EXPECT_EQ(first->GetArguments(text, 64), S_OK);
    EXPECT_EQ(std::u16string(text), u"-a");
    EXPECT_EQ(first->GetIconLocation(text, 64, &icon), S_OK);
    EXPECT_EQ(icon, 3);
    ASSERT_EQ(first->QueryInterface(IID_PPV_ARGS(&store)), S_OK);
    PROPVARIANT read;
    ASSERT_EQ(store->GetValue(PKEY_Title, &read), S_OK);
    ASSERT_EQ(read.vt, VT_LPWSTR);
    EXPECT_EQ(std::u16string(read.pwszVal), u"Browse");
    // A string value owns memory, so it is cleared before the variable is used again.
    PropVariantClear(&read);
    // A property that was never set reads as success with an empty value, not as an error.
    ASSERT_EQ(store->GetValue(PKEY_AppUserModel_IsDestListSeparator, &read), S_OK);
    EXPECT_EQ(read.vt, VT_EMPTY);
    store->Release();
    first->Release();
    // Two items have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(array->GetAt(2, IID_PPV_ARGS(&first)), E_INVALIDARG);

    EXPECT_EQ(list->AddUserTasks(array), S_OK);
    EXPECT_EQ(list->CommitList(), S_OK);
    // The first commit closed the list; another one needs a new BeginList.
    EXPECT_EQ(list->CommitList(), E_UNEXPECTED);
    // Committed, the tasks are the actions of the program's desktop entry; the separator is none.
    std::ifstream entry(dir.Native("data") + "/applications/orvanta-vistrel-quelt-27.desktop");
    // A missing file reads as an empty text, so the first search below fails and prints it. The
    // file name is the identifier in lower case with dashes for spaces.
    const std::string desktop((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(desktop.find("Actions=task-1;\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("[Desktop Action task-1]\nName=Browse\nExec=/opt/tvq/tvq -a\n"), std::string::npos)
        << desktop;
    // The separator was the second item added, so it would show up under this name.
    EXPECT_EQ(desktop.find("task-2"), std::string::npos) << desktop;
    array->Release();
    tasks->Release();
    list->Release();
}

TEST_F(StandIns, TaskbarProgressIsAcceptedAndChangesNothing)
{
    auto* taskbar = Make<ITaskbarList3>(CLSID_TaskbarList);
    ASSERT_NE(taskbar, nullptr);
    EXPECT_EQ(taskbar->HrInit(), S_OK);
    EXPECT_EQ(taskbar->SetProgressState(nullptr, TBPF_NORMAL), S_OK);
    EXPECT_EQ(taskbar->SetProgressValue(nullptr, 5, 10), S_OK);
    EXPECT_EQ(taskbar->SetProgressState(nullptr, TBPF_NOPROGRESS), S_OK);
    // The older base interface has to be reachable from the newer one.
    ITaskbarList* plain = nullptr;
    EXPECT_EQ(taskbar->QueryInterface(IID_PPV_ARGS(&plain)), S_OK);
    plain->Release();
    taskbar->Release();
}

TEST_F(StandIns, TheWallpaperObjectListsTheMonitorsAndKeepsWhatItIsGiven)
{
    auto* wallpaper = Make<IDesktopWallpaper>(CLSID_DesktopWallpaper);
    ASSERT_NE(wallpaper, nullptr);
    UINT count = 0;
    ASSERT_EQ(wallpaper->GetMonitorDevicePathCount(&count), S_OK);
    ASSERT_EQ(static_cast<int>(count), GetSystemMetrics(SM_CMONITORS));
    ASSERT_GE(count, 1u);
    LPWSTR device = nullptr;
    ASSERT_EQ(wallpaper->GetMonitorDevicePathAt(0, &device), S_OK);
    RECT area{};
    ASSERT_EQ(wallpaper->GetMonitorRECT(device, &area), S_OK);
    // A rectangle includes its left and top edges, so this corner lies on the monitor itself. The
    // flag gives null instead of a nearby monitor when it does not.
    HMONITOR primary = MonitorFromPoint(POINT{area.left, area.top}, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    EXPECT_EQ(area.right - area.left, info.rcMonitor.right - info.rcMonitor.left);
    // The test never creates this file: the object records the path without needing the picture.
    EXPECT_EQ(wallpaper->SetWallpaper(device, u"/tmp/TVQWallpaper0.bmp"), S_OK);
    EXPECT_EQ(wallpaper->SetPosition(DWPOS_CENTER), S_OK);
    LPWSTR file = nullptr;
    ASSERT_EQ(wallpaper->GetWallpaper(device, &file), S_OK);
    EXPECT_EQ(std::u16string(file), u"/tmp/TVQWallpaper0.bmp");
    CoTaskMemFree(file);
    DESKTOP_WALLPAPER_POSITION position{};
    EXPECT_EQ(wallpaper->GetPosition(&position), S_OK);
    EXPECT_EQ(position, DWPOS_CENTER);
    CoTaskMemFree(device);
    // Valid indices end at count - 1. The earlier string was freed above, so the variable can be
    // reused.
    EXPECT_EQ(wallpaper->GetMonitorDevicePathAt(count, &device), E_INVALIDARG);
    EXPECT_EQ(wallpaper->SetWallpaper(u"\\\\?\\no-such-monitor", u"/tmp/x.bmp"), E_INVALIDARG);
    EXPECT_EQ(wallpaper->GetMonitorRECT(u"\\\\?\\no-such-monitor", &area), E_INVALIDARG);
    wallpaper->Release();
    // The single wallpaper of older systems is a bitmap file: a missing one is refused.
    tvqtest::TestFolder folder;
    EXPECT_FALSE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0,
                                       const_cast<WCHAR*>(folder.Wide("TVQWallpaper.bmp").c_str()),
                                       SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
}

TEST_F(StandIns, TheStillImageLaunchRegistrationIsKeptInTheRegistry)
{
    tvqtest::TestFolder dir;
    tvqtest::ScopedEnv config("XDG_CONFIG_HOME", dir.Native("config"));
    IStillImageW* sti = nullptr;
    EXPECT_EQ(StiCreateInstanceW(nullptr, STI_VERSION_REAL, &sti, nullptr), E_INVALIDARG);
    ASSERT_EQ(StiCreateInstanceW(GetModuleHandleW(nullptr), 0x1000002, &sti, nullptr), S_OK);
    WCHAR name[] = u"Orvanta Vistrel Quelt";
    WCHAR path[] = u"/opt/tvq/tvq";
    ASSERT_EQ(sti->RegisterLaunchApplication(name, path), S_OK);
    WCHAR stored[64]{};
    // Given in bytes, not characters: 64 two-byte units make 128.
    DWORD size = sizeof(stored);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(stored), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(stored), path);
    EXPECT_EQ(sti->UnregisterLaunchApplication(name), S_OK);
    // The first call removed the entry, so a second one has nothing left to remove.
    EXPECT_NE(sti->UnregisterLaunchApplication(name), S_OK);
    sti->Release();
}

// Nothing can be observed here: the calls only have to return, even for a path that does not
// exist.
TEST(ChangeNotices, AreDropped)
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, u"/no/such/file", nullptr);
}
} // namespace
