// The freedesktop files of the program's associations, read once and written once per run.
#include "settings/DesktopIntegration.h"

#include "base/ProgramFolder.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/MimeApps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace tvq::shell;

namespace
{
// Gathers the association changes of a run in memory and puts them on disk in one go. The
// constructor loads mimeapps.list into list and listRead, and the types of the program's entry
// into entryTypes. The calls that follow edit only list, the sets added and released, and the
// pending hidden entries, and the extension calls agree on a type through AssociationMimeType.
// Commit writes the entries first and the list last, because the list is trimmed to entries that
// exist by then. The destructor writes nothing, so changes without a later Commit are lost.
constexpr size_t kPackageLimit = 4u << 20;
constexpr char kOwnTypeHead[] = "/x-orvanta-vistrel-";
constexpr char kExtensionTypeHead[] = "application/x-orvanta-vistrel-ext-";

bool HasHead(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// Folds ASCII only, independent of the locale. Each UTF-16 unit from 0x80 up becomes one '_', so
// the result is plain ASCII and has as many characters as the input has units.
std::string IntegrationLower(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : (c < 0x80 ? c : '_'));
    return out;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) { return IntegrationLower(a) == IntegrationLower(b); }

// An extension as a glob and a type name may hold it; empty for one that may not be used.
std::string PlainExtension(const std::u16string& extension)
{
    // The dot is optional and one is dropped: ".JPG" and "jpg" both give "jpg", while "..jpg"
    // keeps a dot and is refused below.
    std::string plain = IntegrationLower(extension.size() && extension[0] == u'.' ? extension.substr(1) : extension);
    if (plain.empty() || plain.size() > 32)
        return {};
    // The permitted set has no glob character, slash, semicolon or XML markup, so the result can
    // be put into a pattern or a type name unescaped.
    for (char c : plain)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+'))
            return {};
    return plain;
}

std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            // The cast keeps UTF-8 bytes from 0x80 up, which would be negative where char is
            // signed. Control characters other than tab are dropped, line breaks included, since
            // XML 1.0 forbids most of them even when escaped.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    return out;
}

const FileAssociationKind* FindKind(const std::vector<FileAssociationKind>& kinds, const std::u16string& progId)
{
    for (const FileAssociationKind& kind : kinds)
        if (SameIgnoringCase(kind.progId, progId))
            return &kind;
    return nullptr;
}

// The first kind in the order of the vector wins when two claim the same extension, so the order
// of AllAssociationKinds decides. The pointer is into the caller's vector and lives no longer than
// it.
const FileAssociationKind* FindKindOfExtension(const std::vector<FileAssociationKind>& kinds,
                                               const std::u16string& extension)
{
    for (const FileAssociationKind& kind : kinds)
        for (const std::u16string& own : kind.extensions)
            if (SameIgnoringCase(own, extension))
                return &kind;
    return nullptr;
}

bool IsOurProgId(const std::u16string& progId) { return progId.size() > 4 && SameIgnoringCase(progId.substr(0, 4), u"TVQ."); }

// Empty pieces are skipped, so the usual closing semicolon adds no type: "a;b;" gives "a" and "b",
// then start reaches 4, the size, finds nothing and the loop ends at 5.
std::vector<std::string> SplitTypes(const std::string& value)
{
    std::vector<std::string> types;
    size_t start = 0;
    while (start <= value.size())
    {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            types.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return types;
}

bool FileExists(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

const char* const kOurEntries[] = {kDesktopEntryName, kFolderVerbEntryName, kDriveVerbEntryName, kAutoPlayEntryName};
} // namespace

// Tries the system's media type, the given kind's type, the type of the first kind that claims the
// extension and last a type built from the extension itself. An empty result means an unusable
// extension, and callers must check for it before touching the list.
std::string AssociationMimeType(const std::u16string& extension, const FileAssociationKind* kind)
{
    const std::string plain = PlainExtension(extension);
    if (plain.empty())
        return {};
    const std::string system = SystemMimeTypeOfExtension(plain);
    // A system type of another family (".gem" is a tar archive's) is not taken over: the program's
    // own type is declared for the extension instead.
    if (HasHead(system, "image/") || HasHead(system, "video/") || HasHead(system, "audio/"))
        return system;
    if (kind && !kind->mimeType.empty())
        return kind->mimeType;
    const std::vector<FileAssociationKind> kinds = AllAssociationKinds();
    if (const FileAssociationKind* found = FindKindOfExtension(kinds, extension))
        return found->mimeType;
    return kExtensionTypeHead + plain;
}

std::string MimePackagePath() { return UserMimeFolder() + "/packages/" + kMimePackageName; }

DesktopIntegration::DesktopIntegration()
{
    NString path;
    GetProgramPath(path);
    const WCHAR* text = path;
    program = text ? text : u"";
    // Keeps the slash: "/opt/app/prog" has its last one at 8, so nine characters stay and the icon
    // is "/opt/app/Icons/Image.ico". Without a slash, npos + 1 wraps to 0 and the path is
    // relative.
    icon = program.substr(0, program.rfind(u'/') + 1) + u"Icons/Image.ico";
    switch (ReadMimeAppsList(listRead))
    {
    // Changes are still collected in memory, but Commit then neither writes the list nor concludes
    // from it that the program has no names left.
    case MimeAppsState::Unusable: listUsable = false; break;
    case MimeAppsState::Missing:
    case MimeAppsState::Read: break;
    }
    list = listRead;
    std::string entry;
    if (ReadDesktopEntry(kDesktopEntryName, entry))
        entryTypes = SplitTypes(DesktopKeyValue(entry, "MimeType"));
}

DesktopIntegration*& DesktopIntegration::Active()
{
    static DesktopIntegration* active = nullptr;
    return active;
}

// Only progIds headed "TVQ." claim the type; others go to ReleaseExtension. The later of two calls
// for a type does not simply win: a claim cancels an earlier release, but a release after a claim
// is ignored.
void DesktopIntegration::SetExtensionProgId(const std::u16string& extension, const std::u16string& progId)
{
    if (!IsOurProgId(progId))
    {
        // Handed back to a kind of the platform's: its own default applies again.
        ReleaseExtension(extension);
        return;
    }
    const std::vector<FileAssociationKind> kinds = AllAssociationKinds();
    const std::string type = AssociationMimeType(extension, FindKind(kinds, progId));
    if (type.empty())
        return;
    list = WithMimeAppsEntryFirst(list, kDefaultApplications, type, kDesktopEntryName);
    added.insert(type);
    released.erase(type);
    programWanted = true;
}

void DesktopIntegration::ReleaseExtension(const std::u16string& extension)
{
    const std::string type = AssociationMimeType(extension, nullptr);
    // A type another kind of this run still wants stays the program's.
    if (type.empty() || added.count(type))
        return;
    // Comparing the text before and after tells whether a name was really taken out. Commit needs
    // that to tell a run that unregistered something from one that found nothing to remove.
    const std::string before = list;
    list = WithoutMimeAppsEntry(list, kDefaultApplications, type, kDesktopEntryName);
    removedOurs = removedOurs || list != before;
    released.insert(type);
}

// Only the list changes here; the entry's text is prepared from the one on disk, if it can be
// read, and waits in hidden for Commit.
void DesktopIntegration::AddHiddenEntry(const char* entry, const std::string& name, const std::string& arguments,
                                        const std::vector<std::string>& types)
{
    std::string text;
    if (!ReadDesktopEntry(entry, text))
        text.clear();
    std::string mimeTypes;
    for (const std::string& type : types)
        mimeTypes += type + ";";
    text = WithDesktopKeys(text, {{"Type", "Application"},
                                  {"Name", name},
                                  {"Exec", DesktopExecLine(program, u"") + " " + arguments},
                                  {"Icon", Utf16ToUtf8(icon)},
                                  {"NoDisplay", "true"},
                                  {"MimeType", mimeTypes}});
    // One pending action is kept per entry name, so the last add or remove of a run decides what
    // Commit does with the file.
    std::erase_if(hidden, [entry](const Hidden& h) { return h.entry == entry; });
    hidden.push_back({entry, true, text, types});
    for (const std::string& type : types)
        list = WithMimeAppsEntryFirst(list, kAddedAssociations, type, entry);
}

void DesktopIntegration::RemoveHiddenEntry(const char* entry)
{
    std::erase_if(hidden, [entry](const Hidden& h) { return h.entry == entry; });
    hidden.push_back({entry, false, {}, {}});
    const std::string before = list;
    list = WithoutMimeAppsEntry(list, kAddedAssociations, "", entry);
    list = WithoutMimeAppsEntry(list, kDefaultApplications, "", entry);
    removedOurs = removedOurs || list != before;
}

// Compares the first Exec argument with the running program's path byte for byte, so an entry left
// by a copy in another folder does not count as this program's.
bool DesktopIntegration::EntryStartsProgram(const std::string& entry) const
{
    std::string text;
    if (!ReadDesktopEntry(entry, text))
        return false;
    const std::vector<std::string> arguments = DesktopExecArguments(DesktopKeyValue(text, "Exec"));
    return !arguments.empty() && arguments[0] == Utf16ToPathBytes(program);
}

// Looks at list, not at the file, so changes made earlier in the run already count. The entry file
// itself is read from disk, where it is unchanged until Commit.
bool DesktopIntegration::IsExtensionOwned(const std::u16string& progId, const std::u16string& extension) const
{
    const std::vector<FileAssociationKind> kinds = AllAssociationKinds();
    const std::string type = AssociationMimeType(extension, FindKind(kinds, progId));
    if (type.empty())
        return false;
    const std::vector<std::string> defaults = MimeAppsEntries(list, kDefaultApplications, type);
    return !defaults.empty() && defaults.front() == kDesktopEntryName && EntryStartsProgram(kDesktopEntryName);
}

bool DesktopIntegration::IsHiddenEntryListed(const char* entry, const std::vector<std::string>& types) const
{
    if (!EntryStartsProgram(entry))
        return false;
    for (const std::string& type : types)
    {
        const std::vector<std::string> ids = MimeAppsEntries(list, kAddedAssociations, type);
        if (std::find(ids.begin(), ids.end(), entry) == ids.end())
            return false;
    }
    return true;
}

// Types already in the entry keep their order and new ones follow in the sorted order of the set.
// Claiming a type that is already there thus gives an equal vector, and Commit sees no change.
std::vector<std::string> DesktopIntegration::ProgramTypes() const
{
    std::vector<std::string> types;
    for (const std::string& type : entryTypes)
        if (!released.count(type) && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    for (const std::string& type : added)
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    return types;
}

// Declares a kind's type only with the extensions that really resolve to it; those for which the
// system has a media type are left out, and a kind with none left is not declared.
std::string DesktopIntegration::PackageText(const std::vector<std::string>& types) const
{
    std::string body;
    const std::set<std::string> wanted(types.begin(), types.end());
    for (const FileAssociationKind& kind : AllAssociationKinds())
    {
        if (!wanted.count(kind.mimeType))
            continue;
        std::string globs;
        for (const std::u16string& extension : kind.extensions)
            if (AssociationMimeType(extension, &kind) == kind.mimeType && !PlainExtension(extension).empty())
                globs += "    <glob pattern=\"*." + PlainExtension(extension) + "\" weight=\"60\"/>\n";
        if (!globs.empty())
            body += "  <mime-type type=\"" + XmlText(kind.mimeType) + "\">\n    <comment>" +
                    XmlText(Utf16ToUtf8(kind.description)) + "</comment>\n" + globs + "  </mime-type>\n";
    }
    for (const std::string& type : types)
        if (HasHead(type, kExtensionTypeHead))
        {
            // The array's size counts its closing null, hence the - 1: a type ending in "-ext-foo"
            // gives "foo".
            const std::string extension = type.substr(sizeof kExtensionTypeHead - 1);
            body += "  <mime-type type=\"" + XmlText(type) + "\">\n    <glob pattern=\"*." + XmlText(extension) +
                    "\" weight=\"60\"/>\n  </mime-type>\n";
        }
    if (body.empty())
        return {};
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
           body + "</mime-info>\n";
}

void DesktopIntegration::WritePackage(const std::string& text)
{
    const std::string path = MimePackagePath();
    std::string current;
    const bool exists = tvq::file::ReadWholeFile(path, current, kPackageLimit);
    if (text.empty())
    {
        // Asks for the file itself rather than using exists, so a package that could not be read
        // is removed as well.
        if (FileExists(path) && unlink(path.c_str()) == 0)
            UpdateUserMimeDatabase();
        return;
    }
    if (exists && current == text)
        return;
    const std::string folder = path.substr(0, path.rfind('/'));
    // Creates the folders from the top down: for "/a/b/c" it makes "/a", "/a/b" and, when find
    // returns npos, the whole path. The break must come before the loop's step, since npos + 1
    // would start again at 0.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            break;
    }
    const std::u16string target = PathBytesToUtf16(path);
    if (SaveFileContents(target.c_str(), text.data(), text.size()))
        UpdateUserMimeDatabase();
}

// The order matters: entries are written or deleted, names without a file leave the list, and only
// then can it be judged whether the program is still named anywhere.
void DesktopIntegration::Commit()
{
    const std::vector<std::string> types = ProgramTypes();
    // A run that only releases types updates an entry that exists but does not create one.
    if (programWanted || (FileExists(DesktopEntryPath()) && types != entryTypes))
        SetProgramDesktopEntry(program, icon, types);
    for (const Hidden& entry : hidden)
        if (entry.wanted)
            WriteDesktopEntry(entry.entry, entry.text);
        else
            DeleteDesktopEntry(entry.entry);
    // A name whose entry could not be written would point at nothing.
    for (const char* entry : kOurEntries)
        if (!FileExists(DesktopEntryPathOf(entry)))
        {
            list = WithoutMimeAppsEntry(list, kDefaultApplications, "", entry);
            list = WithoutMimeAppsEntry(list, kAddedAssociations, "", entry);
        }
    // Without removedOurs, a run that merely registers the program, with no association yet, would
    // delete the entry it has just written.
    bool nothingLeft = listUsable && removedOurs;
    for (const char* entry : kOurEntries)
        nothingLeft = nothingLeft && !MimeAppsNames(list, entry);
    if (nothingLeft)
    {
        for (const char* entry : kOurEntries)
            DeleteDesktopEntry(entry);
        WritePackage({});
    }
    else
        // Types no entry opens are not declared.
        WritePackage(FileExists(DesktopEntryPath()) ? PackageText(types) : std::string());
    if (listUsable)
        WriteMimeAppsList(list, listRead);
    // Makes the written state the new starting point, so a second Commit on the same object
    // compares against it and does not repeat the pending actions.
    entryTypes = types;
    listRead = list;
    added.clear();
    released.clear();
    hidden.clear();
    programWanted = removedOurs = false;
}
