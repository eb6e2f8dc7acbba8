// The places tree: the files' places from the cache's location texts, level by level.
#include "browser/BrowserGeolocationTreeView.h"

#include "app/AppState.h"
#include "browser/BrowserHost.h"
#include "browser/CBrowserCache.h"
#include "ui/NSkin.h"
#include "ui/NToolTip.h"
#include "ui/NWinApp.h"

#include <mutex>
#include <string>
#include <vector>

// Turns the location texts of the thumbnail cache into five-level places, builds the places tree
// from them and cuts FileList down to the files below the chosen nodes. Build and FilterFileList
// both get a file's place through PlaceOfEntry, which finds the cache record and has PlaceOf split
// its text. The level of a tree node is also the index into the place array, and NodeMatches
// relies on this when it compares a node and its ancestors with a file. A file without a cache
// record is not dropped but filed under the default texts in the current language.
std::array<NString, 5> PlaceOf(const WCHAR* location, size_t minLength,
                               const std::array<NString, 5>& defaults)
{
    std::array<NString, 5> place = defaults;
    const std::u16string text = location ? location : u"";
    if (text.size() <= minLength)
        return place;
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find(u'|', start)) != std::u16string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    if (parts.size() < 7)
        return place;
    // The first two parts are the coordinates, so level i reads part i + 2. With
    // "1|2|France|--|Paris|Rue X|5" the state keeps its default while the city becomes "Paris".
    for (size_t i = 0; i < 5; ++i)
        if (parts[i + 2] != u"--")
            place[i] = NString(parts[i + 2].c_str());
    return place;
}

void BrowserGeolocationTreeView::ReadColours()
{
    currentBackColour = SkinColour(u"BrowserGeotaggingCurrentBackColor");
    currentTextColour = SkinColour(u"BrowserGeotaggingCurrentTextColor");
    rootTextColour = SkinColour(u"BrowserGeotaggingRootTextColor");
    childTextColour = SkinColour(u"BrowserGeotaggingChildTextColor");
}

std::array<NString, 5> BrowserGeolocationTreeView::DefaultPlace()
{
    static constexpr const WCHAR* kKeys[5] = {u"GPSUCountry", u"GPSUState", u"GPSUCity", u"GPSUStreet",
                                              u"GPSUStreetnumber"};
    std::array<NString, 5> place;
    NWinApp* app = NGetWinApp();
    for (size_t i = 0; i < 5; ++i)
        place[i] = app ? app->GetLanguage().GetText(u"Dlg_Browser", kKeys[i], true) : NString();
    return place;
}

std::array<NString, 5> BrowserGeolocationTreeView::PlaceOfEntry(const FileEntry& entry, size_t minLength,
                                                                const std::array<NString, 5>& defaults)
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    if (!cache)
        return defaults;
    NString location;
    {
        // One lock spans the search and the read, so that the record number still means the same
        // record when its location is fetched.
        std::lock_guard hold(cache->Lock());
        int record = -1;
        if (!cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
            return defaults;
        location = cache->GetRecordLocation(record);
    }
    return PlaceOf(location, minLength, defaults);
}

void BrowserGeolocationTreeView::Build(const FileEntry* entries, int count)
{
    if (!hwnd)
        return;
    SetRedraw(false);
    Clear();
    SelectItem(nullptr);
    CheckedNodes.clear();
    const std::array<NString, 5> defaults = DefaultPlace();
    static constexpr int kImages[5] = {5, 4, 2, 0, 1};
    std::vector<HTREEITEM> counted;
    for (int i = 0; entries && i < count; ++i)
    {
        const std::array<NString, 5> place = PlaceOfEntry(entries[i], 20, defaults);
        // A country node is found or added but never counted; the tally starts at level 1.
        HTREEITEM parent = FindChildNode(nullptr, place[0]);
        if (!parent)
            parent = AddNode(nullptr, place[0], kImages[0], 1);
        for (size_t level = 1; level < 5; ++level)
        {
            // Each file walks down its own path and adds one to every node already there. Two
            // files in one street with different house numbers share the street node but get a
            // number node each.
            HTREEITEM node = FindChildNode(parent, place[level]);
            if (node)
                SetNodeCount(node, GetNodeCount(node) + 1, false);
            else
            {
                node = AddNode(parent, place[level], kImages[level], level < 4 ? 1 : 0);
                counted.push_back(node);
                Expand(parent, TVE_EXPAND);
            }
            parent = node;
        }
    }
    // During the loop the counts are set with false as the last argument; here each new node gets
    // its final count once with true.
    for (HTREEITEM node : counted)
        SetNodeCount(node, GetNodeCount(node), true);
    SetRedraw(true);
}

bool BrowserGeolocationTreeView::NodeMatches(HTREEITEM node, const std::array<NString, 5>& place)
{
    const int level = NodeLevel(node);
    if (level > 4)
        return false;
    // The comparison climbs from the node to its country and ignores the levels below the node. A
    // chosen city therefore matches the files of all its streets.
    HTREEITEM walk = node;
    for (int k = level; k >= 0 && walk; --k, walk = GetParentItem(walk))
    {
        NString text = NodeText(walk);
        if (k == 0)
        {
            // The country's text is taken whole: it never carries a count.
            WCHAR whole[520] = {};
            GetItemText(walk, whole, 520);
            text = whole;
        }
        if (CompareTextNoCase(text, place[static_cast<size_t>(k)]) != 0)
            return false;
    }
    return true;
}

void BrowserGeolocationTreeView::FilterFileList()
{
    const std::vector<HTREEITEM> chosen = ChosenNodes();
    SubfolderCount = 0;
    if (!FileList || FileCount <= 0)
        return;
    const std::array<NString, 5> defaults = DefaultPlace();
    // The new array has room for every file, as no more than FileCount can be kept. It comes from
    // new[] because it becomes FileList, which the next filtering frees with delete[].
    auto* kept = new FileEntry[static_cast<size_t>(FileCount)];
    int keptCount = 0;
    // With no node chosen the loop is skipped and the list ends up empty, not unfiltered.
    for (int i = 0; i < FileCount && !chosen.empty(); ++i)
    {
        const std::array<NString, 5> place = PlaceOfEntry(FileList[i], 30, defaults);
        for (HTREEITEM node : chosen)
            if (NodeMatches(node, place))
            {
                kept[keptCount++] = FileList[i];
                // A file that matches several chosen nodes, such as a country and one of its
                // cities, is kept once.
                break;
            }
    }
    delete[] FileList;
    FileList = kept;
    FileCount = keptCount;
}
