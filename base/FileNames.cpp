/*
 * Works on file names as text and, for new names, asks the file system whether something already
 * exists. ExtensionDot decides where an extension starts, and both SplitFileExtension and
 * UniqueName rely on it, so they cut a name at the same dot. Only "/" counts as a separator here.
 * The two MakeUniqueFileName forms share UniqueName and differ only in how they store its result.
 * Nothing is created or reserved on disk, so a free name is free only at the moment of the test.
 */
#include "base/FileNames.h"

#include "platform/kernel/FileSystem.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/Utf.h"

#include <string>

namespace
{
// Counted without the dot and without a terminator.
constexpr size_t kMaxExtensionUnits = 15;
constexpr size_t kMaxPathUnits = MAX_PATH - 1;

// The position of the dot that starts the file name's extension, or npos. Only the last
// component counts: "my.photos/picture" has no extension.
size_t ExtensionDot(std::u16string_view path)
{
    size_t dot = path.find_last_of(u'.');
    size_t slash = path.find_last_of(u'/');
    // A dot before the last slash belongs to a folder: in "my.photos/picture" the dot is at 2 and
    // the slash at 9, so there is no extension.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot))
        return std::u16string_view::npos;
    return dot;
}

bool Exists(const std::u16string& path)
{
    // Folders count as existing too, since any attributes at all are enough.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The free name for a path that exists, or nothing. The whole extension is kept: cutting it
// would give the copy another type.
std::u16string UniqueName(std::u16string_view path)
{
    std::u16string whole(path);
    if (!Exists(whole))
        return whole;
    size_t dot = ExtensionDot(path);
    std::u16string_view stem = dot == std::u16string_view::npos ? path : path.substr(0, dot);
    std::u16string_view extension = dot == std::u16string_view::npos ? u"" : path.substr(dot);
    for (int n = 1; n <= 999; ++n)
    {
        // For "a/photo.tar.gz" the stem is "a/photo.tar" and the first candidate "a/photo.tar
        // (1).gz".
        std::u16string candidate =
            std::u16string(stem) + u" (" + Utf8ToUtf16(std::to_string(n)) + u")" + std::u16string(extension);
        if (!Exists(candidate))
            return candidate;
    }
    // Returning the unchanged path is how the callers learn that no free name was found.
    return whole;
}
} // namespace

bool SplitFileExtension(const WCHAR* path, NString& base, NString& extension)
{
    if (!path)
        return false;
    std::u16string_view text = U16View(path);
    size_t dot = ExtensionDot(text);
    if (dot != std::u16string_view::npos)
    {
        // For a name ending in a dot, dot + 1 equals the length, which substr allows; the
        // extension then becomes empty.
        std::u16string ext(text.substr(dot + 1, kMaxExtensionUnits));
        extension = ext.c_str();
        extension.MakeLower();
    }
    // With an empty extension the base keeps what the caller had in it, although the answer is
    // still true.
    if (extension.IsEmpty())
        return true;
    std::u16string_view stem = dot == std::u16string_view::npos ? text : text.substr(0, dot);
    std::u16string cut(stem.substr(0, kMaxPathUnits));
    base = cut.c_str();
    return true;
}

bool SplitPathComponents(const WCHAR* path, std::vector<NString>& components)
{
    if (!path)
        return false;
    // Cleared only after the null test, so a null path leaves the caller's list alone.
    components.clear();
    std::u16string_view text = U16View(path);
    size_t start = 0;
    bool first = true;
    // The "<=" allows one pass at the very end, so an empty path still gives its one empty first
    // component. "/a//b/" gives "", "a" and "b".
    while (start <= text.size())
    {
        size_t slash = text.find(u'/', start);
        if (slash == std::u16string_view::npos)
            slash = text.size();
        std::u16string part(text.substr(start, slash - start));
        // The first component may be empty (the root); later empty ones come from doubled or
        // trailing separators and name nothing.
        if (first || !part.empty())
            components.emplace_back(part.c_str());
        first = false;
        start = slash + 1;
    }
    return true;
}

bool ReplaceBarsWithSpaces(WCHAR* text)
{
    if (!text)
        return false;
    for (; *text; ++text)
        if (*text == u'|')
            *text = u' ';
    return true;
}

bool IsSameTextNoCase(const WCHAR* first, const WCHAR* second)
{
    // Both sides are folded by the registry's name folding before the comparison.
    return tvq::registry::FoldName(U16View(first)) == tvq::registry::FoldName(U16View(second));
}

void MakeUniqueFileName(WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    std::u16string path(U16View(buffer).substr(0, static_cast<size_t>(count - 1)));
    std::u16string unique = UniqueName(path);
    // The extra 1 is the terminator. A name that is too long is dropped whole instead of being
    // cut, since a cut name could again be one that exists.
    if (unique == path || unique.size() + 1 > static_cast<size_t>(count))
        return;
    unique.copy(buffer, unique.size());
    buffer[unique.size()] = 0;
}

void MakeUniqueFileName(NString& path)
{
    std::u16string current(U16View(path));
    std::u16string unique = UniqueName(current);
    if (unique != current)
        path = unique.c_str();
}
