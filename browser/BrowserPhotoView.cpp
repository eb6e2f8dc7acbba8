/*
 * Builds, lays out and tears down three child panels under the frame's parent window, and holds a
 * strip at the top of the shared ImageAreaMargins for one of them. Create comes first: before it
 * has set the frame, ReserveMargin does nothing, and Refresh and LayoutButtons pass over a panel
 * that lacks its object or its window. Destroy undoes Create, the destructor goes through it too,
 * and Create may then be called again.
 */
#include "browser/BrowserPhotoView.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserFrame.h"
#include "fileinfo/FileInfoBasic.h"
#include "fileinfo/FileInfoDetail.h"
#include "fileinfo/PhotoCommandsDlg.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"

BrowserPhotoView::BrowserPhotoView() = default;

BrowserPhotoView::~BrowserPhotoView() { Destroy(); }

bool BrowserPhotoView::Create(BrowserFrame* owner)
{
    if (!owner || !owner->Parent)
        return false;
    // A repeated Create first gives back the old windows and the old margin, so the strip is not
    // added twice.
    if (frame)
        Destroy();
    frame = owner;
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                        (AppSettings.BrowserIsFileInfoViewHidden ? 0 : WS_VISIBLE);
    basic = std::make_unique<FileInfoBasic>();
    basic->SetOwner(owner);
    fileInfoBasic = basic->CreateEx(0, nullptr, u"", style, 0, 0, 0, 0, owner->Parent, nullptr, nullptr);
    detail = std::make_unique<FileInfoDetail>();
    detail->SetOwner(owner);
    detail->SetBasicPanel(basic.get());
    fileInfoDetail = detail->CreateEx(0, nullptr, u"", style, 0, 0, 0, 0, owner->Parent, nullptr, nullptr);

    // ReserveMargin adds commandsHeight as it stands, so the scaled height has to be set first.
    commandsHeight = ScaleByDpi(100);
    ReserveMargin();

    PhotoCommandsDlg::Host host;
    // The lambda keeps the raw owner pointer, so the frame must outlive the commands object.
    host.selectedCount = [owner] { return owner->ListWindow() ? owner->contentView.list.GetSelectedCount() : 0; };
    host.showBackupMenu = [](POINT at)
    {
        if (BrowserHost* browserHost = GetBrowserHost())
            browserHost->ShowPhotoBackupMenu(at);
    };
    host.selectMainTab = [](int tab)
    {
        if (BrowserHost* browserHost = GetBrowserHost())
            browserHost->SelectMainTab(tab);
    };
    commands = std::make_unique<PhotoCommandsDlg>(owner->Parent, std::move(host));
    photoCommands = commands->DoModeless(PhotoCommandsDlg::kResource, owner->Parent);
    if (photoCommands)
    {
        SetWindowLongPtrW(photoCommands, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        ShowWindow(photoCommands, SW_SHOWNOACTIVATE);
    }
    return true;
}

void BrowserPhotoView::Destroy()
{
    if (!frame)
        return;
    // The windows go before the objects behind them. IsWindow covers a panel already destroyed
    // along with its parent.
    for (HWND* window : {&fileInfoBasic, &fileInfoDetail, &photoCommands})
    {
        if (*window && IsWindow(*window))
            DestroyWindow(*window);
        *window = nullptr;
    }
    commands.reset();
    detail.reset();
    basic.reset();
    // This must precede the zeroing of commandsHeight: with 0 to subtract, the strip would stay in
    // the margins.
    ReleaseMargin();
    commandsHeight = 0;
    frame = nullptr;
}

void BrowserPhotoView::ReserveMargin()
{
    if (marginHeld || !frame)
        return;
    ImageAreaMargins.top += commandsHeight;
    marginHeld = true;
}

void BrowserPhotoView::ReleaseMargin()
{
    if (!marginHeld)
        return;
    ImageAreaMargins.top -= commandsHeight;
    marginHeld = false;
}

void BrowserPhotoView::Refresh()
{
    if (basic && fileInfoBasic)
        basic->Refresh();
    if (detail && fileInfoDetail)
        detail->Refresh();
}

void BrowserPhotoView::LayoutButtons()
{
    if (!commands || !photoCommands)
        return;
    PhotoCommandsDlg::ShownFile shown;
    shown.hasImage = CurrentImage != nullptr;
    shown.type = CurrentImage ? FileNameToFileType(CurrentImage->GetFileName()) : 0;
    if (BrowserHost* host = GetBrowserHost())
    {
        shown.animationSetUp = host->AnimationBarActive();
        shown.animationPlaying = host->AnimationBarPlaying();
    }
    commands->LayoutButtons(shown);
}
