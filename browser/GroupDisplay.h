#pragma once
// The grouped thumbnail view of the content list's two miniature styles: a child window that shows
// the item groups as header bars, each followed by a grid of thumbnail cells that wraps at the
// right edge, with a skinned scroll bar and a magnified preview of the hovered cell. It paints into
// a back buffer from the thumbnail cache and queues the cells whose thumbnails are missing; it
// scrolls (with a kinetic run-out), selects, rates and opens items.
#include "browser/BrowserListView.h"
#include "browser/ItemGroups.h"
#include "image/NImage.h"
#include "ui/NScrollbar.h"
#include "ui/NWindow.h"

#include <array>

class BrowserListView::GroupDisplay : public NWindow
{
public:
    // The timers: finished thumbnails repaint, hover preview, kinetic run-out, load animation.
    static constexpr UINT_PTR kRepaintTimer = 1;
    static constexpr UINT_PTR kHoverTimer = 2;
    static constexpr UINT_PTR kKineticTimer = 3;
    static constexpr UINT_PTR kAnimationTimer = 4;
    static constexpr int kLineStep = 30;
    static constexpr int kPageStep = 130;
    static constexpr int kWheelStep = 50;
    static constexpr int kKineticStart = 48;
    static constexpr int kKineticDecay = 4;

    explicit GroupDisplay(BrowserListView* owner);
    ~GroupDisplay() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    bool RegisterClassEx(WNDCLASSEXW& wc) override;
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Rebuilds the groups in the grouping mode; false without a window (nothing changes) or without
    // files.
    bool BuildItemGroups(const FileEntry* files, int fileCount, const FileEntry* subfolders,
                         int subfolderCount);
    void UpdateCellSize();
    void Layout(bool updateScrollbar);
    // The thumbnail's size (right, bottom) and place in a cell (left, top) for the picture.
    bool ComputeThumbnailRect(const NImage& picture, RECT& rect) const;
    // Paints everything into the back buffer at the client size.
    void PaintBuffer();

    // Hit tests in client coordinates: (-1, -1) and -1 for none.
    void HitTestItem(POINT p, int& group, int& item) const;
    int HitTestHeader(POINT p) const;
    void SelectItemByPath(const WCHAR* path);
    void ScrollItemIntoView(int group, int item);
    void CopySelectedNamesToClipboard(bool fullPaths);

    ItemGroupList& Groups() { return groups; }
    const NImage& BackBuffer() const { return backBuffer; }
    int Offset() const { return offset; }
    int ContentHeight() const { return contentHeight; }
    int CellWidth() const { return cellWidth; }
    int CellHeight() const { return cellHeight; }
    int FooterHeight() const { return footerHeight; }
    int LineHeight() const { return lineHeight; }
    int Velocity() const { return velocity; }
    bool Modern() const { return displayStyle == 1; }
    HFONT Font9() const { return font9; }
    NScrollbar& Scrollbar() { return scrollbar; }
    // The header bar's height.
    static int HeaderHeight();

private:
    enum Colour : int
    {
        kBackStart,
        kBackEnd,
        kHeaderStart,
        kHeaderEnd,
        kHeaderBorder,
        kHeaderText1,
        kHeaderText2,
        kThumbHover,
        kThumbSelected,
        kThumbText,
        kThumbTextShadow,
        kThumbTextBack,
        kSubDirText,
        kSubDirTextShadow,
        kSubDirTextBack,
        kThumbBorder1,
        kThumbBorder2,
        kZoomFilename,
        kZoomInfo,
        kZoomExt,
        kZoomBorder,
        kColourCount
    };

    void ApplyScrollRule();
    void ResetHover();
    void DrawHeader(HDC dc, size_t g);
    void DrawFileCell(HDC dc, size_t g, size_t i);
    void DrawFolderCell(HDC dc, size_t g, size_t i);
    void DrawHoverPreview(HDC dc);
    bool BuildZoomImage(int fileIndex, int w, int h);
    // The item of the FileList index of a cell's file, through the path index.
    int FileIndexOf(size_t g, size_t i) const;
    bool InCheckbox(const RECT& cell, POINT p) const;
    bool InClassicFooter(const RECT& cell, POINT p) const;
    bool RatingShown() const;
    RECT RatingArea(const RECT& cell) const;
    void CommonClickEnding();
    void Announce(int fileIndex);
    // The first selected item in display order; false when none.
    bool FirstSelected(size_t& g, size_t& i) const;
    bool OnLeftButtonDown(WPARAM keys, POINT p);
    bool OnChar(WCHAR c);
    void OnMouseMove(WPARAM keys, POINT p);
    void OnKineticTimer();
    void OnHoverTimer();
    void OnAnimationTimer();

    BrowserListView* owner;
    ItemGroupList groups;
    int displayStyle = 1;
    int offset = 0;
    int contentHeight = 0;
    NImage backBuffer;
    int cellWidth = 144, cellHeight = 144, footerHeight = 0;
    NScrollbar scrollbar;
    NImage groupControls, groupSelectAll;
    LOGFONTW headerFont{}, folderFont{};
    HFONT font9 = nullptr, font8 = nullptr, font40 = nullptr;
    int lineHeight = 0, textHeight = 0;
    std::array<COLORREF, kColourCount> colours{};
    int hoverTime = 0, zoomAlpha = 0;
    NImage zoomImage;
    int velocity = 0;
    int hoveredGroup = -2, hoveredItem = -2;
    int dragMoves = 0;
};
