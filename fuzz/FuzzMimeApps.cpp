// A user's mimeapps.list is outside data: any bytes parse, an id put first is found first, taken
// out it is gone, and the lines of other ids stay.
#include "platform/shell/MimeApps.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tvq::shell;
    const std::string list(reinterpret_cast<const char*>(data), size);
    const std::string ours = "ours.desktop";
    std::string text = WithMimeAppsEntryFirst(list, kDefaultApplications, "image/jpeg", ours);
    const std::vector<std::string> ids = MimeAppsEntries(text, kDefaultApplications, "image/jpeg");
    Require(!ids.empty() && ids.front() == ours);
    Require(WithMimeAppsEntryFirst(text, kDefaultApplications, "image/jpeg", ours) == text);
    text = WithMimeAppsEntryFirst(text, kAddedAssociations, "inode/directory", ours);
    const std::string removed = WithoutMimeAppsEntry(
        WithoutMimeAppsEntry(text, kDefaultApplications, "", ours), kAddedAssociations, "", ours);
    Require(!MimeAppsNames(removed, ours));
    for (const std::string& id : MimeAppsEntries(list, kDefaultApplications, "image/png"))
        if (id != ours)
        {
            const std::vector<std::string> kept = MimeAppsEntries(removed, kDefaultApplications, "image/png");
            Require(std::find(kept.begin(), kept.end(), id) != kept.end());
        }
    return 0;
}
