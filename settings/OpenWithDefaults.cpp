// The finders of the default open-with list and of older installed versions.
#include "settings/OpenWithDefaults.h"

#include "base/NRegistry.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/InstalledPrograms.h"

#include <string>

namespace
{
constexpr WCHAR kOlderNotInstalled[] = u"NotInstalled";
// The program's file name inside an installation folder.
constexpr WCHAR kOlderProgramFileName[] = u"tvq";
constexpr int kOpenWithPathUnits = 260;

// The common viewers and editors, by the names of their desktop entries: a media player, three
// picture viewers and a text editor. The editor has a second name, under which newer desktops
// install it.
struct KnownProgram
{
    const char* entry;
    const char* alternative;
};
constexpr KnownProgram kKnownPrograms[] = {{"org.gnome.Totem.desktop", nullptr},
                                           {"org.gnome.eog.desktop", nullptr},
                                           {"org.kde.gwenview.desktop", nullptr},
                                           {"xnviewmp.desktop", nullptr},
                                           {"org.gnome.gedit.desktop", "org.gnome.TextEditor.desktop"}};
// The image editor, as the distribution and as a sandboxed install name it.
constexpr const char* kImageEditorEntries[] = {"gimp.desktop", "org.gimp.GIMP.desktop"};

bool IsProgramFileAt(const WCHAR* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FindEntryProgramPath(const char* entry, NString& path)
{
    std::u16string program;
    if (!entry || !tvq::shell::FindDesktopEntryProgram(entry, program) || program.size() >= kOpenWithPathUnits)
        return false;
    path = program.c_str();
    return true;
}

NString ProgramFileName(const NString& path)
{
    const int slash = path.ReverseFind(u'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}
} // namespace

NString OlderVersionName(int version)
{
    NString name;
    name.Format(u"Orvanta Vistrel %d", version);
    return name;
}

NString OlderVersionKeyPath(const WCHAR* name)
{
    return NString(u"Software\\Orvanta\\") + name;
}

bool FindOlderVersionProgram(NString& path, int version)
{
    const NString name = OlderVersionName(version);
    NRegistry machine(HKEY_LOCAL_MACHINE);
    NString folder;
    machine.ReadString(NString(u"SOFTWARE\\Wow6432Node\\Orvanta\\") + name, u"AppDir", kOlderNotInstalled, folder);
    NString program;
    if (folder.Compare(kOlderNotInstalled) != 0 && !folder.IsEmpty())
    {
        program = folder.GetLength() < kOpenWithPathUnits ? folder : folder.Left(kOpenWithPathUnits - 1);
        if (program[program.GetLength() - 1] != u'/')
            program += u'/';
        program += kOlderProgramFileName;
    }
    // There is no program-files folder here to look in when the installer left no record: an
    // installation is known by its record only.
    if (program.GetLength() >= kOpenWithPathUnits || !IsProgramFileAt(program))
        return false;
    NRegistry user(HKEY_CURRENT_USER);
    NString skin;
    user.ReadString(OlderVersionKeyPath(name), u"SkinName", kOlderNotInstalled, skin);
    if (skin.Compare(kOlderNotInstalled) == 0)
        return false;
    path = program;
    return true;
}

bool FindPhotoshopPath(NString& path)
{
    for (const char* entry : kImageEditorEntries)
        if (FindEntryProgramPath(entry, path))
            return true;
    return false;
}

bool AddDefaultOpenWithPrograms(std::vector<NString>& paths)
{
    for (const KnownProgram& known : kKnownPrograms)
    {
        NString found;
        if (FindEntryProgramPath(known.entry, found) || FindEntryProgramPath(known.alternative, found))
            paths.push_back(found);
    }
    return !paths.empty();
}

void OpenWithDefaultsHost::AddDefaultOpenWithPrograms(std::vector<NString>& paths, std::vector<NString>& descriptions)
{
    std::vector<NString> found;
    NString program;
    if (FindOlderVersionProgram(program, 18))
        found.push_back(program);
    if (FindPhotoshopPath(program))
        found.push_back(program);
    ::AddDefaultOpenWithPrograms(found);
    for (const NString& path : found)
    {
        paths.push_back(path);
        descriptions.push_back(ProgramFileName(path));
    }
}
