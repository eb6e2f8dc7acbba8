// Registration and removal of the program's file associations, verbs and list type.
#include "settings/FileAssociations.h"

#include "platform/kernel/Utf.h"
#include "settings/AutoPlayHandler.h"
#include "settings/DesktopIntegration.h"
#include "settings/PageHelpers.h"
#include "settings/SettingsPages.h"

namespace
{
// The page's boxes of the four extras.
constexpr int kExtraFolderBox = 1036;
// Here the four ids merely pick a case in BoxChecked; no control is looked up by them. The page
// keeps its own constants with the same numbers.
constexpr int kExtraDriveBox = 1037;
constexpr int kExtraListBox = 1038;
constexpr int kExtraAutoPlayBox = 1039;
// The index of the first plug-in row of the image list.
constexpr int kFirstPlugInRow = 51;
// The FAX row, left out of "all images".
constexpr int kFaxRow = 11;

// A null pointer becomes an empty string, because building a std::u16string from null is
// undefined.
std::u16string WideText(const WCHAR* text) { return text ? text : u""; }

// Gives UTF-8 for the desktop entries. A missing or empty language text yields the fallback, so a
// verb is not left without a caption.
std::string LanguageText(const WCHAR* key, const char* fallback)
{
    NString text = settingspages::PageText(u"Messages", key);
    const WCHAR* value = text;
    return value && *value ? Utf16ToUtf8(value) : fallback;
}

// The page's box, when the window is a live association page.
bool BoxChecked(HWND page, int id)
{
    // From the command line the page is null, so no dialog is found, every box counts as clear and
    // registerExtras alone decides the extras.
    const Settings_FileAssociationsDlg* dialog = Settings_FileAssociationsDlg::FromPageWindow(page);
    if (!dialog)
        return false;
    switch (id)
    {
    case kExtraFolderBox: return dialog->FolderVerbChecked();
    case kExtraDriveBox: return dialog->DriveVerbChecked();
    case kExtraListBox: return dialog->ListTypeChecked();
    case kExtraAutoPlayBox: return dialog->AutoPlayChecked();
    default: return false;
    }
}

// The row's check box in the list: the state image index minus one.
bool RowChecked(HWND list, int index)
{
    // State image 2 is the ticked box: a state of 0x2000 shifted right by 12 gives 2, while 0x1000
    // gives 1 and means unticked.
    const LRESULT state = SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK);
    return ((static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// The flag wins without asking the list. A null or destroyed list counts as unchecked, which is
// how "-u" makes every row unwanted without any window.
bool Wanted(BYTE all, HWND list, int index)
{
    if (all)
        return true;
    return list && IsWindow(list) && RowChecked(list, index);
}

void Register(const FileAssociationKind& kind)
{
    for (const std::u16string& extension : kind.extensions)
        SetExtensionProgId(extension.c_str(), kind.progId.c_str());
    RegisterProgId(kind.progId.c_str(), kind.icon.c_str());
}

// Removal of an owned row: the extensions the platform has kinds of go back to them, the rest
// are deleted.
void Remove(const FileAssociationKind& kind)
{
    // Apply has tested the probe alone, and its answer stands for the whole row: every extension
    // of the kind is handled here, with no further ownership test.
    for (const std::u16string& extension : kind.extensions)
    {
        // Points into kind.handBack, which outlives the loop. If an extension were listed twice,
        // the last pair would win.
        const std::u16string* platformKind = nullptr;
        for (const auto& [own, handed] : kind.handBack)
            if (own == extension)
                platformKind = &handed;
        if (platformKind)
            SetExtensionProgId(extension.c_str(), platformKind->c_str());
        else
            DeleteClassesKey(HKEY_CURRENT_USER, extension.c_str());
    }
    DeleteClassesKey(HKEY_CURRENT_USER, kind.progId.c_str());
}

// Three outcomes: register, remove or leave alone. With "-i" (allImages 1, removeUnchecked 0) the
// video rows are unwanted but stay as they are, and the flag is tested first, so ownership is not
// even asked.
void Apply(const FileAssociationKind& kind, bool wanted, BYTE removeUnchecked)
{
    if (wanted)
        Register(kind);
    else if (removeUnchecked && IsExtensionOwned(kind.progId.c_str(), kind.probe.c_str()))
        Remove(kind);
}

// The verb's entry, or its removal from the user's files under both roots.
void ApplyVerb(bool wanted, const NString& key, void (*registerVerb)())
{
    if (wanted)
    {
        registerVerb();
        return;
    }
    // DeleteClassesKey finds the verb by comparing this key with the default names of a new
    // FileAssociationTables, so a context with other key names would remove nothing. It does not
    // read the root, so both calls reach the same entry.
    DeleteClassesKey(HKEY_CURRENT_USER, key);
    DeleteClassesKey(HKEY_CLASSES_ROOT, key);
}

// Marks the run's object as the one every step of the run works on.
class ActiveRun
{
public:
    // The member is built before this body runs, so the published pointer refers to a finished
    // object. Runs must not nest: the destructor sets null instead of restoring an earlier
    // pointer.
    ActiveRun() { DesktopIntegration::Active() = &integration; }
    ~ActiveRun()
    {
        // The pointer is cleared before Commit and before the member is destroyed, so no later
        // call can reach a dying object through Active(). Commit comes once, after all steps of
        // the run.
        DesktopIntegration::Active() = nullptr;
        integration.Commit();
    }
    // A copy would commit a second time and clear the shared pointer while the first run was still
    // working.
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    DesktopIntegration integration;
};
} // namespace

void ApplyFileAssociations(HWND page, HWND imageList, HWND videoList, HWND audioList, BYTE allImages,
                           BYTE allVideos, BYTE allAudio, BYTE removeUnchecked, BYTE registerExtras)
{
    // The default context is enough: RegisterFileAssociations reads its two verb keys and none of
    // its row tables.
    const FileAssociationTables context;
    RegisterFileAssociations(context, page, imageList, videoList, audioList, allImages, allVideos, allAudio,
                             removeUnchecked, registerExtras);
}

void RegisterFileAssociations(const FileAssociationTables& context, HWND page, HWND imageList, HWND videoList,
                              HWND audioList, BYTE allImages, BYTE allVideos, BYTE allAudio, BYTE removeUnchecked,
                              BYTE registerExtras)
{
    {
        // The enclosing block ends the run, and so commits it, before the shell is told of the
        // change below. Moving the notification inside would announce associations that are not
        // committed yet.
        ActiveRun run;
        ApplyVerb(BoxChecked(page, kExtraFolderBox) || registerExtras, context.folderVerbKey, RegisterFolderVerb);
        ApplyVerb(BoxChecked(page, kExtraDriveBox) || registerExtras, context.driveVerbKey, RegisterDriveVerb);

        // The list type does not go through Apply: on removal its extensions are released
        // directly, without looking at handBack.
        const FileAssociationKind listKind = ListAssociationKind();
        if (BoxChecked(page, kExtraListBox) || registerExtras)
            Register(listKind);
        else if (removeUnchecked && IsExtensionOwned(listKind.progId.c_str(), listKind.probe.c_str()))
            for (const std::u16string& extension : listKind.extensions)
                DeleteClassesKey(HKEY_CURRENT_USER, extension.c_str());

        // Unlike the two verbs, a clear AutoPlay box leaves the handler in place unless
        // removeUnchecked is set.
        if (BoxChecked(page, kExtraAutoPlayBox) || registerExtras)
            RegisterAutoPlayHandler();
        else if (removeUnchecked)
            UnregisterAutoPlayHandler();

        const std::span<const FileAssociationRow> videos = VideoAssociationRows();
        for (size_t i = 0; i < videos.size(); ++i)
            Apply(AssociationKindOf(videos[i]), Wanted(allVideos, videoList, static_cast<int>(i)), removeUnchecked);
        const std::span<const FileAssociationRow> audio = AudioAssociationRows();
        for (size_t i = 0; i < audio.size(); ++i)
            Apply(AssociationKindOf(audio[i]), Wanted(allAudio, audioList, static_cast<int>(i)), removeUnchecked);
        const std::span<const FileAssociationRow> images = ImageAssociationRows();
        for (size_t i = 0; i < images.size(); ++i)
        {
            const int index = static_cast<int>(i);
            // Passing 0 as the "all" flag leaves the FAX row to its own check box. With "-i" there
            // is no list, so FAX is not registered.
            const bool wanted = index == kFaxRow ? Wanted(0, imageList, index) : Wanted(allImages, imageList, index);
            Apply(AssociationKindOf(images[i]), wanted, removeUnchecked);
        }
        // Plug-ins sit behind the built-in rows of the image list: the first is read from list row
        // 51, the third from row 53. kFirstPlugInRow must therefore equal the number of built-in
        // image rows, or boxes of other rows would be read.
        const std::vector<FileAssociationKind> plugIns = PlugInAssociationKinds();
        for (size_t i = 0; i < plugIns.size(); ++i)
            Apply(plugIns[i], Wanted(allImages, imageList, kFirstPlugInRow + static_cast<int>(i)), removeUnchecked);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void SetExtensionProgId(const WCHAR* extension, const WCHAR* progId)
{
    WithDesktopIntegration([&](DesktopIntegration& integration)
                           { integration.SetExtensionProgId(WideText(extension), WideText(progId)); });
}

// Register calls this once per wanted kind, so a run with fifty wanted rows asks for the same
// program entry fifty times; RegisterProgram has to bear the repeats.
void RegisterProgId(const WCHAR*, const WCHAR*)
{
    // Every kind opens through the one entry; its icon is the program's.
    WithDesktopIntegration([](DesktopIntegration& integration) { integration.RegisterProgram(); });
}

void RegisterFolderVerb()
{
    // In a desktop entry %f stands for a single path, here the chosen folder. The page asks for
    // this entry with the same MIME type to set its box, so the two places must change together.
    const std::string name = LanguageText(u"BrowseFolder", "Browse with Orvanta Vistrel");
    WithDesktopIntegration([&](DesktopIntegration& integration)
                           { integration.AddHiddenEntry(kFolderVerbEntryName, name, "-t=%f", {"inode/directory"}); });
}

void RegisterDriveVerb()
{
    const std::string name = LanguageText(u"BrowseDrive", "Browse with Orvanta Vistrel");
    WithDesktopIntegration([&](DesktopIntegration& integration)
                           { integration.AddHiddenEntry(kDriveVerbEntryName, name, "-t=%f", {"inode/mount-point"}); });
}

bool IsExtensionOwned(const WCHAR* progId, const WCHAR* extension)
{
    // During a run the question goes to the object the earlier steps worked on. Outside a run a
    // temporary object answers and is not committed, since nothing was changed.
    if (DesktopIntegration* active = DesktopIntegration::Active())
        return active->IsExtensionOwned(WideText(progId), WideText(extension));
    DesktopIntegration integration;
    return integration.IsExtensionOwned(WideText(progId), WideText(extension));
}

void DeleteClassesKey(HKEY, const WCHAR* name)
{
    const std::u16string key = WideText(name);
    const FileAssociationTables names;
    WithDesktopIntegration(
        [&](DesktopIntegration& integration)
        {
            // The leading dot tells an extension from the other names. A null or empty name, like
            // the ProgID of an ordinary row, matches no case and changes nothing.
            if (!key.empty() && key[0] == u'.')
                integration.ReleaseExtension(key);
            else if (key == static_cast<const WCHAR*>(names.folderVerbKey))
                integration.RemoveHiddenEntry(kFolderVerbEntryName);
            else if (key == static_cast<const WCHAR*>(names.driveVerbKey))
                integration.RemoveHiddenEntry(kDriveVerbEntryName);
            else if (key == u"TVQ.AUTOPLAY")
                integration.RemoveHiddenEntry(kAutoPlayEntryName);
        });
}
