#pragma once
// The object style editor (resource 493): a small pop-up by the editor's style button that shows
// the current object's own look and the saved styles of its type as tiles with rendered
// previews. A click on a tile gives the current object and the tool settings that look; Add saves
// the current look as a new style, Delete removes the selected saved style.
#include "editor/objects/ObjectStyle.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/NButton.h"
#include "ui/NDialogFancy.h"

#include <memory>
#include <vector>

class CEditObjectsHandler;

class ObjectStyleEditorDlg : public NDialogFancy
{
public:
    ObjectStyleEditorDlg(HWND parent, CEditObjectsHandler* owner);
    ~ObjectStyleEditorDlg() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    bool ReloadStyles();
    bool AddCurrentStyle();
    // Removes the selected saved style; the first tile, the object's own look, is never removed.
    bool DeleteSelectedStyle();
    bool LoadStyles();
    void SaveStyles();
    void RenderStylePreview(NImage& canvas, int index);
    void DrawStyleTile(int index, HDC target, int x, int y);
    void ApplyStyle(int index);

    // The tiles: the object's own look first, then the saved styles in file order.
    const ObjectStyleList& Styles() const { return styles; }
    int Selected() const;
    static constexpr int kListId = 1089;

private:
    void SetItemCount();
    void UpdateDeleteButton();
    bool StylePath(WCHAR* path, int count, bool* missingDefault);

    CEditObjectsHandler* owner;
    ObjectStyleList styles;
    std::vector<std::unique_ptr<NImage>> previews;
    NImage canvas;
    NImage tileBackground;
    int tileWidth = 100;
    int tileHeight = 100;
    HWND list = nullptr;
    HIMAGELIST imageList = nullptr;
    NButton addButton;
    NButton deleteButton;
    NButton closeButtonOwn;
    bool initialised = false;
};
