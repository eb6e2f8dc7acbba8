// The browser's content list in the report styles: an owner-data list control whose texts and
// icons come from FileList and SubfolderList, its selection and navigation, its row colours and
// the audio-folder columns.
#include "browser/BrowserListView.h"
#include "browser/GroupDisplay.h"

#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/DisplayHelpers.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "base/ProgramFolder.h"
#include "browser/FileEntry.h"
#include "browser/FontHelpers.h"
#include "browser/TypeIconNames.h"
#include "fileops/MediaOpening.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/Controls.h"
#include "platform/comctl/UxTheme.h"
#include "platform/shell/FileInfo.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

// Holds the list column number, 3 or higher once sorted, not the audio index. -1 means that no
// audio column has been sorted yet.
int AudioSortColumn = -1;
BYTE AudioSortDescending = 0;

// Shared by all lists, since they are windows of the same class. Create fills it and SubclassProc
// calls it for whatever the object does not handle.
WNDPROC BrowserListView::listClassProc = nullptr;

namespace
{
// Icon values index the name table directly, so a missing or surplus name must stop the build.
static_assert(std::size(kTypeIconFileNames) == kTypeIconFileCount);

struct ExtensionIcon
{
    // Lower case and without the dot, because TypeIconOfPath lowers the path's extension before it
    // compares.
    const char16_t* extension;
    BrowserTypeIcon icon;
};

// Searched from the top for an exact match. An extension that is not listed gets kTypeIconImage.
constexpr ExtensionIcon kExtensions[] = {
    {u"gif", kTypeIconGif},       {u"jpg", kTypeIconJpg},    {u"jpeg", kTypeIconJpg},
    {u"jif", kTypeIconJpg},       {u"jfif", kTypeIconJpg},   {u"jpe", kTypeIconJpg},
    {u"pdf", kTypeIconPdf},       {u"png", kTypeIconPng},    {u"svg", kTypeIconSvg},
    {u"webp", kTypeIconWebp},     {u"avif", kTypeIconAvif},  {u"heic", kTypeIconHeic},
    {u"tvqdoc", kTypeIconTvqdoc}, {u"cur", kTypeIconCur},    {u"dds", kTypeIconDds},
    {u"fax", kTypeIconFax},       {u"ico", kTypeIconIco},    {u"tga", kTypeIconTga},
    {u"jxl", kTypeIconJxl},       {u"pcd", kTypeIconPcd},    {u"pnm", kTypeIconPnm},
    {u"psd", kTypeIconPsd},       {u"mkv", kTypeIconMkv},    {u"tif", kTypeIconTif},
    {u"tiff", kTypeIconTif},      {u"mp4", kTypeIconMp4},    {u"mpv", kTypeIconMp4},
    {u"bmp", kTypeIconBmp},       {u"dib", kTypeIconBmp},    {u"rle", kTypeIconBmp},
    {u"2bp", kTypeIconBmp},       {u"jp2", kTypeIconJp2},    {u"j2c", kTypeIconJp2},
    {u"j2k", kTypeIconJp2},       {u"dng", kTypeIconRaw},    {u"crw", kTypeIconRaw},
    {u"cr2", kTypeIconRaw},       {u"cr3", kTypeIconRaw},    {u"nef", kTypeIconRaw},
    {u"raw", kTypeIconRaw},       {u"orf", kTypeIconRaw},    {u"arw", kTypeIconRaw},
    {u"raf", kTypeIconRaw},       {u"x3f", kTypeIconRaw},    {u"3fr", kTypeIconRaw},
    {u"srw", kTypeIconRaw},       {u"sr2", kTypeIconRaw},    {u"rw2", kTypeIconRaw},
    {u"hdp", kTypeIconJxr},       {u"wdp", kTypeIconJxr},    {u"jxr", kTypeIconJxr},
    {u"avi", kTypeIconAvi},       {u"divx", kTypeIconAvi},   {u"div", kTypeIconAvi},
    {u"flv", kTypeIconVideo},     {u"webm", kTypeIconVideo}, {u"ogv", kTypeIconVideo},
    {u"ogm", kTypeIconVideo},     {u"mpg", kTypeIconMpg},    {u"mpeg", kTypeIconMpg},
    {u"mpe", kTypeIconMpg},       {u"m1v", kTypeIconMpg},    {u"mp2v", kTypeIconMpg},
    {u"mpv2", kTypeIconMpg},      {u"m2v", kTypeIconMpg},    {u"wmv", kTypeIconWmv},
    {u"asf", kTypeIconWmv},       {u"ivf", kTypeIconWmv},    {u"wvx", kTypeIconWmv},
    {u"mov", kTypeIconMov},       {u"qt", kTypeIconMov},     {u"3gp", kTypeIconMov},
    {u"3g2", kTypeIconMov},       {u"mp3", kTypeIconMp3},    {u"wma", kTypeIconWma},
    {u"flac", kTypeIconFlac},     {u"wav", kTypeIconWav},    {u"mp1", kTypeIconSound},
    {u"mp2", kTypeIconSound},     {u"mid", kTypeIconSound},  {u"aif", kTypeIconSound},
    {u"au", kTypeIconSound},      {u"snd", kTypeIconSound},  {u"rmi", kTypeIconSound},
    {u"aiff", kTypeIconSound},    {u"aifc", kTypeIconSound}, {u"midi", kTypeIconSound},
    {u"wax", kTypeIconSound},     {u"ogg", kTypeIconSound},  {u"mpa", kTypeIconSound},
    {u"mpga", kTypeIconSound},    {u"aac", kTypeIconSound},  {u"opus", kTypeIconSound}};

// The skin colours the list reads, in the order of the list's colour table.
constexpr const char16_t* kColourKeys[] = {u"BasicText",
                                           u"BasicBack",
                                           u"BasicBack2",
                                           u"MP3Text",
                                           u"MP3Back",
                                           u"MP3Back2",
                                           u"CodecText",
                                           u"CodecBack",
                                           u"CodecBack2",
                                           u"BrowserListViewBackColor",
                                           u"BrowserListViewBackColorFocusedStart",
                                           u"BrowserListViewBackColorFocusedEnd",
                                           u"BrowserListViewBackColorFocusedBorder",
                                           u"BrowserListViewFooterBackColorStart",
                                           u"BrowserListViewFooterBackColorEnd",
                                           u"BrowserListViewTextColor",
                                           u"BrowserListViewTextSmallColor",
                                           u"BrowserListViewTextShadowColor",
                                           u"BrowserListViewSubFolderColorBack",
                                           u"BrowserGroupViewThumbShadowColor"};

// The identifiers of the audio-column menu, by audio column (40772 is not used).
constexpr UINT kAudioColumnCommands[kSettingsAudioColumns] = {40783, 40769, 40770, 40771, 40773, 40774, 40775,
                                                              40776, 40777, 40778, 40779, 40780, 40781};

// The pixel size at which the icons are loaded. The list's image list has its own size,
// ScaleByDpi(16), and scales them when they are put in.
constexpr int kTypeIconSide = 32;

// Turns each byte into one UTF-16 unit, which suits the plain ASCII that snprintf produces here.
// The cast to unsigned char stops bytes above 0x7F from being sign-extended.
std::u16string Widen(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

const WCHAR* FileNamePart(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\')
            name = p + 1;
    return name;
}

// Cuts the text to fit and always ends it with a zero: with a count of 4, "abcdef" arrives as
// "abc". A null buffer or a count of 0 or less writes nothing.
void CopyOut(const std::u16string& text, WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
}

// Null while there is no application object, so callers must be ready to do without texts.
NLanguage* Language()
{
    NAppServices* app = NGetApp();
    return app ? &app->GetLanguage() : nullptr;
}

// An item of -1 applies the change to all items at once, which SelectFile uses to clear the old
// selection.
void SetItemState(HWND list, int item, UINT state, UINT mask)
{
    LVITEMW lv{};
    lv.state = state;
    lv.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// The audio column a list column shows (0 play count to 12 bitrate), -1 for the first three and
// beyond the shown ones.
int AudioColumnOf(int column)
{
    // The first three list columns are name, size and date, and the shown audio columns follow in
    // index order. If audio columns 0, 2 and 5 are shown, list column 4 looks for the shown column
    // number 1 and gets 2. Hidden columns do not advance the counter, because the test of
    // AudioColumnShown comes first. InsertColumns must number them the same way.
    if (column < 3)
        return -1;
    int shown = 0;
    for (int j = 0; j < kSettingsAudioColumns; ++j)
        if (AudioColumnShown[j] && shown++ == column - 3)
            return j;
    return -1;
}
} // namespace

const char16_t* TypeIconFileName(BrowserTypeIcon icon)
{
    return icon >= 0 && icon < kTypeIconFileCount ? kTypeIconFileNames[icon] : u"";
}

// Takes the text after the last dot, so "a.tar.gz" is looked up as "gz". If that dot belongs to a
// folder name, the extension contains a separator and matches no entry. A null path, a missing dot
// and an unknown extension all give kTypeIconImage, so the result can index typeIcons directly.
BrowserTypeIcon TypeIconOfPath(const WCHAR* path)
{
    if (!path)
        return kTypeIconImage;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == u'.')
            dot = p;
    if (!dot)
        return kTypeIconImage;
    std::u16string extension;
    // Only ASCII letters are lowered, which covers the whole table. The cap of 15 characters is
    // well above the longest entry, so a cut extension cannot match by accident.
    for (const WCHAR* p = dot + 1; *p && extension.size() < 15; ++p)
        extension.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<char16_t>(*p - u'A' + u'a') : *p);
    for (const ExtensionIcon& e : kExtensions)
        if (extension == e.extension)
            return e.icon;
    return kTypeIconImage;
}

// Sizes below 1 KB show as "1 KB", an empty file included. From 1000 KB on, the value is divided
// by 1000 and printed with three decimals, so that the point reads as a thousands separator:
// 1,536,000 bytes are 1500 KB, which becomes 1.5 and prints as "1.500 KB".
std::u16string FormatListFileSize(ULONGLONG bytes)
{
    const float kb = std::max(1.0f, static_cast<float>(bytes) / 1024.0f);
    char text[64];
    if (kb >= 1000.0f)
        std::snprintf(text, sizeof text, "%1.3f KB", static_cast<double>(kb / 1000.0f));
    else
        std::snprintf(text, sizeof text, "%1.0f KB", static_cast<double>(kb));
    return Widen(text);
}

BrowserListView::BrowserListView()
{
    InitializeCriticalSection(&QueueLock);
}

// The window goes before the lock, because its timer message takes QueueLock.
BrowserListView::~BrowserListView()
{
    Destroy();
    DeleteCriticalSection(&QueueLock);
}

NString BrowserListView::TypeIconFolder()
{
    NString folder;
    GetProgramFolder(folder);
    folder += u"/Icons";
    return folder;
}

// A list whose pointer is null counts as empty whatever its counter says, and a negative counter
// counts as 0. The other methods use this as the upper bound for item numbers.
int BrowserListView::ItemCount() const
{
    return std::max(SubfolderCount, 0) * (SubfolderList ? 1 : 0) +
           std::max(FileCount, 0) * (FileList ? 1 : 0);
}

// With 3 sub-folders and 10 files, items 0 to 2 are folders, item 3 is file 0, and item 13 gives
// null. The control can hold a stale item number, so callers test for null.
const WCHAR* BrowserListView::ItemPath(int item) const
{
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    if (item < 0)
        return nullptr;
    if (item < folders)
        return SubfolderList[item].Path;
    const int file = item - folders;
    return FileList && file < FileCount ? FileList[file].Path : nullptr;
}

// Position i of kColourKeys fills colour i, so the key table and the kList, kBasic, kMp3 and
// kCodec indexes must keep the same order.
void BrowserListView::ReadColours()
{
    for (int i = 0; i < kColourCount; ++i)
        colours[static_cast<size_t>(i)] = SkinColour(kColourKeys[i]);
}

// Each picture is premultiplied once, straight after a successful load. A second pass over the
// same pixels would darken their translucent parts. Without a skin nothing is loaded.
void BrowserListView::LoadSkinPictures()
{
    NSkin* skin = LoadedSkin();
    if (!skin)
        return;
    if (skin->LoadSkinImage(folderPicture, u"BrowserFolder", false))
        folderPicture.PremultiplyAlpha();
    if (skin->LoadSkinImage(ratingPicture, u"BrowserRating", true))
        ratingPicture.PremultiplyAlpha();
    if (skin->LoadSkinImage(videoOverlayPicture, u"BrowserVideoOverlay", true))
        videoOverlayPicture.PremultiplyAlpha();
    if (skin->LoadSkinImage(checkboxPicture, u"BrowserCheckbox", true))
        checkboxPicture.PremultiplyAlpha();
}

// Fills just the slots that are empty, so a repeated call loads no icon twice and tries again
// those whose file could not be read.
void BrowserListView::LoadTypeIcons()
{
    if (!folderIcon)
    {
        SHFILEINFOW info{};
        // SHGFI_USEFILEATTRIBUTES makes the shell answer for a folder in general, so nothing named
        // "folder" has to exist.
        if (SHGetFileInfoW(u"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                           SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) &&
            info.hIcon)
            folderIcon = static_cast<HICON>(
                CopyImage(info.hIcon, IMAGE_ICON, kTypeIconSide, kTypeIconSide, LR_COPYDELETEORG));
    }
    const NString folder = TypeIconFolder();
    for (int i = 0; i < kTypeIconFileCount; ++i)
    {
        if (typeIcons[static_cast<size_t>(i)])
            continue;
        NString path = folder;
        path += u"/";
        path += kTypeIconFileNames[i];
        path += u".ico";
        typeIcons[static_cast<size_t>(i)] = static_cast<HICON>(
            LoadImageW(nullptr, path, IMAGE_ICON, kTypeIconSide, kTypeIconSide, LR_LOADFROMFILE));
    }
    // Loaded without LR_SHARED, so this handle belongs to the view and ReleaseResources may
    // destroy it.
    if (!programIcon)
        programIcon = static_cast<HICON>(
            LoadImageW(InstanceHandle, MAKEINTRESOURCEW(401), IMAGE_ICON, kTypeIconSide, kTypeIconSide, 0));
}

// Null when the icon's file could not be loaded, so callers check before they draw.
HICON BrowserListView::GetTypeIcon(const WCHAR* path) const
{
    return typeIcons[static_cast<size_t>(TypeIconOfPath(path))];
}

// Builds the list font from the system's menu font, and then the selected rows' font from the
// finished list font, so both share face and size.
void BrowserListView::CreateListFont()
{
    NONCLIENTMETRICSW metrics{};
    // SystemParametersInfoW rejects the structure if its size is not filled in first.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    RecreateFont(listFont, metrics.lfMenuFont, 9, false, false, false);
    // The selected rows of the audio folder: the list font made heavier.
    if (boldFont)
        DeleteObject(boldFont);
    boldFont = nullptr;
    LOGFONTW bold{};
    if (listFont && GetObjectW(listFont, sizeof bold, &bold))
    {
        bold.lfWeight |= FW_BOLD;
        bold.lfQuality = 5; // ClearType
        boldFont = CreateFontIndirectW(&bold);
    }
}

void BrowserListView::OpenLoadAnimation()
{
    // The old animation goes first, so a skin without one, or with one that cannot be opened,
    // leaves none behind.
    loadAnimation.reset();
    loadAnimationFrame = 0;
    NSkin* skin = LoadedSkin();
    if (!skin)
        return;
    // The folder the skin's pictures lie in, the one of its INI file: the skins folder itself
    // holds no pictures when every skin has a folder of its own.
    WCHAR ini[260] = {};
    skin->GetSkinIniPath(ini, 260);
    std::u16string folder = ini;
    // Strips the file name and keeps the folder without its separator. A path with no separator
    // becomes empty.
    folder.resize(folder.find_last_of(u"/\\") == std::u16string::npos ? 0 : folder.find_last_of(u"/\\"));
    NString path = folder.c_str();
    path += u"/";
    // The skin's name is part of the file name: a skin called "Blue" is expected to have
    // "BlueBrowserLoadAnim.png".
    path += AppSettings.SkinName;
    path += u"BrowserLoadAnim.png";
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, false, nullptr, 0) == kImageFileNoError && file)
        loadAnimation = std::move(file);
}

// Builds either the grouped view or the list control, never both: after a grouped Create, window
// stays null, and methods choose their branch by testing groupDisplay or window. A view that
// already has a list is taken down first. False means that the window could not be made.
bool BrowserListView::Create(HWND parentWindow, int style, int mode)
{
    if (window)
        Destroy();
    parent = parentWindow;
    viewStyle = style;
    groupMode = mode;
    RepaintPending = 0;

    // The order matters: the loading picture needs the colours and the control needs the list
    // font, so these steps come before either window is created.
    ReadColours();
    LoadSkinPictures();
    LoadTypeIcons();
    CreateListFont();
    OpenLoadAnimation();

    if (IsGrouped())
    {
        // A thumbnail size of 0 in the settings is raised to 1, so the picture is not created
        // without an area.
        loadingPicture.Create(std::max(AppSettings.BrowserThumbnailWidth, 1),
                              std::max(AppSettings.BrowserThumbnailHeight, 1), 24, colours[kListBack]);
        GroupCurrentIndex = -1;
        groupDisplay = std::make_unique<GroupDisplay>(this);
        groupDisplay->Create(parent, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        groupWindow = groupDisplay->GetHwnd();
        if (!groupWindow)
        {
            // Dropping the object makes later calls see no grouped view, instead of one without a
            // window.
            groupDisplay.reset();
            return false;
        }
        // The grouping mode is set before the groups are built from the lists.
        groupDisplay->Groups().groupingMode = mode;
        groupDisplay->BuildItemGroups(FileList, FileCount, SubfolderList, SubfolderCount);
        return true;
    }

    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    // LVS_OWNERDATA means that the control stores a count but no texts: it asks for each cell
    // through LVN_GETDISPINFO, which OnGetDispInfo answers. The window starts hidden and without a
    // size.
    window = CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"",
                             WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_OWNERDATA |
                                 LVS_EDITLABELS | LVS_SHOWSELALWAYS,
                             0, 0, 0, 0, parent, nullptr, InstanceHandle, nullptr);
    if (!window)
        return false;
    // The object pointer is stored before the procedure is replaced, so SubclassProc can find its
    // object from the first message on.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowserListView::SubclassProc)));
    // If the previous procedure were SubclassProc itself, storing it would make SubclassProc call
    // itself without end.
    if (previousProc != &BrowserListView::SubclassProc)
        listClassProc = previousProc;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), FALSE);

    const bool darkTheme =
        AppSettings.SkinName.GetLength() > 0 && u16cmp(AppSettings.SkinName, u"Default") == 0;
    SetWindowTheme(window, darkTheme ? u"DarkMode_Explorer" : u"Explorer", nullptr);

    auto applyColours = [this]
    {
        SendMessageW(window, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colours[kListText]));
        // In style 3 OnCustomDraw sets the cells' own back colours, so just the area around them
        // is coloured here.
        if (ListStyle() == 3)
            SendMessageW(window, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colours[kBasicBack2]));
        else
        {
            SendMessageW(window, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
            SendMessageW(window, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
        }
    };
    applyColours();

    if (IsReport())
    {
        const DWORD cleared = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER |
                              LVS_EX_HIDELABELS | LVS_EX_JUSTIFYCOLUMNS;
        // The first argument is a mask: these styles are switched off together, and the next call
        // switches on the two that the report uses.
        SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, cleared, 0);
        SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        applyColours();
        SendMessageW(window, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
        InsertColumns();
    }
    return true;
}

// Adds the three fixed columns and, in style 3, the audio columns that are switched on. If the
// language has too few headers or there is no language, the column is still inserted with a blank
// title, because a missing one would shift the numbers that AudioColumnOf relies on.
void BrowserListView::InsertColumns()
{
    std::vector<NString> headers, audioHeaders;
    if (NLanguage* language = Language())
    {
        language->GetTextList(u"Dlg_Browser", u"ListHeaders", headers);
        if (ListStyle() == 3)
            language->GetTextList(u"Dlg_Browser", u"AudioFolderHeaders", audioHeaders);
    }
    auto insert = [this](int index, const WCHAR* text, int format)
    {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = format;
        column.cx = 100;
        // The cast is allowed because the control copies the text while inserting and does not
        // write to it.
        column.pszText = const_cast<WCHAR*>(text ? text : u"");
        column.iSubItem = index;
        SendMessageW(window, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&column));
    };
    for (int c = 0; c < 3; ++c)
        insert(c,
               static_cast<size_t>(c) < headers.size()
                   ? static_cast<const WCHAR*>(headers[static_cast<size_t>(c)])
                   : u"",
               c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT);
    if (ListStyle() != 3)
        return;
    // column advances just for the shown columns, while j keeps the audio index that picks the
    // header text.
    int column = 3;
    for (int j = 0; j < kSettingsAudioColumns; ++j)
        if (AudioColumnShown[j])
            insert(column++,
                   static_cast<size_t>(j) < audioHeaders.size()
                       ? static_cast<const WCHAR*>(audioHeaders[static_cast<size_t>(j)])
                       : u"",
                   LVCFMT_LEFT);
}

// Brings the view up to date with FileList and SubfolderList after they change. The grouped view
// needs just a repaint here. The list gets new images, a new item count and new widths with
// drawing switched off, so the steps in between do not show.
bool BrowserListView::PrepareItems()
{
    if (groupWindow)
    {
        InvalidateRect(groupWindow, nullptr, FALSE);
        return true;
    }
    if (!window)
        return false;
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    const int side = ScaleByDpi(16);
    HIMAGELIST images = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 2, 1);
    if (!images)
    {
        // Drawing must be switched on again on this way out too, or the list would stay frozen.
        SendMessageW(window, WM_SETREDRAW, TRUE, 0);
        ShowInfoMessage(u"Failed to create ImageList!!");
        return false;
    }
    // Image 0 the folder, image 1 the default picture, which each file's own icon replaces as it
    // is drawn; a missing icon leaves its slot blank.
    ImageList_SetImageCount(images, 2);
    if (folderIcon)
        ImageList_ReplaceIcon(images, 0, folderIcon);
    if (typeIcons[kTypeIconImage])
        ImageList_ReplaceIcon(images, 1, typeIcons[kTypeIconImage]);
    // The control hands back the list it used before, which has to be destroyed here or each
    // refresh would leak one.
    HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
        SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    if (old && old != images)
        ImageList_Destroy(old);
    // OnGetDispInfo writes the file icons into this same list, so it must be the one the control
    // now uses.
    smallImages = images;
    // The flags keep the scroll position and hold back the control's own repaint. The whole window
    // is invalidated below instead.
    SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(ItemCount()),
                 LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // The widths come after the count, since the automatic width measures the items' texts.
    UpdateColumnWidths();
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

// The size column gets the width of a sample text, the date column fits its contents, and the name
// column takes what is left.
void BrowserListView::UpdateColumnWidths()
{
    if (!window || !IsReport())
        return;
    const int sizeWidth = static_cast<int>(
        SendMessageW(window, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"000.000.000 KB")));
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 1, sizeWidth);
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE);
    const int dateWidth = static_cast<int>(SendMessageW(window, LVM_GETCOLUMNWIDTH, 2, 0));
    // With a width of 1000, a folder view of 250 on the left, a date column of 120, a size column
    // of 100 and a scroll bar of 17, the name column gets 1000 - 250 - 120 - 100 - 17 - 4 = 509.
    int nameWidth = AppSettings.BrowserContentViewX -
                    (AppSettings.BrowserFolderViewOnTheLeft ? AppSettings.BrowserFolderViewW : 0) -
                    dateWidth - sizeWidth - GetSystemMetrics(SM_CXVSCROLL) - 4;
    if (ListStyle() == 3)
    {
        int column = 3;
        for (int j = 0; j < kSettingsAudioColumns; ++j)
            if (AudioColumnShown[j])
            {
                SendMessageW(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
                // The automatic width is read back from the control, because setting it does not
                // tell the value chosen.
                nameWidth -= static_cast<int>(
                    SendMessageW(window, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
                ++column;
            }
        // Many audio columns could leave nothing for the name, so it keeps this minimum and the
        // list scrolls sideways.
        nameWidth = std::max(nameWidth, ScaleByDpi(400));
    }
    // A narrow browser leaves the name column empty; a negative width would read as automatic.
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, std::max(nameWidth, 0));
}

// Each handle is set to null after it is freed, so Destroy can run again, as it does from the
// destructor, without freeing anything twice. The windows must be gone first, since the control
// still uses listFont.
void BrowserListView::ReleaseResources()
{
    if (listFont)
        DeleteObject(listFont);
    if (boldFont)
        DeleteObject(boldFont);
    listFont = boldFont = nullptr;
    if (folderIcon)
        DestroyIcon(folderIcon);
    folderIcon = nullptr;
    for (HICON& icon : typeIcons)
    {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
    if (programIcon)
        DestroyIcon(programIcon);
    programIcon = nullptr;
    loadAnimation.reset();
    folderPicture.Destroy();
    ratingPicture.Destroy();
    videoOverlayPicture.Destroy();
    checkboxPicture.Destroy();
}

// Takes down either kind of view and also works when nothing was created. The windows go first,
// then the pictures, fonts and icons they draw with, and then the state is reset for another
// Create.
bool BrowserListView::Destroy()
{
    // The grouped view's window goes first: its painting reads the pictures released below.
    groupDisplay.reset();
    groupWindow = nullptr;
    loadingPicture.Destroy();
    // The parent may already have destroyed the list along with itself, so the handle is checked
    // before it is used.
    if (window && IsWindow(window))
    {
        // The image list is detached first. Otherwise the control would destroy it together with
        // its window, and it would be freed twice.
        HIMAGELIST images =
            reinterpret_cast<HIMAGELIST>(SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, 0));
        if (images)
            ImageList_Destroy(images);
        // With the old procedure back in place, the messages that DestroyWindow sends no longer
        // reach this object.
        if (previousProc)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    smallImages = nullptr;
    ReleaseResources();
    ResetState();
    return true;
}

// FocusedItem goes back to -1 so that the first selection in the next list counts as a change.
void BrowserListView::ResetState()
{
    window = nullptr;
    previousProc = nullptr;
    FocusedItem = -1;
    ProducerBusy = 0;
    SizeDragging = InDrag = RepaintPending = 0;
    WheelPause = 0;
    // The load animation stays the list's own until Destroy: forgetting it here would leak it.
    loadAnimationFrame = 0;
}

// Offers each message in turn to the worker handling, to OnListInput and to the class's own
// procedure, and stops at the first that finishes it.
LRESULT CALLBACK BrowserListView::SubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every list control has the class's own procedure behind it, so the chain does not depend on
    // the object, which may be gone before the window is.
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(list, GWLP_USERDATA, 0);
    // These private messages are consumed even if the object is already gone, since the control's
    // procedure would not know them.
    if (message == kListMessageLoadAnimation || message == kListMessageRepaintSoon ||
        message == kListMessageRedrawItem)
    {
        if (BrowserListView* self = FromWindow(list))
            self->OnWorkerMessage(message, wParam);
        return 0;
    }
    // A worker timer that the object does not handle goes on like any other message.
    if (message == WM_TIMER && (wParam == kLoadAnimationTimer || wParam == kThumbnailRepaintTimer))
    {
        BrowserListView* self = FromWindow(list);
        if (self && self->OnWorkerTimer(wParam))
            return 0;
    }
    if (BrowserListView* self = FromWindow(list))
    {
        LRESULT result = 0;
        if (self->OnListInput(list, message, wParam, lParam, result))
            return result;
    }
    // Null until the first Create has stored the class's procedure.
    if (!listClassProc)
        return DefWindowProcW(list, message, wParam, lParam);
    return CallWindowProcW(listClassProc, list, message, wParam, lParam);
}

// Selects a file as if the user had chosen it. FocusedItem is reset first, so the change that
// follows looks new to OnItemChanged, which asks the parent to show the file. FocusFile is the
// variant that shows nothing. A null or unknown path just clears the selection.
void BrowserListView::SelectFile(const WCHAR* path)
{
    if (groupDisplay)
    {
        groupDisplay->SelectItemByPath(path);
        return;
    }
    if (!window)
        return;
    SetItemState(window, -1, 0, LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED);
    FocusedItem = -1;
    if (!path || !FileList)
        return;
    // Paths are compared without regard to case, and the first match ends the search.
    for (int i = 0; i < FileCount; ++i)
        if (lstrcmpiW(FileList[i].Path, path) == 0)
        {
            CurrentFileIndex = i;
            // The file's index becomes an item number by skipping the sub-folders ahead of it:
            // file 2 behind 3 folders is item 5.
            const int item = (SubfolderList ? std::max(SubfolderCount, 0) : 0) + i;
            SetItemState(window, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
            SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
            return;
        }
}

// Marks a file without showing it. In the grouped view, the path's first match in each group is
// selected, since a file can appear in more than one group, and the view scrolls to the first of
// them. In the list just the previous FocusedItem is deselected.
void BrowserListView::FocusFile(const WCHAR* path)
{
    if (groupDisplay)
    {
        ItemGroupList& groups = groupDisplay->Groups();
        groups.SetAllSelected(false);
        int firstGroup = -1, firstItem = -1;
        // A null path ends this loop at once, which leaves nothing selected.
        for (size_t g = 0; path && g < groups.groups.size(); ++g)
            for (size_t i = 0; i < groups.groups[g].items.size(); ++i)
                if (lstrcmpiW(groups.groups[g].items[i].path, path) == 0)
                {
                    groups.groups[g].items[i].selected = 1;
                    if (firstGroup < 0)
                        firstGroup = static_cast<int>(g), firstItem = static_cast<int>(i);
                    break;
                }
        if (firstGroup >= 0)
            groupDisplay->ScrollItemIntoView(firstGroup, firstItem);
        InvalidateRect(groupWindow, nullptr, FALSE);
        return;
    }
    if (!window)
        return;
    if (FocusedItem >= 0)
        SetItemState(window, FocusedItem, 0, LVIS_FOCUSED | LVIS_SELECTED);
    const int index = path && FileList ? FindFileEntryIndex(FileList, FileCount, path) : -1;
    if (index < 0)
        return;
    const int item = (SubfolderList ? std::max(SubfolderCount, 0) : 0) + index;
    // The item becomes FocusedItem before its change arrives, so the change shows nothing.
    FocusedItem = item;
    SetItemState(window, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

// Selected sub-folders count as well in the list control. OnItemChanged uses this to tell a single
// choice from a multiple one.
int BrowserListView::GetSelectedCount()
{
    if (groupDisplay)
        return groupDisplay->Groups().CountSelected();
    return window ? static_cast<int>(SendMessageW(window, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

// The result replaces whatever paths held, and in the list it includes selected sub-folders. Items
// that no longer have a path are left out.
void BrowserListView::GetSelectedPaths(std::vector<NString>& paths)
{
    paths.clear();
    if (groupDisplay)
    {
        groupDisplay->Groups().GetSelectedPaths(paths);
        return;
    }
    if (!window)
        return;
    for (int i =
             static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         i >= 0;
         i = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
        if (const WCHAR* path = ItemPath(i))
            paths.emplace_back(path);
}

// In the list the selection starts after the sub-folders, so just files are added to it.
void BrowserListView::SelectAll()
{
    if (groupDisplay)
    {
        groupDisplay->Groups().SetAllSelected(true);
        InvalidateRect(groupWindow, nullptr, FALSE);
        return;
    }
    if (!window)
        return;
    SetFocus(window);
    SetActiveWindow(parent);
    const int first = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    for (int i = first; i < ItemCount(); ++i)
        SetItemState(window, i, LVIS_SELECTED, LVIS_SELECTED);
}

// The grouped view finds its item by path, so this must be called while FileList and SubfolderList
// still hold the item. The list control merely drops its row: neither array is changed here.
bool BrowserListView::DeleteItem(int item)
{
    if (groupDisplay)
    {
        const WCHAR* path = ItemPath(item);
        const bool removed = path && groupDisplay->Groups().RemoveItem(path);
        InvalidateRect(groupWindow, nullptr, FALSE);
        return removed;
    }
    return window && SendMessageW(window, LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != 0;
}

// In the grouped view, item must still have its old path in the arrays, because that path finds
// the entry to rename. In the list, just the name part of newPath is shown.
void BrowserListView::RenameItem(int item, const WCHAR* newPath)
{
    if (groupDisplay)
    {
        if (const WCHAR* path = ItemPath(item); path && newPath)
            groupDisplay->Groups().RenameItem(path, newPath);
        InvalidateRect(groupWindow, nullptr, FALSE);
        return;
    }
    if (!window || !newPath)
        return;
    LVITEMW lv{};
    lv.iSubItem = 0;
    lv.pszText = const_cast<WCHAR*>(FileNamePart(newPath));
    SendMessageW(window, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// Returns a file index, not an item number, for the first file that is both focused and selected.
// Without such a file the answer is 0, the same as for the first file. The callers have already
// checked that the window exists.
int BrowserListView::CurrentListFile() const
{
    const int first = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    for (int i = first; i < ItemCount(); ++i)
    {
        const auto state = static_cast<UINT>(
            SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_FOCUSED | LVIS_SELECTED));
        if ((state & (LVIS_FOCUSED | LVIS_SELECTED)) == (LVIS_FOCUSED | LVIS_SELECTED))
            return i - first;
    }
    return 0;
}

bool BrowserListView::GetNextFilePath(NString& path)
{
    if (groupDisplay)
        return groupDisplay->Groups().GetNextPath(path);
    if (!window || !FileList || FileCount <= 0)
        return false;
    int next = CurrentListFile() + 1;
    // With wrap-around the last file is followed by file 0. Without it, the last file is returned
    // again and the call still succeeds.
    if (next >= FileCount)
        next = AppSettings.ViewerWrapAround ? 0 : FileCount - 1;
    path = FileList[next].Path;
    return true;
}

bool BrowserListView::GetPreviousFilePath(NString& path)
{
    if (groupDisplay)
        return groupDisplay->Groups().GetPreviousPath(path);
    if (!window || !FileList || FileCount <= 0)
        return false;
    int previous = CurrentListFile() - 1;
    if (previous < 0)
    {
        // Without wrap-around there is nothing before the first file, so the call fails and path
        // stays untouched.
        if (!AppSettings.ViewerWrapAround)
            return false;
        previous = FileCount - 1;
    }
    path = FileList[previous].Path;
    return true;
}

// False means that no path could be found. Otherwise SelectFile treats the file as a fresh choice,
// so it is also shown.
bool BrowserListView::SelectNextFile()
{
    NString path;
    if (!GetNextFilePath(path))
        return false;
    SelectFile(path);
    return true;
}

bool BrowserListView::SelectPreviousFile()
{
    NString path;
    if (!GetPreviousFilePath(path))
        return false;
    SelectFile(path);
    return true;
}

bool BrowserListView::SelectFirstFile()
{
    if (groupDisplay)
    {
        const auto& groups = groupDisplay->Groups().groups;
        // The sub-folders, if there are any, form the first group, so the first file is looked for
        // in the group after it.
        size_t g = !groups.empty() && groupDisplay->Groups().IsSubfolderGroup(groups.front()) ? 1 : 0;
        if (g >= groups.size() || groups[g].items.empty())
            return false;
        groupDisplay->SelectItemByPath(NString(groups[g].items.front().path));
        return true;
    }
    if (!window || !FileList || FileCount <= 0)
        return false;
    SelectFile(FileList[0].Path);
    return true;
}

bool BrowserListView::SelectLastFile()
{
    if (groupDisplay)
    {
        const auto& groups = groupDisplay->Groups().groups;
        // If the last group is the one of the sub-folders, there are no files behind it to select.
        if (groups.empty() || groups.back().items.empty() || groupDisplay->Groups().IsSubfolderGroup(groups.back()))
            return false;
        groupDisplay->SelectItemByPath(NString(groups.back().items.back().path));
        return true;
    }
    if (!window || !FileList || FileCount <= 0)
        return false;
    SelectFile(FileList[FileCount - 1].Path);
    return true;
}


std::u16string BrowserListView::AudioInfo(int item, int& playCount)
{
    // No record yet: ask for it and stand in.
    EnsureThumbnail(item, true);
    playCount = 0;
    return kAudioInfoStandIn;
}

// Gives the text of one cell, both for drawing and as the sort key of SortByAudioColumn. An
// unknown item, a column beyond the shown ones, or an audio column of a folder or of a file that
// is not sound gives an empty text.
std::u16string BrowserListView::ColumnText(int item, int column)
{
    const WCHAR* path = ItemPath(item);
    if (!path)
        return {};
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    const bool folder = item < folders;
    const FileEntry& entry = folder ? SubfolderList[item] : FileList[item - folders];
    switch (column)
    {
    case 0:
    {
        std::u16string name = FileNamePart(path);
        if (name.size() > 260)
            name.resize(260);
        return name;
    }
    case 1:
        return folder ? std::u16string(15, u' ') : FormatListFileSize(entry.Size);
    case 2:
    {
        WCHAR text[128] = {};
        if (!FormatFileTimeShort(&entry.LastWriteTime, text, 128, false, false))
            return {};
        return text;
    }
    default:
        break;
    }
    const int audio = ListStyle() == 3 ? AudioColumnOf(column) : -1;
    if (audio < 0 || folder || FileNameToFileType(path) != kFileTypeSND)
        return {};
    int playCount = 0;
    std::u16string info = AudioInfo(item, playCount);
    if (info.size() > 512)
        info.resize(512);
    // The play count is padded to five digits, so that comparing the texts orders them like
    // numbers: 42 becomes "00042" and stays ahead of "00100".
    if (audio == 0)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.5d", playCount);
        return Widen(text);
    }
    // Audio column j shows the j-th field of the tags (title is field 0).
    size_t from = 0;
    // Skips audio - 1 bars. For audio column 3 and the tags "A|B|C|D" it passes two bars and stops
    // at "C". Tags with too few fields give an empty text.
    for (int field = 0; field < audio - 1; ++field)
    {
        from = info.find(u'|', from);
        if (from == std::u16string::npos)
            return {};
        ++from;
    }
    // For the last field find returns npos, and npos - from is still larger than what remains, so
    // substr takes the rest of the text.
    std::u16string field = info.substr(from, info.find(u'|', from) - from);
    if (field.size() > 259)
        field.resize(259);
    return field;
}

// The control stores no texts, so it asks here whenever it needs a cell. The mask tells which
// parts it wants, and the others are left alone.
LRESULT BrowserListView::OnGetDispInfo(NMHDR* header)
{
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    if (!info)
        return 0;
    LVITEMW& item = info->item;
    // The control may still ask for a row that the arrays no longer have.
    if (item.iItem < 0 || item.iItem >= ItemCount())
        return 0;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
    {
        if (IsReport())
            CopyOut(ColumnText(item.iItem, item.iSubItem), item.pszText, std::min(item.cchTextMax, 261));
        else
            item.pszText[0] = 0;
    }
    if ((item.mask & LVIF_IMAGE) && IsReport())
    {
        const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
        if (item.iItem < folders)
            item.iImage = 0;
        else
        {
            // All files share image 1. The row's own icon is put there at the moment the control
            // asks for it, just before it draws the row.
            if (HICON icon = GetTypeIcon(ItemPath(item.iItem)); icon && smallImages)
                ImageList_ReplaceIcon(smallImages, 1, icon);
            item.iImage = 1;
        }
    }
    return 0;
}

// Asks the parent to show a newly selected file. Deselections and changes to the item already in
// FocusedItem are ignored, which is how FocusFile can move the selection silently.
LRESULT BrowserListView::OnItemChanged(NMHDR* header)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (!change || !(change->uNewState & LVIS_SELECTED) || change->iItem == FocusedItem)
        return 0;
    FocusedItem = change->iItem;
    if (FocusedItem < 0 || FocusedItem >= ItemCount())
        return 0;
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    // A sub-folder has nothing to show, so an image that is still open is closed instead.
    if (FocusedItem < folders)
    {
        if (CurrentImage && CurrentImage->image.valid)
            Main_CloseMedia();
        return 0;
    }
    // While several items are selected the shown file stays, so extending a selection does not
    // load each file on the way.
    if (GetSelectedCount() >= 2)
        return 0;
    // The message carries the file's index without the sub-folders.
    PostMessageW(parent, WM_APP_SHOWFILE, static_cast<WPARAM>(FocusedItem - folders), 0);
    return 0;
}

// The control asks stage by stage: the first two answers request a call for each row and then for
// each cell, and the colours are set in that last stage. During a drag the control draws by
// itself.
LRESULT BrowserListView::OnCustomDraw(NMHDR* header)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    if (!draw || InDrag)
        return CDRF_DODEFAULT;
    switch (draw->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        break;
    default:
        return CDRF_DODEFAULT;
    }
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    const bool odd = row % 2 == 1;
    const int column = draw->iSubItem;
    if (ListStyle() == 1)
    {
        draw->clrText = column != 0 ? RGB(60, 100, 0) : GetSysColor(COLOR_WINDOWTEXT);
        // A COLORREF has blue in its high byte, so the even rows get a faint blue tint and the odd
        // ones are white.
        draw->clrTextBk = odd ? 0xFFFFFF : 0xFFFAF7;
        return CDRF_DODEFAULT;
    }
    if (ListStyle() != 3)
        return CDRF_DODEFAULT;
    const int audio = AudioColumnOf(column);
    // Covers the three fixed columns, where audio is -1, and the play count, where it is 0. Audio
    // columns 1 to 6 take the MP3 colours and 7 to 12 the codec colours.
    if (audio <= 0)
    {
        draw->clrText = colours[kBasicText];
        draw->clrTextBk = colours[odd ? kBasicBack : kBasicBack2];
    }
    else if (audio <= 6)
    {
        draw->clrText = colours[kMp3Text];
        draw->clrTextBk = colours[odd ? kMp3Back : kMp3Back2];
    }
    else
    {
        draw->clrText = colours[kCodecText];
        draw->clrTextBk = colours[odd ? kCodecBack : kCodecBack2];
    }
    // The selection is asked of the control, because the state in the draw structure is unreliable
    // for lists with LVS_SHOWSELALWAYS.
    const auto state =
        static_cast<UINT>(SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED));
    if ((state & LVIS_SELECTED) && boldFont)
    {
        SelectObject(draw->nmcd.hdc, boldFont);
        // Without this answer the control would not take up the font just selected into the device
        // context.
        return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
}

// Applies to style 3 alone. The check marks come from AudioColumnShown, and the entry chosen is
// mapped back to its column by AudioColumnOfCommand.
LRESULT BrowserListView::ShowAudioColumnMenu()
{
    if (ListStyle() != 3)
        return 1;
    HMENU resource = LoadMenuW(InstanceHandle, u"AUDIOFOLDERCOLUMNPOPUP");
    if (!resource)
        return 1;
    HMENU popup = GetSubMenu(resource, 0);
    if (popup)
    {
        ApplyAudioFolderHeaderTexts(popup);
        for (int j = 0; j < kSettingsAudioColumns; ++j)
            CheckMenuItem(popup, kAudioColumnCommands[j],
                          MF_BYCOMMAND | (AudioColumnShown[j] ? MF_CHECKED : MF_UNCHECKED));
        if (AppSettings.GeneralOwnerdrawnMenu)
            SetMenuOwnerDraw(popup, true);
        POINT at{};
        GetCursorPos(&at);
        at.x -= 10;
        at.y -= 40;
        NWinApp* app = NGetWinApp();
        NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
        if (thread && thread->menuBar)
            thread->menuBar->TrackPopupMenu(popup, at.x, at.y, TPM_LEFTALIGN | TPM_TOPALIGN);
        else
            TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, parent, nullptr);
    }
    // Destroying the loaded menu also frees the popup, which is its submenu.
    DestroyMenu(resource);
    return 1;
}

// Sorts FileList itself in place with an insertion sort, so the rows and the files keep the same
// order. Sub-folders stay in front, and column is a list column number of 3 or more.
void BrowserListView::SortByAudioColumn(int column)
{
    if (!window || ListStyle() != 3 || column <= 2)
        return;
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    // A newly chosen column starts in descending order, and sorting the same one again reverses
    // it. This has to come before AudioSortColumn is overwritten below.
    AudioSortDescending = column != AudioSortColumn ? 1 : (AudioSortDescending ? 0 : 1);
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    if (FileList)
        for (int k = 1; k < FileCount; ++k)
            for (int j = k; j > 0; --j)
            {
                const std::u16string later = ColumnText(folders + j, column);
                const std::u16string earlier = ColumnText(folders + j - 1, column);
                const int order = lstrcmpiW(later.c_str(), earlier.c_str());
                // Equal texts stop the move as well, so files with the same value keep their
                // order. Those before k are already sorted, which is why the first pair in order
                // ends the inner loop.
                if (AudioSortDescending ? order <= 0 : order >= 0)
                    break;
                std::swap(FileList[j], FileList[j - 1]);
            }
    AudioSortColumn = column;
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

// Returns true when the notification was handled, with result as the answer for its sender.
// Without a list control, as in the grouped view, it handles nothing.
bool BrowserListView::OnNotify(NMHDR* header, LRESULT& result)
{
    if (!header || !window)
        return false;
    result = 0;
    const HWND listHeader = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0));
    // The header is a window of its own, so its right click does not come from the list's handle
    // and has to be tested first.
    if (listHeader && header->hwndFrom == listHeader && header->code == NM_RCLICK)
    {
        result = ShowAudioColumnMenu();
        return true;
    }
    if (header->hwndFrom != GetHwnd())
        return false;
    switch (header->code)
    {
    case LVN_GETDISPINFOW:
        OnGetDispInfo(header);
        return true;
    case LVN_ITEMCHANGED:
        OnItemChanged(header);
        UpdateToolStates();
        return true;
    case LVN_BEGINLABELEDITW:
        result = OnBeginLabelEdit(header);
        return true;
    case LVN_ENDLABELEDITW:
        result = OnEndLabelEdit(header);
        return true;
    case LVN_BEGINDRAG:
        BeginDrag(header);
        return true;
    case NM_CUSTOMDRAW:
        result = OnCustomDraw(header);
        return true;
    case LVN_COLUMNCLICK:
    {
        const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
        if (ListStyle() == 3 && column > 2)
            SortByAudioColumn(column);
        else
        {
            // A click on the current sort column reverses the direction. Another column becomes
            // the sort order and keeps the direction as it is.
            if (column == AppSettings.GeneralSortOrder)
                AppSettings.GeneralSortAscending = AppSettings.GeneralSortAscending ? 0 : 1;
            AppSettings.GeneralSortOrder = column;
            // The files are not sorted here: the settings are changed first, and the posted
            // message leaves the rest to the parent.
            PostMessageW(parent, WM_APP_BROWSEHISTORYFOLDER, 0, 0);
        }
        return true;
    }
    default:
        return false;
    }
}

// Returns the object behind a list window, or null. The window must exist and run SubclassProc
// before its user data is read, since in a foreign window that value could be anything. The last
// test rejects an object that has moved on to another window.
BrowserListView* BrowserListView::FromWindow(HWND list)
{
    if (!list || !IsWindow(list) ||
        GetWindowLongPtrW(list, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&BrowserListView::SubclassProc))
        return nullptr;
    auto* self = reinterpret_cast<BrowserListView*>(GetWindowLongPtrW(list, GWLP_USERDATA));
    return self && self->window == list ? self : nullptr;
}

// Finds the view that a notification belongs to. The sender is either the list itself or a child
// such as its header, whose parent is the list. False means that no view took it.
bool BrowserListView::RouteNotify(NMHDR* header, LRESULT& result)
{
    if (!header || !header->hwndFrom)
        return false;
    BrowserListView* self = FromWindow(header->hwndFrom);
    if (!self)
        self = FromWindow(GetParent(header->hwndFrom));
    return self && self->OnNotify(header, result);
}
