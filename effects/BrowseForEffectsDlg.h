#pragma once
// The effect browser: a pop-up grid of tiles, each the shown picture with one effect of the
// catalogue applied, and a strength slider below. Selecting a tile applies its effect to the shown
// picture as a live preview, always from the picture as it was when the browser opened; closing
// puts that picture back and hands the last effect and strength to the caller, which applies it
// once more with undo.
#include "base/NString.h"
#include "editor/TempImageStore.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialogFancy.h"
#include "ui/NStatic.h"
#include "ui/NTrackbar.h"

#include <deque>
#include <string>
#include <vector>

// One entry of the browser's list: its effect, whether the strength slider applies, and its name:
// a key of the language section "Menu" (cut before a tab when cutAtTab) or a label shown as it is.
struct EffectBrowserItem
{
    int effect;
    bool slider;
    const char16_t* key;
    std::u16string label;
    bool cutAtTab = false;
};

// The 96 entries in list order.
const std::vector<EffectBrowserItem>& EffectBrowserItems();
// The entry's name as the list shows it.
NString EffectBrowserName(const EffectBrowserItem& item);
// The size of the base thumbnail of a w x h picture for tiles of tw x th: fitted into the tile less
// 8 pixels, never enlarged, each side at least 1.
SIZE EffectThumbnailSize(int width, int height, int tileWidth, int tileHeight);
// The base thumbnail: 24 bits on white (a 32-bit picture's alpha over it), sharpened by kernel 4.
bool MakeEffectThumbnail(const NImage& picture, int tileWidth, int tileHeight, NImage& thumbnail);
// A tile's preview: the thumbnail with the effect at strength 3, brought back to the thumbnail's
// size where the effect changed it.
bool MakeEffectPreview(const NImage& thumbnail, int effect, const WCHAR* path, NImage& preview);

class BrowseForEffectsDlg : public NDialogFancy
{
public:
    BrowseForEffectsDlg(int dialog, HWND parent, int x, int y, int listControl, int cellWidth, int cellHeight);
    ~BrowseForEffectsDlg() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // (Re)builds the entries, the preview cache, the base thumbnail and the image list; false only
    // when the image list cannot be made.
    bool BuildEffectList();
    // The current effect on the shown picture as it was at the opening, at the slider's strength.
    void PreviewSelectedEffect();
    // The entry's tile composed into slot 1 of the list's image list.
    void RenderTile(int index);

    // The tile previews and the base thumbnail (for the tests).
    const std::deque<NImage>& Previews() const { return previews; }
    const NImage& BaseThumbnail() const { return thumbnail; }

    int effect = 0;
    int strength = 1;

protected:
    using NDialogFancy::OnDestroy;

private:
    void RestoreStartingPicture();
    void DestroyImageList();

    int anchorX;
    int anchorY;
    int listControl;
    int cellWidth;
    int cellHeight;
    std::vector<int> effects;
    std::vector<bool> sliders;
    std::vector<NString> names;
    std::deque<NImage> previews;
    NImage thumbnail;
    NImage tileBackground;
    HFONT labelFont = nullptr;
    HIMAGELIST imageList = nullptr;
    HWND list = nullptr;
    HWND listTip = nullptr;
    TempImageStore store;
    // The starting picture in memory when the store could not write its file.
    NImage startInMemory;
    NButton closeTile;
    NStatic strengthCaption;
    NTrackbar slider;
};
