// The welcome wizard's import page and the imports from an older installed version.
#include "settings/WelcomeImportPage.h"

#include "app/AppLog.h"
#include "app/ProductNames.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/DialogTexts.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"
#include "browser/BrowserAlbumTreeView.h"
#include "browser/FolderHistory.h"
#include "fileops/PhotoBackUpHandler.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "settings/CheckedFormat.h"
#include "settings/OpenWithDefaults.h"
#include "settings/SettingsHost.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int kImportVersionList = 1066;
constexpr int kImportButtonImage = 9;
// A path buffer's length in UTF-16 units with its terminator, so JoinedImportPath keeps at most
// 259 characters.
constexpr int kImportPathUnits = 260;
// 16 MiB, or 16,777,216 bytes. ReadImportBytes refuses a larger file before it allocates anything
// for it.
constexpr size_t kMostImportedFileBytes = 16u << 20;
constexpr WCHAR kStylesFile[] = u"EditObjectStyles.ini";
constexpr WCHAR kImportedPhotosFile[] = u"ImportedPhotos.ini";
// The order must match kButtons and kStatuses in the header: OnCommand turns a button's position
// in kButtons into the kind, and ShowFinished indexes the buttons and statuses with it. Id 1049
// stands at position 2, so it runs kStyles.
enum ImportKind : size_t
{
    kBookmarks,
    kBackups,
    kStyles,
    kAlbums,
    kImportedPhotos,
    kSettings
};

// Builds the numbered value names under which the older key stores its lists. With
// "BrowserAlbums", 3, "Item" and 2 it gives "BrowserAlbums3Item2"; with "ItemCount" and no second
// number it gives "BrowserAlbums3ItemCount". A second number of 0 is left out, which suits lists
// whose items count from 1.
std::u16string ImportValueName(const char16_t* prefix, int number, const char16_t* middle = nullptr, int second = 0)
{
    std::u16string name = prefix;
    name += Utf8ToUtf16(std::to_string(number));
    if (middle)
    {
        name += middle;
        if (second > 0)
            name += Utf8ToUtf16(std::to_string(second));
    }
    return name;
}

// Counts stored in the older key are outside input: none reads past the values the key holds.
int OlderStoredCount(NRegistry& registry, const OlderVersionSource& source, const WCHAR* name)
{
    // Both start at 0, so a count that cannot be taken leaves an upper bound of 0 and the caller's
    // loop does not run.
    DWORD subKeys = 0, values = 0;
    registry.CountSubKeysAndValues(source.keyPath, subKeys, values);
    // A stored 500 in a key with 40 values becomes 40, and a negative number becomes 0. The bound
    // counts the key's values of whatever name, so a list can still have gaps and callers must
    // expect empty items. The cap of 1,048,576 keeps the conversion to int in range.
    return std::clamp(registry.ReadInt(source.keyPath, name, 0), 0, static_cast<int>(std::min<DWORD>(values, 1u << 20)));
}

// A path list's item: scrambled for the version that stored it so; empty when missing.
NString ReadOlderListItem(NRegistry& registry, const OlderVersionSource& source, const std::u16string& name)
{
    NString text;
    if (source.scrambled)
        registry.ReadStringScrambled(source.keyPath, name.c_str(), u"", text);
    else
        registry.ReadString(source.keyPath, name.c_str(), u"", text);
    return text;
}

// A path joined part by part, none beyond the path's limit.
NString JoinedImportPath(const NString& folder, const WCHAR* part)
{
    // The separator is added only where the folder does not end in one: "/a" and "/a/" joined with
    // "b" both give "/a/b".
    NString path = folder;
    if (path.IsEmpty() || path[path.GetLength() - 1] != u'/')
        path += u'/';
    path += part;
    return path.GetLength() < kImportPathUnits ? path : path.Left(kImportPathUnits - 1);
}

// The per-user application data folder, under which ImportOlderFile looks for the older version's
// files. It is empty when the system cannot name it.
NString ImportRoamingFolder()
{
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return NString(u"");
    return NString(folder);
}

// True only for an existing path that is not a folder. A null or empty path is answered without
// asking the file system.
bool IsImportFile(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the file whole or answers false: when it cannot be opened, is over the size limit or
// yields fewer bytes than its size. After false the contents of bytes mean nothing and must not be
// used.
bool ReadImportBytes(const WCHAR* path, std::string& bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    // The limit is checked before the size is narrowed to size_t and DWORD, so neither conversion
    // can cut it.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) <= kMostImportedFileBytes;
    if (read)
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file counts as read, with no call to ReadFile.
        read = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                                 got == bytes.size());
    }
    CloseHandle(file);
    return read;
}

// Looks for the little-endian byte order mark FF FE. Without it the file is taken as UTF-8, both
// when its lines are split and when text is appended to it.
bool IsUtf16Text(const std::string& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// The file's lines as text, whole whatever they hold, without their line ends.
std::vector<std::u16string> ImportTextLines(const std::string& bytes)
{
    // UTF-16 units are put together low byte first, starting behind the two-byte mark; an odd last
    // byte is dropped. In the other case a three-byte UTF-8 mark is cut off, so that it does not
    // become part of the first line.
    std::u16string text;
    if (IsUtf16Text(bytes))
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    else
        text = Utf8ToUtf16(bytes.starts_with("\xEF\xBB\xBF") ? std::string_view(bytes).substr(3) : std::string_view(bytes));
    std::vector<std::u16string> lines;
    // Splits at line feeds and takes one carriage return off each line's end. "a\r\n\r\nb" gives
    // "a", an empty line and "b"; a line feed at the very end adds no further empty line.
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Text appended in the encoding the file already has.
bool AppendImportText(const WCHAR* path, const std::u16string& text, bool utf16)
{
    // No byte order mark is written, because the text goes behind what the file already holds.
    // UTF-16 units are stored low byte first, as ImportTextLines reads them.
    std::string bytes;
    if (utf16)
        for (char16_t c : text)
        {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    else
        bytes = Utf16ToUtf8(text);
    // Opens an existing file only, so a target that has vanished is not created anew. Others
    // cannot open it while the text is being added.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // The order matters: a new handle stands at the file's start, so writing without the move to
    // the end would overwrite what is there. A short write counts as failure.
    const bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

NString ImportProgramFolder()
{
    NString folder;
    GetProgramFolder(folder);
    return folder;
}
} // namespace

// Turns the name chosen in the list into what the imports need. A null name becomes an empty one,
// and only an exact match with version 19's name turns scrambled reading on.
OlderVersionSource OlderVersionSourceFor(const WCHAR* name)
{
    OlderVersionSource source;
    source.name = name ? name : u"";
    source.keyPath = OlderVersionKeyPath(source.name);
    source.scrambled = source.name.Compare(OlderVersionName(19)) == 0;
    return source;
}

// Keeps the order of kOlderVersions, on which the page relies when it selects the last name as the
// newest. The program path found along the way serves only as the test for an installation.
std::vector<NString> OfferedOlderVersions()
{
    std::vector<NString> names;
    for (int version : kOlderVersions)
    {
        NString program;
        if (FindOlderVersionProgram(program, version))
            names.push_back(OlderVersionName(version));
    }
    return names;
}

// The answer is the stored count, not the number added: with five stored bookmarks, one of them
// empty and two already listed, two are appended and 5 is returned.
int ImportOlderBookmarks(const OlderVersionSource& source)
{
    // The browser's list is the stored one once the browser has shown; before, it is read first
    // so that storing it keeps what was there.
    SettingsHost* host = GetSettingsHost();
    if (!host || !host->BrowserShown())
        LoadFavourites();
    NRegistry registry(HKEY_CURRENT_USER);
    const int count = OlderStoredCount(registry, source, u"BrowserBookmarksCount");
    for (int i = 1; i <= count; ++i)
    {
        const NString bookmark = ReadOlderListItem(registry, source, ImportValueName(u"BrowserBookmarks", i));
        // A missing entry names no folder: it is left out, not made a bookmark.
        if (bookmark.IsEmpty())
            continue;
        // The search covers the entries appended by this loop too, so a bookmark stored twice in
        // the older key is added once. The comparison is exact, so names that differ in case are
        // both kept.
        if (std::none_of(Favourites.begin(), Favourites.end(),
                         [&](const NString& entry) { return entry.Compare(bookmark) == 0; }))
            Favourites.push_back(bookmark);
    }
    SaveFavourites();
    return count;
}

// The number shown is the difference between the originals counted before and after the merge.
// Without a current backup handler nothing is merged and the answer is 0.
int ImportOlderBackups(const OlderVersionSource& source)
{
    PhotoBackUpHandler* backups = CurrentPhotoBackUps();
    if (!backups)
        return 0;
    int before = 0, after = 0, files = 0;
    uint64_t bytes = 0;
    backups->GetStatistics(before, files, bytes);
    NRegistry registry(HKEY_CURRENT_USER);
    NString base;
    registry.ReadString(source.keyPath, u"PhotoBackupBaseFolder", u"Unknown", base);
    // The older backups lie in base folder, maker folder, version name and "PhotoBackUp", one
    // inside the other. The base folder comes from the older key, since the user could have set it
    // there.
    const NString folder = JoinedImportPath(JoinedImportPath(JoinedImportPath(base, kMakerFolder), source.name), u"PhotoBackUp");
    // The older versions before 19 kept their backups plain: they are scrambled on copying.
    backups->MergeBackupsFrom(folder, !source.scrambled);
    backups->GetStatistics(after, files, bytes);
    // Keeps the status from showing a negative number should the second count be lower than the
    // first.
    return std::max(0, after - before);
}

// Zero also covers an older file that is over the size limit or cannot be read. The older bytes
// are read before the target is looked at, so nothing is touched when there is nothing to import.
int ImportOlderFile(const OlderVersionSource& source, const WCHAR* fileName)
{
    const NString older = JoinedImportPath(JoinedImportPath(JoinedImportPath(ImportRoamingFolder(), kMakerFolder), source.name), fileName);
    std::string sourceBytes;
    if (!IsImportFile(older) || !ReadImportBytes(older, sourceBytes))
        return 0;
    WCHAR target[MAX_PATH] = {};
    if (!PerUserFilePath(fileName, true, target, MAX_PATH))
        return 1;
    std::string targetBytes;
    if (!IsImportFile(target) || !ReadImportBytes(target, targetBytes))
    {
        // Copies byte for byte, which keeps the older file's encoding. The last argument makes the
        // copy fail if the target exists, so a current file that merely could not be read is not
        // overwritten.
        CopyFileW(older, target, TRUE);
        return 1;
    }
    // The leading line end closes the target's last line in case it has none; otherwise the
    // comment would be glued to it.
    std::u16string text = u"\r\n; Imported from ";
    text += static_cast<const WCHAR*>(source.name);
    text += u":\r\n";
    for (const std::u16string& line : ImportTextLines(sourceBytes))
        text += line + u"\r\n";
    // The target's encoding decides, not the source's: lines from an older UTF-16 file go into a
    // UTF-8 target as UTF-8.
    AppendImportText(target, text, IsUtf16Text(targetBytes));
    return 1;
}

// All albums are collected from the registry first and then added in one go, so the current albums
// are stored once. The answer is the stored count, which includes albums left out for having no
// files.
int ImportOlderAlbums(const OlderVersionSource& source)
{
    NRegistry registry(HKEY_CURRENT_USER);
    const int count = OlderStoredCount(registry, source, u"BrowserAlbumsCount");
    std::vector<Album> imported;
    for (int n = 1; n <= count; ++n)
    {
        Album album;
        album.Name = ReadOlderListItem(registry, source, ImportValueName(u"BrowserAlbums", n));
        if (album.Name.IsEmpty())
            album.Name = u"No Name";
        // The item count is limited in the same way as the album count. For the second album it is
        // read from "BrowserAlbums2ItemCount" and its files from "BrowserAlbums2Item1" onwards.
        const int items = OlderStoredCount(registry, source, ImportValueName(u"BrowserAlbums", n, u"ItemCount").c_str());
        for (int i = 1; i <= items; ++i)
            if (NString file = ReadOlderListItem(registry, source, ImportValueName(u"BrowserAlbums", n, u"Item", i)); !file.IsEmpty())
                album.Files.push_back(file);
        if (!album.Files.empty())
            imported.push_back(std::move(album));
    }
    SettingsHost* host = GetSettingsHost();
    // While the browser's tree exists the albums go in through it, so that what it shows and what
    // it saves stay the same. Otherwise the stored list is read, extended at its end and written
    // back whole.
    if (BrowserAlbumTreeView* tree = host ? host->AlbumTree() : nullptr)
    {
        for (const Album& album : imported)
            tree->AddFilesToAlbum(album, false);
        tree->SaveAlbums();
    }
    else
    {
        std::vector<Album> albums = ReadStoredAlbums();
        albums.insert(albums.end(), imported.begin(), imported.end());
        WriteStoredAlbums(albums);
    }
    return count;
}

int ImportOlderSettings(const OlderVersionSource& source)
{
    // Must be taken before LoadSettings, which overwrites the skin name in AppSettings with the
    // older version's.
    const NString skin = AppSettings.SkinName;
    LoadSettings(source.scrambled, nullptr, nullptr, source.keyPath);
    SettingsHost* host = GetSettingsHost();
    if (host)
        host->ImportGeoTaggingSettings(source.keyPath);
    if (AppSettings.SkinName.Compare(skin) != 0)
    {
        // A skin is looked for by its own settings file: the name "Dark" needs Skins/Dark/Dark.ini
        // in the program folder. An empty name would build a meaningless path, so it is ruled out
        // first and becomes "Default".
        const NString folder = JoinedImportPath(JoinedImportPath(ImportProgramFolder(), u"Skins"), AppSettings.SkinName);
        if (AppSettings.SkinName.IsEmpty() || !IsImportFile(JoinedImportPath(folder, NString(AppSettings.SkinName + u".ini"))))
            AppSettings.SkinName = u"Default";
        if (host)
            host->ApplySkin(AppSettings.SkinName);
    }
    return 1;
}

// ---- the page ----

WelcomeWizard_Page4Dlg::WelcomeWizard_Page4Dlg(HWND parent) : WelcomeWizardPage(kResource, parent) {}

void WelcomeWizard_Page4Dlg::ApplyLanguageTexts() { ApplyWelcomeWizardPage4DlgTexts(hwnd); }

// Controls are attached only while their wrappers hold no window, which pairs with the detaching
// in OnDestroy. With no older version to offer, both the list and the buttons are disabled.
BOOL WelcomeWizard_Page4Dlg::OnInitDialog()
{
    WelcomeWizardPage::OnInitDialog();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (!buttons[i].GetHwnd())
            buttons[i].AttachDlgButton(kButtons[i], this, kImportButtonImage);
        if (!statuses[i].GetHwnd())
            statuses[i].AttachDlgItem(kStatuses[i], this);
        statuses[i].SetItalic(true);
    }
    if (!versions.GetHwnd())
        versions.AttachDlgItem(kImportVersionList, this);
    for (const NString& name : OfferedOlderVersions())
        versions.AddString(name);
    const int count = static_cast<int>(versions.GetCount());
    // The names run from oldest to newest, so the last one selects the newest version.
    if (count > 0)
        versions.SetCurSel(count - 1);
    else
    {
        ::EnableWindow(versions.GetHwnd(), FALSE);
        EnableButtons(false);
    }
    // Set last: until then OnCommand ignores selection changes, so filling the list cannot turn
    // the buttons on.
    initialised = true;
    return TRUE;
}

// Switches all six buttons, also those already used. Choosing another version therefore offers
// every import again, while the statuses keep their earlier results.
void WelcomeWizard_Page4Dlg::EnableButtons(bool on)
{
    for (NButton& button : buttons)
        ::EnableWindow(button.GetHwnd(), on);
}

// Returns the number for the kind's status text. The kind comes from a position in kButtons, so
// the default case is reached only by the last one, the settings.
int WelcomeWizard_Page4Dlg::RunImport(size_t kind, const OlderVersionSource& source)
{
    switch (kind)
    {
    case kBookmarks: return ImportOlderBookmarks(source);
    case kBackups: return ImportOlderBackups(source);
    case kStyles: return ImportOlderFile(source, kStylesFile);
    case kAlbums: return ImportOlderAlbums(source);
    case kImportedPhotos: return ImportOlderFile(source, kImportedPhotosFile);
    default: return ImportOlderSettings(source);
    }
}

void WelcomeWizard_Page4Dlg::ShowFinished(size_t kind, int number)
{
    NString format;
    if (NAppServices* app = NGetApp())
        format = app->GetLanguage().GetText(u"Dlg_WelcomeWizardPage4", u"ImportMsgFinished", true);
    // The language's text is outside input: its specifiers must take the one number.
    const NString text = FormatChecked(format, u"Done: %d", {static_cast<long long>(number)});
    HWND status = statuses[kind].GetHwnd();
    SetWindowTextW(status, text);
    // Italic marks an import that has not run and bold one that has.
    statuses[kind].SetItalic(false);
    statuses[kind].SetBold(true);
    InvalidateRect(status, nullptr, TRUE);
    ::EnableWindow(buttons[kind].GetHwnd(), FALSE);
}

LRESULT WelcomeWizard_Page4Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kImportVersionList && code == CBN_SELCHANGE && initialised && IsWindowEnabled(versions.GetHwnd()))
        EnableButtons(true);
    // Relies on the button ids being unique in kButtons; a click on any other control finds
    // nothing here and just goes on to the base class.
    const auto button = std::find(kButtons.begin(), kButtons.end(), id);
    if (code == BN_CLICKED && button != kButtons.end())
    {
        const int selected = static_cast<int>(versions.GetCurSel());
        NString name;
        // No selection gives a negative index, which leaves the name empty and starts no import.
        if (selected >= 0)
            versions.GetLBText(selected, name);
        if (!name.IsEmpty())
        {
            const size_t kind = static_cast<size_t>(button - kButtons.begin());
            // The import runs to its end inside the click, before the status changes and the
            // button is disabled.
            ShowFinished(kind, RunImport(kind, OlderVersionSourceFor(name)));
        }
    }
    return WelcomeWizardPage::OnCommand(wParam, lParam);
}

// Imports have already run at their clicks, so accepting the page only records that the wizard
// need not appear again. Cancelling does the same in the base class.
BOOL WelcomeWizard_Page4Dlg::OnOK()
{
    StopShowingWelcomeWizard();
    return 1;
}

// The wrappers let go of their controls before the base class finishes. Their window handles must
// be empty again for OnInitDialog to attach them to a new window.
void WelcomeWizard_Page4Dlg::OnDestroy()
{
    for (NButton& button : buttons)
        if (button.GetHwnd())
            button.Detach();
    for (NStatic& status : statuses)
        if (status.GetHwnd())
            status.Detach();
    if (versions.GetHwnd())
        versions.Detach();
    WelcomeWizardPage::OnDestroy();
}
