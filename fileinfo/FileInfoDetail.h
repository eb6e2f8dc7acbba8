#pragma once
// The detail information panel of the browser's photo view: tabs with the current file's general
// facts, its EXIF entries under four titles, its IPTC datasets, its XMP properties and, for sound
// and video files, the codec rows. The content scrolls by dragging and by the wheel; in the band
// layout a group button opens and closes the panel.
#include "base/NString.h"
#include "fileinfo/FileInfoRows.h"
#include "image/NImage.h"
#include "ui/NWindow.h"

#include <vector>

class FileInfoBasic;
class FileInfoOwner;

struct DetailTab
{
    enum Kind
    {
        kExif = 0,
        kIptc = 1,
        kCodec = 2,
        kGeneral = 3,
        kXmp = 4,
        kUnset = 5
    };
    NString title;
    RECT rect{};
    int kind = kUnset;
};

// The scroll offset kept within its limits: never above 0, and the content's bottom
// (top + offset + content height) not above the bottom limit unless the content is shorter.
int LimitDetailScroll(int offset, int top, int contentHeight, int bottomLimit);
// The wheel position after a wheel turn: one step of 20 pixels per whole notch, up for a positive
// delta.
int DetailWheelPosition(int position, int delta);

class FileInfoDetail : public NWindow
{
public:
    FileInfoDetail() = default;
    ~FileInfoDetail() override;

    void SetOwner(FileInfoOwner* owner);
    FileInfoOwner* Owner();
    // The basic panel whose location line the GPS group shows.
    void SetBasicPanel(const FileInfoBasic* basic) { basicPanel = basic; }

    // The tab list and codec rows for the current file anew, then an immediate repaint.
    void Refresh();
    void Expand();
    void Collapse();

    void OnCreate() override;
    void OnPaint(HDC dc) override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::vector<DetailTab>& Tabs() const { return tabs; }
    int SelectedTab() const { return selected; }
    bool IsOpen() const { return open; }
    int ScrollOffset() const { return scroll; }
    int ContentHeight() const { return contentHeight; }
    // The rows a tab lists for the current file (a title has an empty value; an empty row both).
    std::vector<FileInfoRow> TabRows(int kind);

private:
    int Layout();
    void OpenPanel(bool relayout);
    void ClosePanel(bool relayout);
    void Scroll(int by);
    int TabAt(POINT p) const;
    bool OverGroupButton(POINT p);
    bool Scrollable();
    void ReleaseResources();

    FileInfoOwner* ownerPointer = nullptr;
    const FileInfoBasic* basicPanel = nullptr;
    NImage groupControls;
    HFONT titleFont = nullptr, textFont = nullptr;
    bool open = false;
    std::vector<DetailTab> tabs;
    int selected = -1;
    int contentHeight = 0;
    int scroll = 0;
    int lastY = 0;
    int wheel = 0;
    bool dragging = false;
    std::vector<FileInfoRow> codecRows;
};
