#pragma once
// A small pop-up that shows the BMP, JPEG, PNG and layered-document files of a folder and its
// sub-folders as a grid of thumbnails and ends as soon as one is clicked, on Escape, or when it
// loses the activation. The list is virtual: files are only counted, and each thumbnail is made
// the first time its cell is painted.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NDialog.h"

#include <deque>
#include <vector>

class NBrowseForPNG : public NDialog
{
public:
    // What the creator hands over: the folder to list, the caller's current picture (its cell is
    // marked), the screen point for the top-left corner, the list control of the template and the
    // cell size in pixels.
    struct Request
    {
        NString folder;
        NString currentFile;
        int x = 0;
        int y = 0;
        int listId = 0;
        int cellWidth = 0;
        int cellHeight = 0;
    };

    NBrowseForPNG(int resourceId, HWND parent, const Request& request);
    ~NBrowseForPNG() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;

    bool Fill();
    bool ScanFolder(const WCHAR* folder, bool recurse);
    // The item of an image-list request, or the item of a custom-draw record (customDraw set).
    LRESULT DrawThumbnail(LPARAM itemOrRecord, bool customDraw);

    // The chosen file's full path; empty after Escape or the loss of the activation.
    const NString& GetResult() const { return result; }

    // The walk stops at this many files in all.
    static constexpr size_t kMaxFiles = 1500;
    // Folders entered in one walk at most: linked folders can make a tree of any size without a
    // single picture in it.
    static constexpr int kMaxFolders = 10000;

protected:
    void DestroyImageList();
    // The cell of one file as the list shows it: the thumbnail in the middle of its frame.
    bool PaintCell(size_t index, NImage& cell);
    // The cached thumbnail of the file, made now when there is none; false when the file cannot
    // be read (nothing is kept, so the next paint tries again).
    bool MakeThumbnail(size_t index);
    bool ScanFolderEntries(const WCHAR* folder, bool recurse);

    NString result;
    NString currentFile;
    NString folder;
    int positionX = 0;
    int positionY = 0;
    int listId = 0;
    HWND list = nullptr;
    HWND listTip = nullptr;
    HIMAGELIST imageList = nullptr;
    int cellWidth = 0;
    int cellHeight = 0;
    std::vector<NString> files;
    // One entry per file; an empty picture until the thumbnail has been made.
    std::deque<NImage> thumbnails;
    int foldersEntered = 0;
};

// Runs the picker from the caller's template next to (x, y) and answers true with the chosen
// file's full path in path when the user clicked a file that exists; otherwise false and path
// is left as it was. Nothing is shown when the folder is null or does not exist.
bool RunBrowseForPNG(HWND parent, const WCHAR* folder, NString& path, int x, int y, UINT resourceId, int listId,
                     int cellWidth, int cellHeight);
