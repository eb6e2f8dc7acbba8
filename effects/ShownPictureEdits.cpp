// The effects and quick transforms of the shown picture with their undo steps.
#include "effects/ShownPictureEdits.h"

#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "editor/NUndoHistory.h"
#include "effects/EffectDispatcher.h"
#include "effects/QuickResize.h"
#include "imagefile/JpegLossless.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/PictureLimits.h"
#include "ui/NMenuBar.h"

namespace
{
ShownPictureHost* g_host = nullptr;

// The picture the edits work on, null when nothing editable is shown.
NImageFile* EditableFile()
{
    NImageFile* file = g_host ? g_host->ShownFile() : nullptr;
    return file && file->image.valid ? file : nullptr;
}

// The wait cursor for the length of an edit, the previous one put back.
class WaitCursor
{
public:
    WaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous;
};

void Transform(int code, bool (NImage::*inMemory)())
{
    NImageFile* file = EditableFile();
    if (!file)
        return;
    NUndoHistory& history = g_host->History();
    const DWORD attributes = GetFileAttributesW(file->GetFileName());
    // A file that could not be transformed on disk is left as it was, and the picture turns in memory.
    if (TransformsFileOnDisk(file->GetFileType(), attributes, history.CanUndo(), history.CanRedo()) &&
        TransformJpegLossless(code))
        return;
    history.AddFirstStep(file->image, g_host->Objects());
    (file->image.*inMemory)();
    history.AddStep(file->image, g_host->Objects());
    g_host->RefreshAfterEdit(true);
}
} // namespace

void SetShownPictureHost(ShownPictureHost* host) { g_host = host; }
ShownPictureHost* CurrentShownPictureHost() { return g_host; }

void ApplyEffectToCurrentImage(int effect, int strength)
{
    NImageFile* file = effect != 0 ? EditableFile() : nullptr;
    if (!file)
        return;
    {
        WaitCursor wait;
        g_host->RequestFit();
        g_host->ShowEditOverlay();
        NUndoHistory& history = g_host->History();
        history.AddFirstStep(file->image, g_host->Objects());
        const RECT selection = g_host->Selection();
        ApplyImageEffect(file->image, effect, file->GetFileName(), strength, nullptr, &selection);
        history.AddStep(file->image, g_host->Objects());
        g_host->RefreshAfterEdit(false);
    }
    g_host->SizeWindowForPicture();
    g_host->RefreshCommandStates();
}

bool TransformsFileOnDisk(int format, DWORD attributes, bool canUndo, bool canRedo)
{
    return format == kFileTypeJPG && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) &&
           !canUndo && !canRedo;
}

bool TransformJpegLossless(int code)
{
    NImageFile* file = EditableFile();
    if (!file)
        return false;
    // The shown file's own path is the one to transform, never the folder list's entry, which may
    // name another file.
    const NString path(file->GetFileName());
    if (path.IsEmpty() || !g_host->BackUpBeforeReplacing(path))
        return false;
    CJPGTransform transform;
    // The shown picture was loaded upright by its orientation; the file is made so before it turns.
    // Either step leaves the file whole when it fails, and the picture then turns in memory.
    if (AppSettings.ImageRotateJPGBasedOnExif && !transform.TransformFile(path, kJpegTransformByExif))
        return false;
    if (!transform.TransformFile(path, code))
        return false;
    g_host->BackUpAfterReplacing(path);
    g_host->ReloadShownFile();
    return true;
}

void FlipCurrentImage() { Transform(kLosslessFlip, &NImage::FlipVertical); }
void MirrorCurrentImage() { Transform(kLosslessMirror, &NImage::MirrorHorizontal); }
void RotateCurrentImageLeft() { Transform(kLosslessRotateLeft, &NImage::RotateLeft90); }
void RotateCurrentImageRight() { Transform(kLosslessRotateRight, &NImage::RotateRight90); }
void RotateCurrentImage180() { Transform(kLosslessRotate180, &NImage::Rotate180); }

HMENU BuildQuickResizeMenu(HMENU& menu)
{
    menu = LoadMenuW(GetModuleHandleW(nullptr), u"RESIZEMENU");
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        menu = nullptr;
        return nullptr;
    }
    ApplyResizeMenuTexts(popup);
    for (const QuickResizeItem& item : QuickResizeItems())
    {
        AppendMenuW(popup, MF_STRING, item.id, item.label);
        if (item.separatorAfter)
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    }
    DeleteMenu(popup, 0, MF_BYPOSITION); // the placeholder
    return popup;
}

void ShowQuickResizeMenu(HWND toolBar)
{
    if (!g_host)
        return;
    HMENU menu = nullptr;
    HMENU popup = BuildQuickResizeMenu(menu);
    if (!popup)
        return;
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    RECT button{};
    if (toolBar)
    {
        const auto index = static_cast<WPARAM>(SendMessageW(toolBar, TB_COMMANDTOINDEX, 40039, 0));
        SendMessageW(toolBar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&button));
        MapWindowPoints(toolBar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    }
    const UINT choice = g_host->TrackMenu(popup, button.left, button.bottom, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD);
    DestroyMenu(menu);
    if (choice == 40049 || choice == 40344)
    {
        PostMessageW(g_host->CommandWindow(), WM_COMMAND, choice, 0);
        return;
    }
    NImageFile* file = choice >= 150 && choice <= 188 ? EditableFile() : nullptr;
    if (!file)
        return;
    {
        WaitCursor wait;
        NUndoHistory& history = g_host->History();
        history.AddFirstStep(file->image, g_host->Objects());
        ApplyQuickResize(file->image, choice, ResizeModeOfScaleType(AppSettings.ResizeScaleType));
        history.AddStep(file->image, g_host->Objects());
        g_host->RefreshAfterEdit(true);
    }
    g_host->RefreshCommandStates();
}

bool ResizeCurrentImage(int width, int height, bool withUndo)
{
    NImageFile* file = EditableFile();
    if (!file)
        return false;
    {
        WaitCursor wait;
        // The result is made apart, so that a size the picture cannot have leaves it and the
        // history as they were.
        NImage resized;
        if (!FitsDecodeLimits(width, height, file->image.bitCount) ||
            !file->image.ResizeInto(resized, width, height, ResizeModeOfScaleType(AppSettings.ResizeScaleType), false) ||
            !resized.valid)
            return false;
        NUndoHistory& history = g_host->History();
        if (withUndo)
            history.AddFirstStep(file->image, g_host->Objects());
        file->image.Swap(resized);
        if (withUndo)
        {
            history.AddStep(file->image, g_host->Objects());
            g_host->RefreshAfterEdit(false);
        }
    }
    if (withUndo)
    {
        PostMessageW(g_host->CommandWindow(), WM_COMMAND, 208, 0); // View_Zoom100
        RedrawWindow(g_host->CommandWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        g_host->RefreshCommandStates();
    }
    return true;
}
