#pragma once
// The places tab of the folder pane: the folder's files by country, state, city, street and house
// number from the location texts the thumbnail cache holds, with the number of files on each node.
// It chooses, counts and draws as the calendar tree does.
#include "browser/BrowserCalendarTreeView.h"

#include <array>

// The five place texts of a location text "lat|lon|country|state|city|street|number": a text not
// longer than minLength or of fewer than seven parts gives the defaults, a part "--" its default.
std::array<NString, 5> PlaceOf(const WCHAR* location, size_t minLength,
                               const std::array<NString, 5>& defaults);

class BrowserGeolocationTreeView : public BrowserTallyTreeView
{
public:
    // Rebuilds the tree from the entries in their order.
    void Build(const FileEntry* entries, int count);
    // Replaces FileList by the files of the chosen nodes and empties the sub-folder list.
    void FilterFileList();
    bool NodeMatches(HTREEITEM node, const std::array<NString, 5>& place);

protected:
    void ReadColours() override;
    int SecondFontLevel() const override { return 2; }
    int SecondFontWeight() const override { return 700; }
    const WCHAR* ImageStripName() const override { return u"GeoLocationTreeView"; }
    int DeepestLevel() const override { return 4; }

private:
    std::array<NString, 5> DefaultPlace();
    // The entry's place from its cache record's location text.
    std::array<NString, 5> PlaceOfEntry(const FileEntry& entry, size_t minLength,
                                        const std::array<NString, 5>& defaults);
};
