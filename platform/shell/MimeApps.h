#pragma once
// The freedesktop side of file associations: the user's "mimeapps.list" (which application opens a
// MIME type by default, which ones are offered besides), the MIME type shared-mime-info gives an
// extension, and the user's own MIME database. The list is edited line by line: what other
// programs wrote, and lines this code cannot read, stay as they are.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

namespace tvq::shell
{
inline constexpr char kDefaultApplications[] = "Default Applications";
inline constexpr char kAddedAssociations[] = "Added Associations";

// $XDG_CONFIG_HOME/mimeapps.list.
std::string MimeAppsListPath();

// The desktop ids the group lists for the type, in their order.
std::vector<std::string> MimeAppsEntries(const std::string& list, const char* group, const std::string& type);
// The list with the id first in the group's line of the type, the ids it had kept after it; a
// missing line or group is added.
std::string WithMimeAppsEntryFirst(const std::string& list, const char* group, const std::string& type,
                                   const std::string& id);
// The list without the id in the group's line of the type (of every type when the type is empty); a
// line left with no id goes.
std::string WithoutMimeAppsEntry(const std::string& list, const char* group, const std::string& type,
                                 const std::string& id);
// Whether any line of the two association groups names the id.
bool MimeAppsNames(const std::string& list, const std::string& id);

enum class MimeAppsState
{
    Missing,  // no file: it may be made
    Read,     // read whole
    Unusable, // there but unreadable or far too large: it must not be replaced
};
MimeAppsState ReadMimeAppsList(std::string& text);
// Replaces the list atomically when the text differs from what was read; S_OK also when nothing
// changed.
HRESULT WriteMimeAppsList(const std::string& text, const std::string& read);

// The MIME type shared-mime-info's globs of $XDG_DATA_DIRS give a file "x.<extension>"; empty when
// none does. The user's own database is left out, so types declared there never hide this answer.
std::string SystemMimeTypeOfExtension(const std::string& extension);

// $XDG_DATA_HOME/mime, the user's MIME database with its "packages" folder.
std::string UserMimeFolder();
// Rebuilds the user's MIME database with update-mime-database; false when it could not run or
// failed.
bool UpdateUserMimeDatabase();
} // namespace tvq::shell
