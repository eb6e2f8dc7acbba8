#pragma once
// What the shell tells about a file, a folder or a namespace item: its display name, its type
// name from the shared MIME database, its icon from the freedesktop icon theme (as an icon or as
// an index into the system image list) and its attributes.
#include "platform/comctl/CommCtrl.h"
#include "platform/shell/ShlObj.h"

#include <string>
#include <vector>

struct SHFILEINFOW
{
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
};

#define SHGFI_ICON 0x000000100u
#define SHGFI_DISPLAYNAME 0x000000200u
#define SHGFI_TYPENAME 0x000000400u
#define SHGFI_ATTRIBUTES 0x000000800u
#define SHGFI_ICONLOCATION 0x000001000u
#define SHGFI_EXETYPE 0x000002000u
#define SHGFI_SYSICONINDEX 0x000004000u
#define SHGFI_LINKOVERLAY 0x000008000u
#define SHGFI_SELECTED 0x000010000u
#define SHGFI_ATTR_SPECIFIED 0x000020000u
#define SHGFI_LARGEICON 0x000000000u
#define SHGFI_SMALLICON 0x000000001u
#define SHGFI_OPENICON 0x000000002u
#define SHGFI_SHELLICONSIZE 0x000000004u
#define SHGFI_PIDL 0x000000008u
#define SHGFI_USEFILEATTRIBUTES 0x000000010u
#define SHGFI_ADDOVERLAYS 0x000000020u
#define SHGFI_OVERLAYINDEX 0x000000040u

// `path` is a path, or a PCIDLIST_ABSOLUTE with SHGFI_PIDL. With SHGFI_SYSICONINDEX the answer is
// the system image list of the asked size (shared, never destroyed by the caller) and iIcon its
// index; otherwise nonzero on success. 0 for a missing item (unless SHGFI_USEFILEATTRIBUTES, which
// answers from the name and the attributes alone) or a record size below the record's.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD fileAttributes, SHFILEINFOW* info, UINT infoSize, UINT flags);

// Icons of a module's resources: index -1 with no arrays answers how many there are; else up to
// `count` large (32) and small (16) icons from the index on, the caller destroying them. Only the
// program's own file (its executable, or null) has icons here.
UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT count);

namespace tvq::shell
{
// The MIME type of a name (by the shared MIME database's glob patterns), "inode/directory" for
// a folder, "application/octet-stream" when no pattern matches.
std::string MimeTypeOfName(const std::string& name, bool folder);
// The type's description ("PNG image"); "File folder" for folders; "XYZ File" or "File" when the
// database has none.
std::u16string TypeNameOf(const std::string& name, bool folder);
// A size for people: "1.2 KB", "340 bytes".
std::u16string SizeText(unsigned long long bytes);
// Where the MIME database and icon themes are looked for (tests point it at their own folders);
// an empty list restores $XDG_DATA_HOME and $XDG_DATA_DIRS.
void SetShellDataFoldersForTests(std::vector<std::string> folders);
} // namespace tvq::shell
