#pragma once
// The strip of miniatures along the bottom of the viewer: the shown file in the middle, its
// neighbours in the folder to the left and right. It can be dragged sideways and springs back four
// seconds after a drag; a click on a neighbour opens it. Miniatures come from the thumbnail cache;
// a missing one is put at the front of the browser's thumbnail queue.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CBrowserCache;
class BrowserListView;

// The neighbours of the file at index in list order: nearest first, at most 100 on each side.
void ListOrderNeighbours(int index, int count, std::vector<int>& left, std::vector<int>& right);
// The neighbours in the grouped browser's display order: the indices of the paths before and after
// (nearest first) that the path map knows and that are not folders; others are skipped.
void DisplayOrderNeighbours(const std::vector<NString>& before, const std::vector<NString>& after,
                            const std::unordered_map<std::u16string, int>& indexOfPath,
                            const std::function<bool(const WCHAR*)>& isFolder, std::vector<int>& left,
                            std::vector<int>& right);
// The size a miniature of w x h is drawn at in a cell: scaled to fit, never enlarged, at least 1.
SIZE FitMiniature(int width, int height, int cellWidth, int cellHeight);

class ThumbnailBar : public NWindow
{
public:
    ThumbnailBar();
    ~ThumbnailBar() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnInitialUpdate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Places the bar at the bottom of the main window's client area with its width; false without
    // a window.
    virtual bool Layout();
    // Shows or hides the bar, moving the image area's bottom margin with it; every cached layout
    // goes. False without a window.
    virtual bool SetVisible(bool visible);
    // The room the bar takes below the viewer: its height while it is visible, else 0.
    int GetShownHeight() const;

    // The neighbour lists for the shown file, rebuilt when the shown index or the count changed.
    void BuildNeighbourLists();
    // The file's miniature from the thumbnail cache; a miss puts the file at the front of the
    // browser's thumbnail queue and answers false.
    bool GetMiniature(int fileIndex, NImage& image);

    // Geometry, in pixels: the bar's height and a cell's size and gap.
    static int BarHeight();
    static int CellWidth();
    static int CellHeight();
    static int CellGap();

    const std::vector<int>& LeftIndices() const { return leftIndices; }
    const std::vector<int>& RightIndices() const { return rightIndices; }
    const std::vector<RECT>& LeftCells() const { return leftCells; }
    const std::vector<RECT>& RightCells() const { return rightCells; }
    int ScrollOffset() const { return scrollOffset; }
    // The timer that springs the strip back, SetTimer's stand-in for tests.
    void SetSpringTimerForTesting(std::function<void(UINT elapse)> timer) { springTimer = std::move(timer); }

private:
    void Paint();
    void DrawCell(int fileIndex, const RECT& cell, POINT cursor);
    void DrawCaption(int fileIndex, const RECT& cell);
    bool ClickAt(POINT p);
    void Forget();

    int scrollOffset = 0;
    int dragStartOffset = 0;
    int lastMouseX = 0;
    bool dragged = false;
    int lastCentreIndex = -1;
    int lastFileCount = 0;
    NImage backBuffer;
    NImage border;
    std::vector<RECT> leftCells;
    std::vector<RECT> rightCells;
    std::vector<int> leftIndices;
    std::vector<int> rightIndices;
    // FileList's paths and their indices, made for the display order while the count stays.
    std::unordered_map<std::u16string, int> indexOfPath;
    COLORREF backColour1 = RGB(0, 0, 0);
    COLORREF backColour2 = RGB(0, 0, 0);
    COLORREF textColour = RGB(255, 255, 255);
    COLORREF textBorderColour = RGB(0, 0, 0);
    HFONT font = nullptr;
    bool tracking = false;
    bool hover = false;
    std::function<void(UINT elapse)> springTimer;
};
