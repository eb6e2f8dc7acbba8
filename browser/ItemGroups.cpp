// Sorting the folder's items into groups, and the queries over the grouped list.
#include "browser/ItemGroups.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "image/NImageHash.h"
#include "imagefile/JpegSections.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/DateFormat.h"
#include "platform/kernel/Time.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Looks up a label in the language table of the running application. Without an application object
// the result is an empty string, so callers must cope with blank labels.
NString GroupingText(const WCHAR* section, const WCHAR* key)
{
    NAppServices* app = NGetApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

// Walks the path once and remembers the position after the last slash or backslash. The result
// points into the caller's string, so it lives no longer than the path does. A null path gives "",
// and so does a path ending in a separator.
const WCHAR* GroupingNamePart(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; p && *p; ++p)
        if (*p == u'\\' || *p == u'/')
            name = p + 1;
    return name ? name : u"";
}

std::u16string GroupingWidenAscii(const char* text)
{
    std::u16string out;
    // The step through unsigned char stops bytes above 0x7F from being sign-extended into 0xFFxx
    // code units.
    for (; text && *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

// Converts text in the system's ANSI code page. The length is passed explicitly, so the input
// needs no terminator.
std::u16string GroupingFromAnsi(const char* text, size_t length)
{
    if (!text || length == 0)
        return {};
    // One code unit per input byte is enough room, since multi-byte characters shrink when
    // widened. The string is then cut to the count really written, and a failed conversion returns
    // 0 and so ends as an empty string.
    std::u16string wide(length, u'\0');
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), static_cast<int>(length));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return wide;
}

// Folds A to Z and leaves other characters alone, which matches the a-z and 0-9 buckets of the
// name grouping. An accented capital stays as it is and so falls in no letter bucket.
char16_t GroupingLowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The equality used for both group names and item paths: the user's locale, ignoring case, with
// null equal to an empty string.
bool GroupNamesEqual(const WCHAR* a, const WCHAR* b)
{
    return lstrcmpiW(a ? a : u"", b ? b : u"") == 0;
}

// The camera group of a JPEG (EXIF of its sections) or a PNG (its eXIf chunk); empty for none.
std::u16string GroupingCameraKey(const WCHAR* path, NImageFileType type)
{
    if (type == kFileTypeJPG)
    {
        auto sections = std::make_unique<JpegSections>();
        if (!sections->ReadFile(path, JpegSections::kReadMetadata))
            return {};
        // This refers into the JpegSections object, so the texts must be copied out while that
        // object is alive.
        const JpegImageInfo& info = sections->Info();
        // The strnlen bound covers a field that is filled to its last byte and has no terminator.
        const std::string make(info.cameraMake, strnlen(info.cameraMake, sizeof info.cameraMake));
        const std::string model(info.cameraModel, strnlen(info.cameraModel, sizeof info.cameraModel));
        // A make without a model does not count as a camera; the file then joins the "..." group
        // in Build.
        if (model.empty())
            return {};
        return CameraGroupName(GroupingFromAnsi(make.data(), make.size()),
                               GroupingFromAnsi(model.data(), model.size()));
    }
    NImageMetadata meta;
    if (ReadPngExif(path, &meta) != kImageFileNoError || !meta.exif.present)
        return {};
    NString make, model;
    // EXIF tags 271 and 272 are Make and Model.
    meta.exif.GetTagText(0, 271, make);
    meta.exif.GetTagText(0, 272, model);
    std::u16string m = make.IsEmpty() ? u"" : static_cast<const WCHAR*>(make);
    std::u16string o = model.IsEmpty() ? u"" : static_cast<const WCHAR*>(model);
    // Caps both texts at 200 code units, so a damaged or oversized tag cannot produce a huge group
    // name.
    m.resize(std::min<size_t>(m.size(), 200));
    o.resize(std::min<size_t>(o.size(), 200));
    if (o.empty())
        return {};
    return CameraGroupName(m, o);
}

std::u16string GroupingAuthorKey(const WCHAR* path)
{
    NIptcBlock iptc;
    if (!iptc.ReadFromFile(path))
        return {};
    WCHAR text[128] = {};
    // Dataset 2:110 takes precedence, and 2:80 is read just when the first one yields nothing.
    if (!iptc.GetText(text, 128, 2, 110) && !iptc.GetText(text, 128, 2, 80))
        return {};
    return text;
}

// Joins the keywords in the order the file stores them, and that joined text is the group. Files
// tagged "sea, sun" and "sun, sea" therefore land in different groups. A joined text of fewer than
// two characters counts as no keywords.
std::u16string GroupingKeywordsKey(const WCHAR* path)
{
    NIptcBlock iptc;
    if (!iptc.ReadFromFile(path))
        return {};
    std::vector<std::u16string> words;
    iptc.GetAllTexts(words, 2, 25);
    std::u16string joined;
    for (size_t i = 0; i < words.size(); ++i)
    {
        if (i)
            joined += u", ";
        joined += words[i];
    }
    return joined.size() > 1 ? joined : std::u16string();
}

struct GroupSizeClass
{
    // Exclusive upper bound in bytes; the lower bound is the limit of the entry before.
    ULONGLONG limit;
    const WCHAR* name;
};
// Must stay in ascending order, because the search takes the first limit above the size. Build
// also creates its groups in this order and indexes them with the same position.
constexpr std::array<GroupSizeClass, 12> kGroupSizeClasses{{
    {102400ull, u"< 100 KB"},
    {512000ull, u"[100 KB, 500 KB["},
    {1048576ull, u"[500 KB, 1.000 KB["},
    {5242880ull, u"[1.000 KB, 5.000 KB["},
    {20971520ull, u"[5.000 KB, 20.000 KB["},
    {52428800ull, u"[20.000 KB, 50.000 KB["},
    {104857600ull, u"[50.000 KB, 100.000 KB["},
    {524288000ull, u"[100.000 KB, 500.000 KB["},
    {1073741824ull, u"[500.000 KB, 1.000.000 KB["},
    {3221225472ull, u"[1.000.000 KB, 3.000.000 KB["},
    {5368709120ull, u"[3.000.000 KB, 5.000.000 KB["},
    {~0ull, u"> 5.000.000 KB"},
}};

size_t GroupSizeClassIndex(ULONGLONG size)
{
    // The loop stops before the last entry, which catches whatever is left, so its limit is not
    // compared. A size of 102399 gives index 0, 102400 gives index 1, and 5368709120 or more gives
    // index 11.
    for (size_t i = 0; i + 1 < kGroupSizeClasses.size(); ++i)
        if (size < kGroupSizeClasses[i].limit)
            return i;
    return kGroupSizeClasses.size() - 1;
}

// Sets just the name; the other fields, the expanded state among them, keep their initial values.
ItemGroup MakeItemGroup(const WCHAR* name)
{
    ItemGroup group;
    group.name = name;
    return group;
}

// Sets just the path, so an item rebuilt through here loses the selection it had.
GroupItem MakeGroupItem(const WCHAR* path)
{
    GroupItem item;
    item.path = path;
    return item;
}

// Appends the groups that hold items, dropping the empty ones.
void AppendGroupsWithItems(std::vector<ItemGroup>& to, std::vector<ItemGroup>&& from)
{
    for (ItemGroup& g : from)
        if (!g.items.empty())
            to.push_back(std::move(g));
}
} // namespace

// Turns the extension into an upper-case key and folds spellings of one format together:
// "photo.jpeg" and "photo.JPG" both give "JPG". A name without a dot is its own key, and a name
// ending in a dot gives an empty key.
std::u16string FileTypeGroupKey(const WCHAR* path)
{
    // The folder part has to go first, otherwise a dot in a folder name would pass for the start
    // of an extension when the file has none.
    const WCHAR* name = GroupingNamePart(path);
    std::u16string n = name;
    const size_t dot = n.rfind(u'.');
    std::u16string key = dot == std::u16string::npos ? n : n.substr(dot + 1);
    // Cut to 31 code units before the alias checks, which keeps a long dotless name from becoming
    // a long header.
    if (key.size() > 31)
        key.resize(31);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    if (key == u"JPEG" || key == u"JPE" || key == u"JIF" || key == u"JFIF")
        return u"JPG";
    if (key == u"JP2" || key == u"J2C")
        return u"J2K";
    if (key == u"WDP" || key == u"HDP")
        return u"JXR";
    if (key == u"TIFF")
        return u"TIF";
    return key;
}

const WCHAR* SizeClassName(ULONGLONG size)
{
    return kGroupSizeClasses[GroupSizeClassIndex(size)].name;
}

// Leaves out the make when the model already contains it: "Acme" with "Acme X1" gives "Acme X1",
// while "Acme" with "X1" gives "Acme X1" by joining. The search is case-sensitive. An empty make
// is found in every string, so the model then stands alone without a leading space.
std::u16string CameraGroupName(const std::u16string& make, const std::u16string& model)
{
    if (model.find(make) != std::u16string::npos)
        return model;
    return make + u" " + model;
}

// The sub-folder group has no flag of its own and is recognised by its name. Build puts it first,
// and the sorting and the next/previous queries rely on finding it at the front.
bool ItemGroupList::IsSubfolderGroup(const ItemGroup& group) const
{
    return GroupNamesEqual(group.name, subfolderGroupName);
}

// Appends to the first group whose name matches, or opens a new group at the end. Groups therefore
// appear in the order in which their first file arrives, which the date modes depend on. Keys that
// differ just in case share a group, under the spelling seen first.
void ItemGroupList::AddUnderKey(const FileEntry& file, const WCHAR* key)
{
    for (ItemGroup& group : groups)
        if (GroupNamesEqual(group.name, key))
        {
            group.items.push_back(MakeGroupItem(file.Path));
            return;
        }
    ItemGroup group = MakeItemGroup(key);
    group.items.push_back(MakeGroupItem(file.Path));
    groups.push_back(std::move(group));
}

// Insertion sort by neighbour swaps that leaves a leading sub-folder group in place. Groups with
// equal names keep their order, because a comparison of 0 stops the inner loop in both directions.
void ItemGroupList::SortGroupsByName(bool descending)
{
    const size_t first = !groups.empty() && IsSubfolderGroup(groups.front()) ? 1 : 0;
    for (size_t i = first + 1; i < groups.size(); ++i)
        for (size_t j = i; j > first; --j)
        {
            const int order = lstrcmpiW(groups[j].name, groups[j - 1].name);
            if (descending ? order <= 0 : order >= 0)
                break;
            std::swap(groups[j], groups[j - 1]);
        }
}

// Moves the first group of that name and keeps the order of the others; without a match nothing
// changes. It has to run after SortGroupsByName, which would otherwise sort the catch-all group
// back among the rest.
void ItemGroupList::MoveGroupToEnd(const WCHAR* name)
{
    for (size_t i = 0; i < groups.size(); ++i)
        if (GroupNamesEqual(groups[i].name, name))
        {
            ItemGroup moved = std::move(groups[i]);
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
            groups.push_back(std::move(moved));
            return;
        }
}

void ItemGroupList::InvalidatePathIndex()
{
    pathIndex.clear();
    // No list has -1 entries, so the next RefreshPathIndex sees a changed count and fills the map
    // again.
    pathIndexCount = -1;
}

// Maps a path to its position in the given array. If a path occurs twice, the later position wins.
// The positions go stale as soon as the array is reordered.
void ItemGroupList::FillPathIndex(const FileEntry* files, int fileCount)
{
    pathIndex.clear();
    for (int i = 0; files && i < fileCount; ++i)
        pathIndex[files[i].Path] = i;
    pathIndexCount = fileCount;
}

// Refills the map when the number of files has changed or the map is empty. A list that was
// reordered or had entries exchanged at the same count is not noticed, so such a change needs
// InvalidatePathIndex first.
void ItemGroupList::RefreshPathIndex(const FileEntry* files, int fileCount)
{
    if (fileCount != pathIndexCount)
        pathIndex.clear();
    if (pathIndex.empty())
        FillPathIndex(files, fileCount);
    pathIndexCount = fileCount;
}

// Gives -1 for null or an unknown path. The position refers to the array of the last fill, so it
// must be used with that same array.
int ItemGroupList::PathIndexOf(const WCHAR* path) const
{
    if (!path)
        return -1;
    const auto it = pathIndex.find(path);
    return it == pathIndex.end() ? -1 : it->second;
}

// Works in three stages: the sub-folder group goes first, the files are then distributed by
// groupingMode, and last the path index is filled and each file group sorted by the user's sort
// setting. Without files it stops after the first stage and returns false, with the sub-folder
// group still in the list.
bool ItemGroupList::Build(const FileEntry* files, int fileCount, const FileEntry* subfolders,
                          int subfolderCount, const ItemGroupingSources& sources)
{
    groups.clear();
    if (subfolders && subfolderCount > 0)
    {
        ItemGroup folders = MakeItemGroup(subfolderGroupName);
        for (int i = 0; i < subfolderCount; ++i)
            folders.items.push_back(MakeGroupItem(subfolders[i].Path));
        groups.push_back(std::move(folders));
    }
    if (!files || fileCount <= 0)
        return false;

    // Returns false both when the caller supplied no lookup and when the file has no cache record.
    const auto record = [&](const FileEntry& file, CacheRecord& out)
    { return sources.findRecord && sources.findRecord(file, out); };
    const int sortOrder = AppSettings.GeneralSortOrder;

    switch (groupingMode)
    {
    case kGroupByNameAToZ:
    case kGroupByNameZToA:
    {
        // The string fixes the order of the groups. Letters come before digits in both directions;
        // just the order inside the two runs is reversed.
        const std::u16string order = groupingMode == kGroupByNameAToZ
                                         ? u"abcdefghijklmnopqrstuvwxyz0123456789"
                                         : u"zyxwvutsrqponmlkjihgfedcba9876543210";
        // Remembers which files found a bucket, so that the rest can be collected in "..."
        // afterwards without testing the names again.
        std::vector<bool> placed(static_cast<size_t>(fileCount), false);
        for (const char16_t c : order)
        {
            const char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
            const WCHAR name[2] = {upper, 0};
            ItemGroup group = MakeItemGroup(name);
            // An empty name yields its terminator here, matches no bucket and ends up in "...".
            for (int i = 0; i < fileCount; ++i)
                if (GroupingLowerAscii(GroupingNamePart(files[i].Path)[0]) == c)
                {
                    group.items.push_back(MakeGroupItem(files[i].Path));
                    placed[static_cast<size_t>(i)] = true;
                }
            if (!group.items.empty())
                groups.push_back(std::move(group));
        }
        ItemGroup rest = MakeItemGroup(u"...");
        for (int i = 0; i < fileCount; ++i)
            if (!placed[static_cast<size_t>(i)])
                rest.items.push_back(MakeGroupItem(files[i].Path));
        if (!rest.items.empty())
            groups.push_back(std::move(rest));
        break;
    }
    case kGroupByDayNewest:
    case kGroupByDayOldest:
    case kGroupByMonthNewest:
    case kGroupByMonthOldest:
    {
        // A copy is sorted, so the caller's array keeps its order; the path index filled later
        // depends on that array's positions.
        std::vector<FileEntry> sorted(files, files + fileCount);
        const bool ascending = groupingMode == kGroupByDayOldest || groupingMode == kGroupByMonthOldest;
        // Sorting the files by time is what orders the groups, since AddUnderKey opens them in
        // order of arrival. The field sorted by must be the same one the key is made from below;
        // otherwise the headers would come out of sequence.
        SortFileEntries(sorted.data(), static_cast<uint32_t>(sorted.size()),
                        sortOrder == kSortByFileTime ? kSortByFileTime : kSortByRecordingDate,
                        ascending ? 1 : 0);
        const bool monthly = groupingMode == kGroupByMonthNewest || groupingMode == kGroupByMonthOldest;
        for (const FileEntry& file : sorted)
        {
            const FILETIME& time = sortOrder == kSortByFileTime ? file.LastWriteTime : file.Date;
            WCHAR key[260] = {};
            if (monthly)
            {
                SYSTEMTIME date{};
                WCHAR month[128] = {}, year[128] = {};
                // If the conversion fails, month and year stay empty and the file is grouped under
                // a single space.
                if (FileTimeToSystemTime(&time, &date))
                {
                    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &date, u"MMMM", month, 128, nullptr);
                    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &date, u"yyyy", year, 128, nullptr);
                }
                std::u16string text = std::u16string(month) + u" " + year;
                // Copies at most 259 units into the zeroed buffer of 260, so the last unit remains
                // as terminator.
                std::copy_n(text.c_str(), std::min<size_t>(text.size(), 259), key);
            }
            else
                FormatFileTimeLong(&time, key, 260, true, false);
            AddUnderKey(file, key);
        }
        break;
    }
    case kGroupByRating:
    {
        std::vector<ItemGroup> stars;
        // Created from 5 down to 0, which makes the position 5 - rating: five stars is position 0
        // and unrated is position 5. The empty groups must stay until the files are placed, or
        // these positions would shift.
        for (int r = 5; r >= 0; --r)
        {
            const WCHAR name[2] = {static_cast<WCHAR>(u'0' + r), 0};
            stars.push_back(MakeItemGroup(name));
        }
        // The bound keeps the position from dropping below 0; a file with a higher value joins no
        // group.
        for (int i = 0; i < fileCount; ++i)
            if (files[i].Rating <= 5)
                stars[static_cast<size_t>(5 - files[i].Rating)].items.push_back(MakeGroupItem(files[i].Path));
        AppendGroupsWithItems(groups, std::move(stars));
        break;
    }
    case kGroupByFileType:
        for (int i = 0; i < fileCount; ++i)
            AddUnderKey(files[i], FileTypeGroupKey(files[i].Path).c_str());
        SortGroupsByName(false);
        break;
    case kGroupByCamera:
    case kGroupByAuthor:
    case kGroupByKeywords:
        for (int i = 0; i < fileCount; ++i)
        {
            const NImageFileType type = FileNameToFileType(files[i].Path);
            std::u16string key;
            // Author and keywords are read from JPEG files, the camera from JPEG and PNG. Other
            // types skip the file access and go straight to "...".
            if (type == kFileTypeJPG || (groupingMode == kGroupByCamera && type == kFileTypePNG))
            {
                if (groupingMode == kGroupByCamera)
                    key = GroupingCameraKey(files[i].Path, type);
                else if (groupingMode == kGroupByAuthor)
                    key = GroupingAuthorKey(files[i].Path);
                else
                    key = GroupingKeywordsKey(files[i].Path);
            }
            AddUnderKey(files[i], key.empty() ? u"..." : key.c_str());
        }
        SortGroupsByName(false);
        // Sorting by name would place "..." among the real names, so it is moved behind them
        // afterwards.
        MoveGroupToEnd(u"...");
        break;
    case kGroupBySizeLargest:
    case kGroupBySizeSmallest:
    {
        std::vector<ItemGroup> classes;
        // One group per size class in table order, so that GroupSizeClassIndex can be used
        // directly as the position. Empty classes may be removed only after the files are placed.
        for (const GroupSizeClass& c : kGroupSizeClasses)
            classes.push_back(MakeItemGroup(c.name));
        for (int i = 0; i < fileCount; ++i)
            classes[GroupSizeClassIndex(files[i].Size)].items.push_back(MakeGroupItem(files[i].Path));
        std::erase_if(classes, [](const ItemGroup& g) { return g.items.empty(); });
        // The table runs from small to large, so just the largest-first mode needs reversing.
        if (groupingMode == kGroupBySizeLargest)
            std::reverse(classes.begin(), classes.end());
        AppendGroupsWithItems(groups, std::move(classes));
        break;
    }
    case kGroupByCountryState:
    case kGroupByCountryCity:
    {
        // Placeholder labels in the order country, state, city, street, street number. They stand
        // in for a place that is unknown as a whole or in part.
        const std::array<NString, 5> missing{
            GroupingText(u"Dlg_Browser", u"GPSUCountry"), GroupingText(u"Dlg_Browser", u"GPSUState"),
            GroupingText(u"Dlg_Browser", u"GPSUCity"), GroupingText(u"Dlg_Browser", u"GPSUStreet"),
            GroupingText(u"Dlg_Browser", u"GPSUStreetnumber")};
        for (int i = 0; i < fileCount; ++i)
        {
            std::array<NString, 5> parts = missing;
            CacheRecord r;
            // Location text of 30 characters or fewer is not split, and the file keeps the
            // placeholders.
            if (record(files[i], r) && r.LocationText.GetLength() > 30)
            {
                std::vector<NString> pieces;
                r.LocationText.Split(pieces, u'|');
                // The first two pieces are skipped and the next five are the address parts, hence
                // at least seven. "a|b|Germany|Bavaria|Munich|--|--" becomes "Germany - Bavaria"
                // in the state mode and "Germany - Munich" in the city mode. A piece of "--" means
                // unknown and takes its placeholder.
                if (pieces.size() >= 7)
                    for (size_t k = 0; k < 5; ++k)
                        parts[k] = pieces[k + 2].Compare(u"--") == 0 ? missing[k] : pieces[k + 2];
            }
            const NString& second = groupingMode == kGroupByCountryState ? parts[1] : parts[2];
            const std::u16string key =
                std::u16string(parts[0].IsEmpty() ? u"" : static_cast<const WCHAR*>(parts[0])) + u" - " +
                (second.IsEmpty() ? u"" : static_cast<const WCHAR*>(second));
            AddUnderKey(files[i], key.c_str());
        }
        SortGroupsByName(false);
        break;
    }
    case kGroupByPhotoContent:
    {
        // The language file's list gives both the names and the number of classes, so its order
        // must match the class numbers stored in the cache.
        std::vector<NString> classes;
        if (NAppServices* app = NGetApp())
            app->GetLanguage().GetTextList(u"Dlg_Browser", u"PhotoContent", classes);
        std::vector<ItemGroup> content;
        for (const NString& c : classes)
            content.push_back(MakeItemGroup(c));
        for (int i = 0; i < fileCount; ++i)
        {
            CacheRecord r;
            // Class numbers start at 1 and map to position c - 1. A file without a record gets 0
            // and, like one whose number exceeds the list, joins no group.
            const int c = record(files[i], r) ? r.PhotoContentClass : 0;
            if (c >= 1 && static_cast<size_t>(c) <= content.size())
                content[static_cast<size_t>(c - 1)].items.push_back(MakeGroupItem(files[i].Path));
        }
        AppendGroupsWithItems(groups, std::move(content));
        // The group of the first class goes last. If it got no files it was already dropped, and
        // the call changes nothing.
        if (!classes.empty())
            MoveGroupToEnd(classes.front());
        break;
    }
    case kGroupBySimilar:
    {
        // Holds a pointer to the file's path instead of a copy, so the files array must stay
        // unchanged while the groups are formed.
        struct Candidate
        {
            const WCHAR* path;
            std::array<ULONGLONG, 4> hash;
            DWORD crc;
        };
        std::vector<Candidate> remaining;
        for (int i = 0; i < fileCount; ++i)
        {
            CacheRecord r;
            Candidate c{files[i].Path, {}, 0};
            // A file without a record keeps zero hashes and a zero checksum. The tests below treat
            // zeros as missing, so such a file ends in the group without duplicates.
            if (record(files[i], r))
            {
                c.hash = {r.AverageHash, r.DifferenceHash, r.HistogramImageHash, r.LumaHistogramHash};
                c.crc = r.FileCrc32;
            }
            remaining.push_back(c);
        }
        const NString none = GroupingText(u"Dlg_Browser", u"DuplicatesNone");
        std::vector<ItemGroup> found;
        size_t noneIndex = 0;
        bool haveNone = false;
        // Greedy grouping: the first remaining file leads and takes along the files that match it.
        // Matches are compared with the lead, not with one another, and are removed at once, so a
        // file belongs to one group. The time grows with the square of the file count when little
        // matches.
        while (!remaining.empty())
        {
            const Candidate lead = remaining.front();
            remaining.erase(remaining.begin());
            std::vector<const WCHAR*> matches;
            long long sum = 0;
            for (size_t k = 0; k < remaining.size();)
            {
                const Candidate& other = remaining[k];
                int total = 0;
                for (size_t h = 0; h < 4; ++h)
                {
                    int percent = 0;
                    HashSimilarityPercent(lead.hash[h], other.hash[h], &percent);
                    total += percent;
                }
                // Whole-number mean of the four percentages: 100, 90, 80 and 65 add up to 335 and
                // give 83, which just reaches the threshold below.
                const int average = total / 4;
                // Equal checksums are enough for a match, even if the hashes are missing or below
                // the threshold. Zero means no checksum, so two files without one are not taken
                // for copies.
                const bool sameBytes = lead.crc != 0 && other.crc != 0 && lead.crc == other.crc;
                // Requires the average and difference hashes on both sides, because two missing
                // hashes would compare as equal.
                const bool similar =
                    average >= 83 && lead.hash[0] && lead.hash[1] && other.hash[0] && other.hash[1];
                if (sameBytes || similar)
                {
                    sum += average;
                    // The path must be read before the erase, which invalidates the reference to
                    // this element. After the erase, k already points to the next candidate and is
                    // not advanced.
                    matches.push_back(other.path);
                    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
                }
                else
                    ++k;
            }
            if (matches.empty())
            {
                if (!haveNone)
                {
                    found.push_back(MakeItemGroup(none));
                    // Kept as a position, not a pointer, because later additions to the vector may
                    // move its elements.
                    noneIndex = found.size() - 1;
                    haveNone = true;
                }
                found[noneIndex].items.push_back(MakeGroupItem(lead.path));
                continue;
            }
            char number[32];
            // The mean over the matches, padded to three columns so that sorting as text also
            // sorts by number: " 100 %" comes above "  97 %" in descending order. Matches
            // averaging 90, 85 and 84 give 86.
            std::snprintf(number, sizeof number, " %3.2d %%",
                          static_cast<int>(sum / static_cast<long long>(matches.size())));
            std::u16string name = GroupingWidenAscii(number) + u" - " + GroupingNamePart(lead.path);
            ItemGroup group = MakeItemGroup(name.c_str());
            group.items.push_back(MakeGroupItem(lead.path));
            for (const WCHAR* m : matches)
                group.items.push_back(MakeGroupItem(m));
            found.push_back(std::move(group));
        }
        for (ItemGroup& g : found)
            groups.push_back(std::move(g));
        // Descending names put the closest matches first, since the names start with the
        // percentage. The group without duplicates starts with a word and is moved to the end
        // separately.
        SortGroupsByName(true);
        MoveGroupToEnd(none);
        break;
    }
    default:
        break;
    }

    // The index has to be filled before the sort below, since SortGroupItems finds the file
    // entries through it.
    InvalidatePathIndex();
    FillPathIndex(files, fileCount);
    for (ItemGroup& group : groups)
        if (!IsSubfolderGroup(group))
            SortGroupItems(group, AppSettings.GeneralSortOrder, AppSettings.GeneralSortAscending != 0, files);
    return true;
}

// Gathers the file entries of the group's items, sorts them and writes the items back from the
// result. The path index must match the given files and know each path in the group, because the
// new paths come from the entries. The items are created afresh, so their selection is lost.
void ItemGroupList::SortGroupItems(ItemGroup& group, int sortOrder, bool ascending,
                                   const FileEntry* files) const
{
    if (group.items.empty() || IsSubfolderGroup(group))
        return;
    std::vector<FileEntry> entries(group.items.size());
    for (size_t i = 0; i < group.items.size(); ++i)
    {
        const int index = PathIndexOf(group.items[i].path);
        if (index >= 0 && files)
            entries[i] = files[index];
    }
    SortFileEntries(entries.data(), static_cast<uint32_t>(entries.size()), sortOrder, ascending ? 1 : 0);
    for (size_t i = 0; i < entries.size(); ++i)
        group.items[i] = MakeGroupItem(entries[i].Path);
}

// Writes two parallel lists in display order, which RestoreExpandedStates compares position by
// position.
void ItemGroupList::SaveExpandedStates(std::vector<bool>& flags, std::vector<NString>& names) const
{
    flags.clear();
    names.clear();
    for (const ItemGroup& group : groups)
    {
        names.push_back(group.name);
        flags.push_back(group.expanded != 0);
    }
}

// Restores the states after a rebuild just when the groups are the same in number, names and
// order. The names are checked in full before the first flag is written, so a mismatch leaves the
// groups untouched.
bool ItemGroupList::RestoreExpandedStates(const std::vector<bool>& flags, const std::vector<NString>& names)
{
    if (groups.size() != flags.size() || groups.size() != names.size())
        return false;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name.Compare(names[i]) != 0)
            return false;
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].expanded = flags[i] ? 1 : 0;
    return true;
}

void ItemGroupList::SetAllExpanded(bool expanded)
{
    for (ItemGroup& group : groups)
        group.expanded = expanded ? 1 : 0;
}

// Covers the sub-folder items and the items of collapsed groups too, as do CountSelected and
// GetSelectedPaths.
void ItemGroupList::SetAllSelected(bool selected)
{
    for (ItemGroup& group : groups)
        for (GroupItem& item : group.items)
            item.selected = selected ? 1 : 0;
}

int ItemGroupList::CountSelected() const
{
    int count = 0;
    for (const ItemGroup& group : groups)
        for (const GroupItem& item : group.items)
            count += item.selected ? 1 : 0;
    return count;
}

// Replaces the contents of the output list; the paths come in display order.
void ItemGroupList::GetSelectedPaths(std::vector<NString>& paths) const
{
    paths.clear();
    for (const ItemGroup& group : groups)
        for (const GroupItem& item : group.items)
            if (item.selected)
                paths.push_back(item.path);
}

bool ItemGroupList::RemoveItem(const WCHAR* path)
{
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].items.size(); ++i)
            if (GroupNamesEqual(groups[g].items[i].path, path))
            {
                // Removes the first match and then its group if that was the last item, so group
                // and item positions held elsewhere may no longer fit. The immediate return keeps
                // the loops from running on over the changed vectors.
                groups[g].items.erase(groups[g].items.begin() + static_cast<std::ptrdiff_t>(i));
                if (groups[g].items.empty())
                    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
                InvalidatePathIndex();
                return true;
            }
    return false;
}

// Replaces the path in place, so the item keeps its selection and position. It is neither
// regrouped nor sorted again, even if the new name would belong elsewhere.
bool ItemGroupList::RenameItem(const WCHAR* oldPath, const WCHAR* newPath)
{
    for (ItemGroup& group : groups)
        for (GroupItem& item : group.items)
            if (GroupNamesEqual(item.path, oldPath))
            {
                item.path = newPath;
                InvalidatePathIndex();
                return true;
            }
    return false;
}

// Goes from the first selected item to the one after it, crossing into the next group at a group's
// end. On the very last item it returns that same item, or the first file if wrapping is enabled.
// False means there are no groups; true can still come with an empty path.
bool ItemGroupList::GetNextPath(NString& path) const
{
    if (groups.empty())
        return false;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].items.size(); ++i)
        {
            if (!groups[g].items[i].selected)
                continue;
            if (i + 1 < groups[g].items.size())
            {
                path = groups[g].items[i + 1].path;
                return true;
            }
            if (g + 1 < groups.size())
            {
                path = groups[g + 1].items.empty() ? NString() : groups[g + 1].items.front().path;
                return true;
            }
            if (!AppSettings.ViewerWrapAround)
            {
                path = groups[g].items[i].path;
                return true;
            }
            // Pushes the outer counter past the end, so that the break leaves both loops and the
            // wrap-around code below runs.
            g = groups.size();
            break;
        }
    // Nothing selected, or wrapping: the first file, past the sub-folders.
    if (IsSubfolderGroup(groups.front()))
    {
        if (groups.size() > 1 && !groups[1].items.empty())
            path = groups[1].items.front().path;
        else
            path.Empty();
        return true;
    }
    path = groups.front().items.empty() ? NString() : groups.front().items.front().path;
    return true;
}

// The mirror image of GetNextPath: one step back from the first selected item, without crossing
// from the files into the sub-folders. At the first file it returns that same item, or the last
// item of the last group when wrapping. With nothing selected it also returns the last item.
bool ItemGroupList::GetPreviousPath(NString& path) const
{
    if (groups.empty())
        return false;
    // The group where stepping back ends: position 1 behind a sub-folder group, otherwise 0.
    const size_t firstFileGroup = IsSubfolderGroup(groups.front()) ? 1 : 0;
    bool scanning = true;
    for (size_t g = 0; scanning && g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].items.size(); ++i)
        {
            if (!groups[g].items[i].selected)
                continue;
            if (i > 0)
            {
                path = groups[g].items[i - 1].path;
                return true;
            }
            if (g != firstFileGroup && g > 0)
            {
                const ItemGroup& before = groups[g - 1];
                if (!before.items.empty() && !IsSubfolderGroup(before))
                {
                    path = before.items.back().path;
                    return true;
                }
                continue;
            }
            if (!AppSettings.ViewerWrapAround)
            {
                path = groups[g].items[i].path;
                return true;
            }
            // The break leaves just the inner loop; this flag ends the outer one.
            scanning = false;
            break;
        }
    const ItemGroup& last = groups.back();
    path = last.items.empty() ? NString() : last.items.back().path;
    return true;
}

// Collects up to n paths on either side, crossing group borders but not wrapping around. With
// groups [a, b] and [c, d], path c and n = 3, before becomes b, a and after becomes d. A null path
// or n below 1 leaves the lists as they were, while an unknown path empties them.
bool ItemGroupList::CollectNeighbours(const WCHAR* path, std::vector<NString>& before,
                                      std::vector<NString>& after, int n) const
{
    if (!path || n <= 0)
        return false;
    before.clear();
    after.clear();
    if (groups.empty())
        return false;
    int foundGroup = -1, foundItem = -1;
    // The search runs to the end, so the last occurrence counts if a path is listed twice.
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].items.size(); ++i)
            if (GroupNamesEqual(groups[g].items[i].path, path))
            {
                foundGroup = static_cast<int>(g);
                foundItem = static_cast<int>(i);
            }
    if (foundGroup < 0)
        return false;
    // Backwards, nearest first.
    {
        int g = foundGroup, i = foundItem - 1;
        while (static_cast<int>(before.size()) < n && g >= 0)
        {
            // An item position below 0 means this group is used up: step to the end of the
            // previous one. An empty group gives -1 again and is passed over in the next round.
            if (i < 0)
            {
                if (--g < 0)
                    break;
                i = static_cast<int>(groups[static_cast<size_t>(g)].items.size()) - 1;
                continue;
            }
            before.push_back(groups[static_cast<size_t>(g)].items[static_cast<size_t>(i)].path);
            --i;
        }
    }
    {
        size_t g = static_cast<size_t>(foundGroup), i = static_cast<size_t>(foundItem) + 1;
        while (static_cast<int>(after.size()) < n && g < groups.size())
        {
            // Also passes over empty groups, as position 0 is already past their end.
            if (i >= groups[g].items.size())
            {
                ++g;
                i = 0;
                continue;
            }
            after.push_back(groups[g].items[i].path);
            ++i;
        }
    }
    return true;
}

// Translates a display position into a position in FileList by searching for the path, so it does
// not depend on the path index being current. The negative checks must come before the casts to
// size_t. Positions out of range and a missing list give -1.
int ItemGroupList::FindFileIndex(int group, int item) const
{
    if (group < 0 || static_cast<size_t>(group) >= groups.size() || item < 0 ||
        static_cast<size_t>(item) >= groups[static_cast<size_t>(group)].items.size() || !FileList)
        return -1;
    return FindFileEntryIndex(FileList, FileCount,
                              groups[static_cast<size_t>(group)].items[static_cast<size_t>(item)].path);
}

// The counterpart for cells of the sub-folder group, with the same range checks but searching
// SubfolderList.
int ItemGroupList::FindSubfolderIndex(int group, int item) const
{
    if (group < 0 || static_cast<size_t>(group) >= groups.size() || item < 0 ||
        static_cast<size_t>(item) >= groups[static_cast<size_t>(group)].items.size() || !SubfolderList)
        return -1;
    return FindFileEntryIndex(SubfolderList, SubfolderCount,
                              groups[static_cast<size_t>(group)].items[static_cast<size_t>(item)].path);
}
