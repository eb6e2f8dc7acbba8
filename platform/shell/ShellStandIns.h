/*
 * Declares the COM interfaces, class identifiers, flags and free functions through which callers
 * reach shell links, object collections, jump lists, taskbar buttons, the wallpaper and
 * still-image registration. The interfaces derive from IUnknown, directly or through one another,
 * so objects are reference counted and reached by QueryInterface. For a jump list, links go into
 * an IObjectCollection, which is handed as an IObjectArray to an ICustomDestinationList between
 * BeginList and CommitList. Wallpaper calls are keyed by the monitor names the same object lists.
 * The still-image object has its own creating function, StiCreateInstanceW, besides its interface
 * identifier.
 */
#pragma once
// The shell features this desktop has no counterpart of, kept so that their callers run as they
// would on a desktop that ignores them: the application identifier is kept for the process; jump
// lists are built from real links and collections and committed to nothing; taskbar progress
// changes nothing; the wallpaper object lists the layer's monitors and remembers what it was
// given; the still-image launch registration is kept in the registry store; change notices are
// dropped, as no desktop here listens for the association changes they announce.
#include "platform/comctl/CommCtrl.h"
#include "platform/shell/PropertyStore.h"
#include "platform/user/UserTypes.h"

// The application identifier; E_INVALIDARG for null, an empty text or more than 128 units.
HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id);
// A copy in CoTaskMemAlloc memory; E_FAIL when none was set.
HRESULT GetCurrentProcessExplicitAppUserModelID(LPWSTR* id);

// Change notices.
#define SHCNE_RENAMEITEM 0x00000001L
// The events are single bits, so several can be joined in one value.
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
#define SHCNE_ASSOCCHANGED 0x08000000L
// Sets every bit but the sign bit, so it stays positive in a LONG and still covers the events
// above: 0x7FFFFFFF & 0x08000000 gives SHCNE_ASSOCCHANGED back.
#define SHCNE_ALLEVENTS 0x7FFFFFFFL
#define SHCNF_IDLIST 0x0000u
#define SHCNF_PATHA 0x0001u
#define SHCNF_PATHW 0x0005u
// Stands for the wide form whatever the character settings of the build; narrow paths have to name
// SHCNF_PATHA.
#define SHCNF_PATH SHCNF_PATHW
// Masks the low byte, which tells what the item pointers are; the flush bits lie above it. For
// example 0x1005 & 0x00FF is 0x0005: wide paths, with SHCNF_FLUSH set.
#define SHCNF_TYPE 0x00FFu
#define SHCNF_FLUSH 0x1000u
// Contains the SHCNF_FLUSH bit, so a test for that bit alone is true for both. To tell them apart,
// compare (flags & 0x3000) with 0x3000.
#define SHCNF_FLUSHNOWAIT 0x3000u
// The items are untyped and only the low byte of the flags says how to read them, so the compiler
// does not notice a path passed with SHCNF_IDLIST.
void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

// Shell links.
struct _WIN32_FIND_DATAW;
struct IShellLinkW : IUnknown
{
    // The capacity counts text units, not bytes, so pass the element count of the buffer and not
    // its sizeof. The find-data record is only forward-declared above; a caller that fills or
    // reads one needs its definition from elsewhere.
    virtual HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int capacity, _WIN32_FIND_DATAW* data, DWORD flags) = 0;
    // Item lists pass as plain pointers here and in SetIDList, which keeps this header free of the
    // item-list types. The price is that SetIDList accepts any pointer without a complaint from
    // the compiler.
    virtual HRESULT STDMETHODCALLTYPE GetIDList(void** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIDList(const void* list) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR text, int capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR folder, int capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR folder) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR text, int capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) = 0;
    // The low byte is the virtual key and the high byte the modifiers (shift 1, control 2, alt 4):
    // Ctrl+Alt+T is 0x0654, from 0x06 and 'T' = 0x54.
    virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int show) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR file, int capacity, int* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR file, int index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resolve(HWND window, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) = 0;
};
// QueryInterface matches this value, not the name of the type, so it must stay equal to the
// published identifier.
TVQ_INTERFACE_ID(IShellLinkW, 0x000214F9, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
inline constexpr CLSID CLSID_ShellLink{0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Object arrays and collections.
struct IObjectArray : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    // Indexes run from 0 to the count less one. The object comes back as the interface named by
    // riid, so the pointer behind the void** must be of that type, and the caller releases it.
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT index, REFIID riid, void** object) = 0;
};
TVQ_INTERFACE_ID(IObjectArray, 0x92CA9DCD, 0x5622, 0x4BBA, 0xA8, 0x05, 0x5E, 0x9F, 0x54, 0x1B, 0xD8, 0xC9)
struct IObjectCollection : IObjectArray
{
    // As the collection derives from IObjectArray, a filled one can be passed straight to
    // AddUserTasks or AppendCategory, with no further query.
    virtual HRESULT STDMETHODCALLTYPE AddObject(IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddFromArray(IObjectArray* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveObjectAt(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};
TVQ_INTERFACE_ID(IObjectCollection, 0x5632B1A4, 0xE38A, 0x400A, 0x92, 0x8A, 0xD4, 0xCD, 0x63, 0x23, 0x02, 0x95)
inline constexpr CLSID CLSID_EnumerableObjectCollection{
    0x2D3468C1, 0x36A7, 0x43B6, {0xAC, 0x24, 0xD3, 0xF0, 0x2F, 0xD9, 0x60, 0x7A}};

// Jump lists.
enum KNOWNDESTCATEGORY
{
    // Numbering starts at 1, so a zeroed variable names no category.
    KDC_FREQUENT = 1,
    KDC_RECENT = 2,
};
struct ICustomDestinationList : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetAppID(LPCWSTR id) = 0;
    // Opens the list: categories and tasks are added after it, and CommitList or AbortList ends
    // the round. An identifier given by SetAppID has to come before it.
    virtual HRESULT STDMETHODCALLTYPE BeginList(UINT* minSlots, REFIID riid, void** removed) = 0;
    virtual HRESULT STDMETHODCALLTYPE AppendCategory(LPCWSTR category, IObjectArray* items) = 0;
    virtual HRESULT STDMETHODCALLTYPE AppendKnownCategory(KNOWNDESTCATEGORY category) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddUserTasks(IObjectArray* tasks) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommitList() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRemovedDestinations(REFIID riid, void** removed) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteList(LPCWSTR id) = 0;
    virtual HRESULT STDMETHODCALLTYPE AbortList() = 0;
};
TVQ_INTERFACE_ID(ICustomDestinationList, 0x6332DEBF, 0x87B5, 0x4670, 0x90, 0xC0, 0x5E, 0x57, 0xB4, 0x08, 0xA4, 0x9E)
inline constexpr CLSID CLSID_DestinationList{0x77F10CF0, 0x3DB5, 0x4966, {0xB5, 0x20, 0xB7, 0xC5, 0x4F, 0xD3, 0x5E, 0xD6}};

// Taskbar buttons.
enum TBPFLAG
{
    // Zero, so it cannot be found with a bit test; compare for equality. The other states are
    // single bits.
    TBPF_NOPROGRESS = 0x0,
    TBPF_INDETERMINATE = 0x1,
    TBPF_NORMAL = 0x2,
    TBPF_ERROR = 0x4,
    TBPF_PAUSED = 0x8,
};
// Left incomplete: pointers to buttons can be passed on, but an array of them cannot be built or
// indexed with this header alone.
struct THUMBBUTTON;
// The later versions extend this one by derivation, so an ITaskbarList3 pointer serves wherever an
// older one is asked for. New methods belong at the end of the newest interface, since inserting
// one here would move the slots of the versions built on it.
struct ITaskbarList : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE HrInit() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND window) = 0;
};
TVQ_INTERFACE_ID(ITaskbarList, 0x56FDF342, 0xFD6D, 0x11D0, 0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90)
struct ITaskbarList2 : ITaskbarList
{
    virtual HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND window, BOOL fullscreen) = 0;
};
TVQ_INTERFACE_ID(ITaskbarList2, 0x602D4995, 0xB13A, 0x429B, 0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17)
struct ITaskbarList3 : ITaskbarList2
{
    // Only the ratio matters, so any unit will do. With 64 bits, byte counts need no scaling:
    // 3221225472 of 6442450944 is one half, though neither total fits the same way in 32 bits.
    virtual HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done, ULONGLONG total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterTab(HWND tab, HWND frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterTab(HWND tab) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTabOrder(HWND tab, HWND insertBefore) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTabActive(HWND tab, HWND frame, DWORD reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON* buttons) = 0;
    virtual HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND window, UINT count, THUMBBUTTON* buttons) = 0;
    virtual HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND window, HIMAGELIST images) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND window, HICON icon, LPCWSTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND window, LPCWSTR tip) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND window, RECT* clip) = 0;
};
TVQ_INTERFACE_ID(ITaskbarList3, 0xEA1AFB91, 0x9E28, 0x4B86, 0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF)
inline constexpr CLSID CLSID_TaskbarList{0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};

// The desktop wallpaper per monitor.
enum DESKTOP_WALLPAPER_POSITION
{
    // The positions are consecutive values, not bits, and must not be joined. A zeroed variable
    // means centred, not unset.
    DWPOS_CENTER = 0,
    DWPOS_TILE = 1,
    DWPOS_STRETCH = 2,
    DWPOS_FIT = 3,
    DWPOS_FILL = 4,
    DWPOS_SPAN = 5,
};
enum DESKTOP_SLIDESHOW_OPTIONS
{
    DSO_SHUFFLEIMAGES = 0x1,
};
enum DESKTOP_SLIDESHOW_STATE
{
    // These are bits, and a status may join them: enabled with a slideshow is 0x3. That value has
    // no enumerator of its own, so test single bits instead of using a switch.
    DSS_ENABLED = 0x1,
    DSS_SLIDESHOW = 0x2,
    DSS_DISABLED_BY_REMOTE_SESSION = 0x4,
};
enum DESKTOP_SLIDESHOW_DIRECTION
{
    DSD_FORWARD = 0,
    DSD_BACKWARD = 1,
};
struct IShellItemArray;
struct IDesktopWallpaper : IUnknown
{
    // A null monitor sets every monitor.
    virtual HRESULT STDMETHODCALLTYPE SetWallpaper(LPCWSTR monitor, LPCWSTR file) = 0;
    // The text is returned through a pointer the callee sets, in CoTaskMemAlloc memory that the
    // caller frees; the same holds for GetMonitorDevicePathAt.
    virtual HRESULT STDMETHODCALLTYPE GetWallpaper(LPCWSTR monitor, LPWSTR* file) = 0;
    // Gives the name by which the other methods know a monitor. Take indexes below the answer of
    // GetMonitorDevicePathCount.
    virtual HRESULT STDMETHODCALLTYPE GetMonitorDevicePathAt(UINT index, LPWSTR* monitor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMonitorDevicePathCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMonitorRECT(LPCWSTR monitor, RECT* area) = 0;
    // A COLORREF holds red in its lowest byte: pure red is 0x000000FF and pure blue 0x00FF0000.
    virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(COLORREF* colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(DESKTOP_WALLPAPER_POSITION position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(DESKTOP_WALLPAPER_POSITION* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSlideshow(IShellItemArray* items) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSlideshow(IShellItemArray** items) = 0;
    // The interval is in milliseconds, so ten minutes is 600000.
    virtual HRESULT STDMETHODCALLTYPE SetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS options, UINT milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS* options, UINT* milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdvanceSlideshow(LPCWSTR monitor, DESKTOP_SLIDESHOW_DIRECTION direction) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(DESKTOP_SLIDESHOW_STATE* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE Enable(BOOL enable) = 0;
};
TVQ_INTERFACE_ID(IDesktopWallpaper, 0xB92B56A9, 0x8B55, 0x4E14, 0x9A, 0x89, 0x01, 0x99, 0xBB, 0xB6, 0xF9, 0x3B)
inline constexpr CLSID CLSID_DesktopWallpaper{0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};

// The still-image service, for its launch registration only: the other calls answer E_NOTIMPL
// (their record types are not declared here).
#define STI_VERSION_REAL 0x00000002u
// Joined to the version number by OR: 0x00000002 with this flag is 0x01000002. Mask it off before
// comparing versions.
#define STI_VERSION_FLAG_UNICODE 0x01000000u
struct IStillImageW : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceList(DWORD type, DWORD flags, DWORD* count, void** devices) = 0;
    // Names are taken as writable text throughout most of this interface, so a string literal has
    // to be copied into a buffer first.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPWSTR name, void** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(LPWSTR name, DWORD mode, void** device, IUnknown* outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceValue(LPWSTR name, LPWSTR value, DWORD* type, BYTE* data,
                                                     DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDeviceValue(LPWSTR name, LPWSTR value, DWORD type, BYTE* data, DWORD size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSTILaunchInformation(LPWSTR device, DWORD* event, LPWSTR eventName) = 0;
    // Keeps the program under HKEY_CURRENT_USER
    // "Software\Microsoft\Windows\CurrentVersion\StillImage\Registered Applications": value = name, text = path.
    virtual HRESULT STDMETHODCALLTYPE RegisterLaunchApplication(LPWSTR name, LPWSTR path) = 0;
    // Takes the name given at registration, which is the name of the registry value, and not the
    // program's path.
    virtual HRESULT STDMETHODCALLTYPE UnregisterLaunchApplication(LPWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableHwNotifications(LPCWSTR device, BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHwNotificationState(LPCWSTR device, BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE RefreshDeviceBus(LPCWSTR device) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchApplicationForDevice(LPWSTR device, LPWSTR application, void* event) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetupDeviceParameters(void* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteToErrorLog(DWORD type, LPCWSTR message) = 0;
};
TVQ_INTERFACE_ID(IStillImageW, 0x641BD880, 0x2DC8, 0x11D0, 0x90, 0xEA, 0x00, 0xAA, 0x00, 0x60, 0xF8, 0x6C)
HRESULT StiCreateInstanceW(HINSTANCE instance, DWORD version, IStillImageW** service, IUnknown* outer);
