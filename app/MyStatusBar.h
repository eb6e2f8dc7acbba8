#pragma once
// The main window's bottom bar: position in the folder, name, size and date of the shown file, the
// picture's size, zoom, depth and resolution, the main EXIF shooting data (some as small icons),
// the frame counter of animations, the play position of sounds and how long the last load took;
// without a shown file the current folder and its file count. It paints itself from the skin.
#include "base/NString.h"
#include "platform/winapi.h"
#include "ui/NStatusBar.h"

#include <vector>

class NExifBlock;
struct FileEntry;

// One pane as the bar sets it: its text, its width in pixels at 96 DPI (-1 reaches the right
// edge), its alignment (0 left, 1 centre, 2 right) and whether it is owner-drawn.
struct StatusPane
{
    NString text;
    int width = 1;
    int alignment = 0;
    bool ownerDrawn = false;
};

// Everything the panes are made of, read from the program's state at the moment of the update.
struct StatusFacts
{
    int loadState = 0;
    bool hasImage = false;
    int format = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int dpiX = 96;
    int dpiY = 96;
    float zoom = 1;
    const WCHAR* path = nullptr;
    const FileEntry* entry = nullptr;
    int fileCount = 0;
    int fileIndex = 0;
    const NExifBlock* exif = nullptr; // null or not present: no EXIF panes
    bool animationActive = false;
    int animationValue = 0; // the current frame, or a sound's play position in milliseconds
    int animationTotal = 0; // the frame count, or a sound's duration in milliseconds
    bool scanning = false;
    int loadMilliseconds = 0;
    const WCHAR* currentFolder = u"";
    // The bar's character width (average of its font) and the screen's DPI.
    int averageCharWidth = 7;
    int dpi = 96;
    // The language's texts.
    NString failedText;
    NString sortingText;
    NString onlyMemoryText;
    NString loadedText;
};

// The panes for the facts, in index order.
std::vector<StatusPane> BuildStatusPanes(const StatusFacts& facts);
// The index into the skin picture "FileInfoExifIcons" that a pane text is drawn as, -1 for a text.
int StatusIconOf(const WCHAR* text);

class MyStatusBar : public NStatusBar
{
public:
    void PreCreate(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Places the bar at the bottom of the main window, above a visible thumbnail bar.
    virtual bool Layout();
    // Writes the texts for the shown file; 0 when the bar has no window.
    virtual int UpdateText();
    // Shows or hides the bar, giving its height to ImageAreaMargins or taking it back.
    virtual bool SetVisible(bool show);

    int Height() const { return height; }
    // The pane texts as painted, for the bar's owner and its tests.
    const std::vector<NString>& PaneTexts() const { return paneTexts; }

private:
    void PaintBar(HWND window);

    int height = 0;
    NString failedText;
    NString sortingText;
    NString onlyMemoryText;
    NString loadedText;
    bool ready = false;
};
