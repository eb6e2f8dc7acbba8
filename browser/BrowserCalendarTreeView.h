#pragma once
// The date tab of the folder pane: the folder's files by decade, year, month and day with the
// number of files on each node. Selecting or checking nodes narrows the content list to their files
// at the next folder load. The node record, the count texts, the checks and the drawing are shared
// with the places tree through BrowserTallyTreeView.
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "ui/NTreeView.h"

#include <vector>

// The data of every node of the calendar and places trees.
struct NodeTally
{
    int Checked = 0;
    int Count = 1;
};

// A tree whose nodes count files and can be checked in a column at the right edge.
class BrowserTallyTreeView : public NTreeView
{
public:
    ~BrowserTallyTreeView() override;
    void OnInitialUpdate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSelChanged(NMHDR* header) override;
    LRESULT OnSelChanging(NMHDR* header) override;

    void SetNodeChecked(HTREEITEM node, int value);
    int IsNodeChecked(HTREEITEM node);
    void SetNodeCount(HTREEITEM node, int count, bool show);
    int GetNodeCount(HTREEITEM node);
    // The node's text without a count suffix this tree wrote.
    NString NodeText(HTREEITEM node);
    // The number of the node's ancestors.
    int NodeLevel(HTREEITEM node);
    // The checked nodes and the selected one (when not checked), without those under another chosen node.
    std::vector<HTREEITEM> ChosenNodes();
    // A check click on the node, as a click in the check column gives it.
    void CheckClick(HTREEITEM node);

    std::vector<HTREEITEM> CheckedNodes;

protected:
    // A node appended under the parent with a new record.
    HTREEITEM AddNode(HTREEITEM parent, const WCHAR* text, int image, int children);
    HTREEITEM FindChildNode(HTREEITEM parent, const WCHAR* text);
    // Removes every node and its record.
    void Clear();
    void SetRedraw(bool on);
    NodeTally* TallyOf(HTREEITEM node);
    // Every node in the tree, depth first.
    std::vector<HTREEITEM> AllNodes();
    // The skin colours of the tree: current back, current text, root text, child text.
    virtual void ReadColours();
    // The level drawn in the second font, that font's weight, the skin's picture strip, the deepest level.
    virtual int SecondFontLevel() const { return 1; }
    virtual int SecondFontWeight() const { return 400; }
    virtual const WCHAR* ImageStripName() const { return u"AlbumTreeView"; }
    virtual int DeepestLevel() const { return 3; }

    HIMAGELIST images = nullptr;
    HFONT selectionFont = nullptr, topFont = nullptr, secondFont = nullptr;
    COLORREF currentTextColour = 0, currentBackColour = 0, rootTextColour = 0, childTextColour = 0;

private:
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);
    void MakeFonts();
    void FreeFonts();
};

// The decade, year, month and day texts of a file time, as the calendar tree names its nodes.
struct CalendarTexts
{
    NString decade, year, month, day;
};
CalendarTexts CalendarTextsOf(const FILETIME& date);
// The decade text of a year.
const WCHAR* DecadeText(int year);

class BrowserCalendarTreeView : public BrowserTallyTreeView
{
public:
    // Rebuilds the tree from the entries (sorted in place: by date for the build, then as the user sorts).
    void Build(FileEntry* entries, int count);
    // Replaces FileList by the files of the chosen nodes and empties the sub-folder list.
    void FilterFileList();
    // Whether the texts match the chosen node.
    bool NodeMatches(HTREEITEM node, const CalendarTexts& texts);

protected:
    void ReadColours() override;
};
