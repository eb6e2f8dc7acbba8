#pragma once
// The model behind the grouped thumbnail view: the current folder's sub-folders and files sorted
// into named groups (by name, date, rating, type, camera, author, keywords, size, place, similar
// pictures or photo content), each group an ordered run of items, and the queries the browser asks
// of the grouped list (selection, neighbours, next and previous path, removal and renaming). All
// of it runs on the UI thread.
#include "base/NString.h"
#include "browser/CacheFormat.h"
#include "browser/FileEntry.h"
#include "platform/winapi.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// One thumbnail cell: the path of a file of FileList or of a sub-folder of SubfolderList, the cell
// in client coordinates (empty while its group is collapsed or before the first layout).
struct GroupItem
{
    NString path;
    RECT cell{};
    BYTE selected = 0;
};

struct ItemGroup
{
    // The header text and the group's key, unique in the list without regard to case.
    NString name;
    // Shown in the header when it holds at least 4 characters.
    NString secondText;
    RECT header{};
    BYTE expanded = 1;
    std::vector<GroupItem> items;
};

// The grouping modes of the setting "GeneralGroupOrder".
enum ItemGroupingMode : int
{
    kGroupByNameAToZ = 0,
    kGroupByNameZToA = 1,
    kGroupByDayNewest = 2,
    kGroupByDayOldest = 3,
    kGroupByMonthNewest = 4,
    kGroupByMonthOldest = 5,
    kGroupByRating = 6,
    kGroupByFileType = 7,
    kGroupByCamera = 8,
    kGroupByAuthor = 9,
    kGroupByKeywords = 10,
    kGroupBySizeLargest = 11,
    kGroupBySizeSmallest = 12,
    kGroupByCountryState = 13,
    kGroupByCountryCity = 14,
    kGroupBySimilar = 15,
    kGroupByPhotoContent = 16
};

// What grouping reads besides the file arrays: a file's current cache record (copied out under the
// caller's lock; false when it has none).
struct ItemGroupingSources
{
    std::function<bool(const FileEntry& file, CacheRecord& record)> findRecord;
};

class ItemGroupList
{
public:
    std::vector<ItemGroup> groups;
    int groupingMode = 0;
    // The name of the group that holds the sub-folders, always the first group.
    NString subfolderGroupName;

    // Rebuilds every group in the grouping mode from the arrays. False when there are no files (the
    // sub-folder group is still built).
    bool Build(const FileEntry* files, int fileCount, const FileEntry* subfolders, int subfolderCount,
               const ItemGroupingSources& sources);
    // Orders the items of one file group by the sort order (SortFileEntries' modes).
    void SortGroupItems(ItemGroup& group, int sortOrder, bool ascending, const FileEntry* files) const;

    bool IsSubfolderGroup(const ItemGroup& group) const;
    void SaveExpandedStates(std::vector<bool>& flags, std::vector<NString>& names) const;
    // True, with every group's flag restored, only when the groups are exactly the saved ones.
    bool RestoreExpandedStates(const std::vector<bool>& flags, const std::vector<NString>& names);
    void SetAllExpanded(bool expanded);
    void SetAllSelected(bool selected);
    void ClearSelection() { SetAllSelected(false); }
    int CountSelected() const;
    void GetSelectedPaths(std::vector<NString>& paths) const;
    // The first item of that path (case ignored) goes; so does a group it leaves empty.
    bool RemoveItem(const WCHAR* path);
    bool RenameItem(const WCHAR* oldPath, const WCHAR* newPath);
    // The path to step to from the first selected item in display order.
    bool GetNextPath(NString& path) const;
    bool GetPreviousPath(NString& path) const;
    // Up to n paths before (nearest first) and after the item of the path.
    bool CollectNeighbours(const WCHAR* path, std::vector<NString>& before, std::vector<NString>& after,
                           int n) const;
    // The index of the item's path in FileList, or in SubfolderList, or -1.
    int FindFileIndex(int group, int item) const;
    int FindSubfolderIndex(int group, int item) const;

    // The path index: a file's exact path to its FileList index, stamped with the FileCount it was
    // made for; a stamp of -1 asks for a rebuild. A rename or a removal invalidates it, as the
    // count alone would not show that a path changed.
    void InvalidatePathIndex();
    // Rebuilds the index when its stamp differs from the count or it is empty.
    void RefreshPathIndex(const FileEntry* files, int fileCount);
    // The FileList index of the path, -1 when it is not in the index.
    int PathIndexOf(const WCHAR* path) const;
    int PathIndexStamp() const { return pathIndexCount; }
    size_t PathIndexSize() const { return pathIndex.size(); }

private:
    void AddUnderKey(const FileEntry& file, const WCHAR* key);
    void SortGroupsByName(bool descending);
    void MoveGroupToEnd(const WCHAR* name);
    void FillPathIndex(const FileEntry* files, int fileCount);

    std::unordered_map<std::u16string, int> pathIndex;
    int pathIndexCount = -1;
};

// The key of a file in the file-type grouping: its upper-cased extension with synonyms merged.
std::u16string FileTypeGroupKey(const WCHAR* path);
// The size class of a file in the size groupings.
const WCHAR* SizeClassName(ULONGLONG size);
// A camera group's name from the make and model: the model alone when it holds the make.
std::u16string CameraGroupName(const std::u16string& make, const std::u16string& model);
