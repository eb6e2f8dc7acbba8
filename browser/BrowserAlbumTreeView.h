#pragma once
// The albums tab of the folder pane: named lists of files from anywhere on disk. Files dropped from
// the content list make and fill albums, albums and files are dragged between albums or onto the
// delete node, albums are renamed in place, kept in the settings and exported and imported as
// slideshow lists and playlists. Selecting an album makes the browser list its files.
#include "base/NString.h"
#include "platform/winapi.h"
#include "ui/NTreeView.h"

#include <vector>

struct Album
{
    NString Name;
    std::vector<NString> Files;
};

// The albums of the settings, in order; counts beyond the values the settings hold read no further.
std::vector<Album> ReadStoredAlbums();
void WriteStoredAlbums(const std::vector<Album>& albums);
// The image of a file node: 1 missing (when tested), 5 video, 6 sound, 2 unknown or a list, 4 the rest.
int AlbumFileImage(const WCHAR* path, bool testExists);

class BrowserAlbumTreeView : public NTreeView
{
public:
    ~BrowserAlbumTreeView() override;
    void OnInitialUpdate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSelChanged(NMHDR* header) override;
    LRESULT OnBeginDrag(NMHDR* header) override;
    LRESULT OnBeginLabelEdit(NMHDR* header) override;
    LRESULT OnEndLabelEdit(NMHDR* header) override;

    bool AddFilesToAlbum(const Album& album, bool select);
    bool ImportListFile(const WCHAR* path);
    bool ExportListFile(const WCHAR* path, const Album& album);
    void LoadAlbums();
    int SaveAlbums();
    void ShowContextMenu();
    int OnContextCommand(UINT id, HWND window);
    DWORD OnDragOver(POINT screen, DWORD effect);
    void OnDrop(POINT screen, DWORD effect, const std::vector<std::u16string>& files);

    // The drop steps: files from the content list onto the target (DropToAddNode makes a new album),
    // and a node of this tree (with DraggedPaths for a file) onto the target.
    void DropFromList(HTREEITEM target, const std::vector<NString>& files);
    void DropFromTree(HTREEITEM dragged, HTREEITEM target);

    bool IsFixedNode(HTREEITEM node) const;
    // An album read back from its node: its text and its children's texts.
    Album AlbumOf(HTREEITEM node);
    NString NodeText(HTREEITEM node);
    std::vector<HTREEITEM> AlbumNodes();
    HTREEITEM AlbumNodeOf(HTREEITEM node);

    Album CurrentAlbum;
    std::vector<Album> Albums;
    std::vector<NString> DraggedPaths;
    HTREEITEM DropToAddNode = nullptr;
    HTREEITEM DropToDeleteNode = nullptr;
    HTREEITEM UpperSeparator = nullptr;
    HTREEITEM LowerSeparator = nullptr;

private:
    HTREEITEM InsertNode(HTREEITEM parent, HTREEITEM after, const WCHAR* text, int image, int children);
    HTREEITEM NewAlbumNode(const WCHAR* name);
    bool AlbumHas(HTREEITEM album, const WCHAR* path);
    HTREEITEM FindFileNode(HTREEITEM album, const WCHAR* path);
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);
    void SetRedraw(bool on);

public:
    // The selected state of a file node, which marks it for a drag.
    void MarkNode(HTREEITEM node, bool marked);

private:
    HIMAGELIST images = nullptr;
    HFONT albumFont = nullptr;
    COLORREF currentTextColour = 0, currentBackColour = 0, childTextColour = 0, separatorColour = 0;
};
