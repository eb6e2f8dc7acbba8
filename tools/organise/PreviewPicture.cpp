// The previews of the organising tools' dialogs.
#include "tools/organise/PreviewPicture.h"

#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>

// Paints a caller's picture into the member image work and gives that image's bitmap to a static
// control. Show and Clear both start by having MakeWork recreate the image, filled with the skin's
// background colour or white without a skin. The control receives only a bitmap handle while work
// keeps the pixels, so this object has to outlive the control's use of it.
bool PreviewPicture::MakeWork(int width, int height)
{
    NWinApp* app = NGetWinApp();
    NSkin* skin = app ? app->GetSkin() : nullptr;
    const COLORREF back = skin ? skin->GetSkinColor(u"AppWindowBackColor") : RGB(255, 255, 255);
    return work.Create(std::max(1, ScaleByDpi(width)), std::max(1, ScaleByDpi(height)), 24, back) && work.valid;
}

bool PreviewPicture::Show(HWND control, const NImage& picture, int width, int height)
{
    if (!picture.valid || picture.width <= 0 || picture.height <= 0 || !MakeWork(width, height))
        return false;
    const float scale = std::min(static_cast<float>(work.width) / static_cast<float>(picture.width),
                                 static_cast<float>(work.height) / static_cast<float>(picture.height));
    // 400x100 in a 200x150 work image gives scale 0.5, so 200x50 drawn at (0, 50); 16x16 gives
    // 9.375 but is held at 16x16. The lower bound of 1 keeps very thin pictures visible.
    const int drawnWidth = std::max(1, std::min(picture.width, static_cast<int>(static_cast<float>(picture.width) * scale)));
    const int drawnHeight =
        std::max(1, std::min(picture.height, static_cast<int>(static_cast<float>(picture.height) * scale)));
    picture.BltImageFiltered(work.dc, (work.width - drawnWidth) / 2, (work.height - drawnHeight) / 2, drawnWidth,
                             drawnHeight, 0);
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(work.bitmap));
    InvalidateRect(control, nullptr, FALSE);
    return true;
}

bool PreviewPicture::Clear(HWND control, int width, int height)
{
    if (!MakeWork(width, height))
        return false;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(work.bitmap));
    InvalidateRect(control, nullptr, FALSE);
    return true;
}
