#include "platform/shell/ShellStandIns.h"

#include "platform/kernel/Module.h"
#include "platform/shell/DesktopEntry.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/WStr.h"
#include "platform/user/SystemInfo.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{
using tvq::ole::ComObject;

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

HRESULT CopyOut(const std::u16string& text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// A text into a caller's buffer: cut to fit as the shell does.
HRESULT CopyInto(const std::u16string& text, LPWSTR buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return E_INVALIDARG;
    u16ncpy(buffer, static_cast<size_t>(capacity), text.c_str());
    return S_OK;
}

std::optional<std::u16string>& AppId()
{
    static std::optional<std::u16string> id;
    return id;
}

class ShellLink final : public ComObject<IShellLinkW, IPropertyStore>
{
public:
    ShellLink() : store_(tvq::shell::CreateMemoryPropertyStore()) {}

    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int capacity, _WIN32_FIND_DATAW*, DWORD) override
    {
        const HRESULT hr = CopyInto(path_, file, capacity);
        return FAILED(hr) ? hr : path_.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(void** list) override
    {
        if (list)
            *list = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetIDList(const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR text, int capacity) override
    {
        return CopyInto(description_, text, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override { return Set(description_, text); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR folder, int capacity) override
    {
        return CopyInto(folder_, folder, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR folder) override { return Set(folder_, folder); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR text, int capacity) override
    {
        return CopyInto(arguments_, text, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) override { return Set(arguments_, text); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override
    {
        if (!key)
            return E_POINTER;
        *key = hotkey_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override
    {
        hotkey_ = key;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override
    {
        if (!show)
            return E_POINTER;
        *show = show_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override
    {
        show_ = show;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR file, int capacity, int* index) override
    {
        if (!index)
            return E_POINTER;
        *index = iconIndex_;
        return CopyInto(iconFile_, file, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR file, int index) override
    {
        iconIndex_ = index;
        return Set(iconFile_, file);
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override { return Set(path_, file); }

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override { return store_->GetCount(count); }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override { return store_->GetAt(index, key); }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        return store_->GetValue(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        return store_->SetValue(key, value);
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return store_->Commit(); }

private:
    ~ShellLink() override { store_->Release(); }
    static HRESULT Set(std::u16string& field, LPCWSTR text)
    {
        if (!text)
            return E_INVALIDARG;
        field = text;
        return S_OK;
    }

    IPropertyStore* store_;
    std::u16string path_, description_, folder_, arguments_, iconFile_;
    int iconIndex_ = 0;
    int show_ = 1;
    WORD hotkey_ = 0;
};

class ObjectCollection final : public ComObject<IObjectCollection>
{
public:
    void* Inherited(REFIID riid) override
    {
        return riid == IID_IObjectArray ? static_cast<IObjectArray*>(this) : nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<UINT>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(UINT index, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (index >= items_.size())
            return E_INVALIDARG;
        return items_[index]->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE AddObject(IUnknown* object) override
    {
        if (!object)
            return E_INVALIDARG;
        object->AddRef();
        items_.push_back(object);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddFromArray(IObjectArray* source) override
    {
        if (!source)
            return E_INVALIDARG;
        UINT count = 0;
        HRESULT hr = source->GetCount(&count);
        for (UINT i = 0; SUCCEEDED(hr) && i < count; ++i)
        {
            IUnknown* item = nullptr;
            hr = source->GetAt(i, IID_IUnknown, reinterpret_cast<void**>(&item));
            if (SUCCEEDED(hr))
                items_.push_back(item);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE RemoveObjectAt(UINT index) override
    {
        if (index >= items_.size())
            return E_INVALIDARG;
        items_[index]->Release();
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override
    {
        for (IUnknown* item : items_)
            item->Release();
        items_.clear();
        return S_OK;
    }

private:
    ~ObjectCollection() override { Clear(); }
    std::vector<IUnknown*> items_;
};

HRESULT NewCollection(REFIID riid, void** object)
{
    return (new ObjectCollection)->Hand(riid, object);
}

// A jump list that checks its calls' order and arguments and keeps nothing once committed: no
// desktop here shows one.
class DestinationList final : public ComObject<ICustomDestinationList>
{
public:
    HRESULT STDMETHODCALLTYPE SetAppID(LPCWSTR id) override
    {
        if (!id || !*id || u16len(id) > 128)
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginList(UINT* minSlots, REFIID riid, void** removed) override
    {
        if (!minSlots || !removed)
            return E_POINTER;
        *minSlots = 10;
        const HRESULT hr = NewCollection(riid, removed);
        if (SUCCEEDED(hr))
            open_ = true;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE AppendCategory(LPCWSTR category, IObjectArray* items) override
    {
        return !open_ ? E_UNEXPECTED : !category || !items ? E_INVALIDARG : S_OK;
    }
    HRESULT STDMETHODCALLTYPE AppendKnownCategory(KNOWNDESTCATEGORY) override { return open_ ? S_OK : E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE AddUserTasks(IObjectArray* tasks) override
    {
        if (!open_)
            return E_UNEXPECTED;
        if (!tasks)
            return E_INVALIDARG;
        UINT count = 0;
        if (FAILED(tasks->GetCount(&count)))
            return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i)
            if (IShellLinkW* link = nullptr; SUCCEEDED(tasks->GetAt(i, IID_IShellLinkW, reinterpret_cast<void**>(&link))))
            {
                AddTask(link);
                link->Release();
            }
        return S_OK;
    }
    // The tasks become the actions of the program's desktop entry, the separators left out.
    HRESULT STDMETHODCALLTYPE CommitList() override
    {
        if (!open_)
            return E_UNEXPECTED;
        open_ = false;
        WCHAR program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        return tvq::shell::SetDesktopActions(tasks_, program);
    }
    HRESULT STDMETHODCALLTYPE GetRemovedDestinations(REFIID riid, void** removed) override
    {
        return NewCollection(riid, removed);
    }
    HRESULT STDMETHODCALLTYPE DeleteList(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AbortList() override
    {
        open_ = false;
        return S_OK;
    }

private:
    void AddTask(IShellLinkW* link)
    {
        IPropertyStore* store = nullptr;
        if (FAILED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store))))
            return;
        PROPVARIANT separator, title;
        PropVariantInit(&separator);
        PropVariantInit(&title);
        const bool isSeparator = SUCCEEDED(store->GetValue(PKEY_AppUserModel_IsDestListSeparator, &separator)) &&
                                 separator.vt == VT_BOOL && separator.boolVal;
        if (!isSeparator && SUCCEEDED(store->GetValue(PKEY_Title, &title)) && title.vt == VT_LPWSTR && title.pwszVal)
        {
            tvq::shell::DesktopAction action;
            action.name = title.pwszVal;
            WCHAR text[MAX_PATH * 2] = {};
            if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, 0)))
                action.program = text;
            text[0] = 0;
            if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2)))
                action.arguments = text;
            tasks_.push_back(std::move(action));
        }
        PropVariantClear(&separator);
        PropVariantClear(&title);
        store->Release();
    }

    bool open_ = false;
    std::vector<tvq::shell::DesktopAction> tasks_;
};

class TaskbarList final : public ComObject<ITaskbarList3>
{
public:
    void* Inherited(REFIID riid) override
    {
        if (riid == IID_ITaskbarList2)
            return static_cast<ITaskbarList2*>(this);
        return riid == IID_ITaskbarList ? static_cast<ITaskbarList*>(this) : nullptr;
    }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, THUMBBUTTON*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, THUMBBUTTON*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

// What the wallpaper object was given, per monitor device path, for the process.
struct WallpaperState
{
    std::map<std::u16string, std::u16string> files;
    DESKTOP_WALLPAPER_POSITION position = DWPOS_FILL;
    COLORREF background = 0;
};
WallpaperState& Wallpapers()
{
    static WallpaperState state;
    return state;
}

struct MonitorEntry
{
    std::u16string device;
    RECT area;
};
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, reinterpret_cast<LPMONITORINFO>(&info)))
        reinterpret_cast<std::vector<MonitorEntry>*>(data)->push_back({info.szDevice, info.rcMonitor});
    return TRUE;
}
std::vector<MonitorEntry> Monitors()
{
    std::vector<MonitorEntry> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

class DesktopWallpaper final : public ComObject<IDesktopWallpaper>
{
public:
    HRESULT STDMETHODCALLTYPE SetWallpaper(LPCWSTR monitor, LPCWSTR file) override
    {
        if (!file)
            return E_INVALIDARG;
        const auto monitors = Monitors();
        std::lock_guard guard(Lock());
        for (const MonitorEntry& m : monitors)
            if (!monitor || m.device == monitor)
            {
                Wallpapers().files[m.device] = file;
                if (monitor)
                    return S_OK;
            }
        return monitor ? E_INVALIDARG : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWallpaper(LPCWSTR monitor, LPWSTR* file) override
    {
        if (!file)
            return E_POINTER;
        *file = nullptr;
        std::lock_guard guard(Lock());
        const auto& files = Wallpapers().files;
        if (!monitor)
            return CopyOut(files.empty() ? u"" : files.begin()->second, file);
        const auto found = files.find(monitor);
        return CopyOut(found == files.end() ? u"" : found->second, file);
    }
    HRESULT STDMETHODCALLTYPE GetMonitorDevicePathAt(UINT index, LPWSTR* monitor) override
    {
        if (!monitor)
            return E_POINTER;
        *monitor = nullptr;
        const auto monitors = Monitors();
        if (index >= monitors.size())
            return E_INVALIDARG;
        return CopyOut(monitors[index].device, monitor);
    }
    HRESULT STDMETHODCALLTYPE GetMonitorDevicePathCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<UINT>(Monitors().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMonitorRECT(LPCWSTR monitor, RECT* area) override
    {
        if (!monitor || !area)
            return E_POINTER;
        for (const MonitorEntry& m : Monitors())
            if (m.device == monitor)
            {
                *area = m.area;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF colour) override
    {
        std::lock_guard guard(Lock());
        Wallpapers().background = colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(COLORREF* colour) override
    {
        if (!colour)
            return E_POINTER;
        std::lock_guard guard(Lock());
        *colour = Wallpapers().background;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(DESKTOP_WALLPAPER_POSITION position) override
    {
        if (position < DWPOS_CENTER || position > DWPOS_SPAN)
            return E_INVALIDARG;
        std::lock_guard guard(Lock());
        Wallpapers().position = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(DESKTOP_WALLPAPER_POSITION* position) override
    {
        if (!position)
            return E_POINTER;
        std::lock_guard guard(Lock());
        *position = Wallpapers().position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSlideshow(IShellItemArray*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSlideshow(IShellItemArray** items) override
    {
        if (items)
            *items = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdvanceSlideshow(LPCWSTR, DESKTOP_SLIDESHOW_DIRECTION) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(DESKTOP_SLIDESHOW_STATE* state) override
    {
        if (!state)
            return E_POINTER;
        *state = DSS_ENABLED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Enable(BOOL) override { return S_OK; }
};

constexpr const WCHAR* kLaunchKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";

class StillImage final : public ComObject<IStillImageW>
{
public:
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDeviceList(DWORD, DWORD, DWORD* count, void** devices) override
    {
        if (!count || !devices)
            return E_POINTER;
        *count = 0;
        *devices = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPWSTR, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDevice(LPWSTR, DWORD, void**, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceValue(LPWSTR, LPWSTR, DWORD*, BYTE*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDeviceValue(LPWSTR, LPWSTR, DWORD, BYTE*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSTILaunchInformation(LPWSTR, DWORD*, LPWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterLaunchApplication(LPWSTR name, LPWSTR path) override
    {
        if (!name || !*name || !path || !*path)
            return E_INVALIDARG;
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kLaunchKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                         nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    static_cast<DWORD>((u16len(path) + 1) * sizeof(WCHAR)));
            RegCloseKey(key);
        }
        return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    }
    HRESULT STDMETHODCALLTYPE UnregisterLaunchApplication(LPWSTR name) override
    {
        if (!name || !*name)
            return E_INVALIDARG;
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kLaunchKey, 0, KEY_SET_VALUE, &key);
        if (status == ERROR_SUCCESS)
        {
            status = RegDeleteValueW(key, name);
            RegCloseKey(key);
        }
        return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    }
    HRESULT STDMETHODCALLTYPE EnableHwNotifications(LPCWSTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHwNotificationState(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RefreshDeviceBus(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LaunchApplicationForDevice(LPWSTR, LPWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetupDeviceParameters(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WriteToErrorLog(DWORD, LPCWSTR) override { return S_OK; }
};

template <class T> HRESULT Create(REFIID riid, void** object)
{
    return (new T)->Hand(riid, object);
}

bool RegisterClasses()
{
    tvq::ole::RegisterLayerClass(CLSID_ShellLink, Create<ShellLink>);
    tvq::ole::RegisterLayerClass(CLSID_EnumerableObjectCollection, Create<ObjectCollection>);
    tvq::ole::RegisterLayerClass(CLSID_DestinationList, Create<DestinationList>);
    tvq::ole::RegisterLayerClass(CLSID_TaskbarList, Create<TaskbarList>);
    tvq::ole::RegisterLayerClass(CLSID_DesktopWallpaper, Create<DesktopWallpaper>);
    return true;
}
} // namespace

// The linker keeps this object (and so the classes' registration) for every program of the layer.
extern "C" const bool tvq_shell_classes_registered = RegisterClasses();

HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id)
{
    if (!id || !*id || u16len(id) > 128)
        return E_INVALIDARG;
    std::lock_guard guard(Lock());
    AppId() = std::u16string(id);
    return S_OK;
}

HRESULT GetCurrentProcessExplicitAppUserModelID(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = nullptr;
    std::lock_guard guard(Lock());
    if (!AppId())
        return E_FAIL;
    return CopyOut(*AppId(), id);
}

void SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID) {}

HRESULT StiCreateInstanceW(HINSTANCE instance, DWORD version, IStillImageW** service, IUnknown* outer)
{
    if (!service)
        return E_POINTER;
    *service = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(version & STI_VERSION_FLAG_UNICODE))
        return E_INVALIDARG;
    auto* sti = new StillImage;
    sti->Initialize(instance, version);
    *service = sti;
    return S_OK;
}
