// The object editor's commands, its context menu and the private clipboard format of one object.
#include "editor/objects/CEditObjectsHandler.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "base/ProgramFolder.h"
#include "editor/objects/ObjectClipboardBlock.h"
#include "editor/objects/ObjectStyleEditorDlg.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"
#include "ui/NBrowseForPNG.h"
#include "ui/NMenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Six raw bytes with no terminator, which is why the tags are spelled out character by character
// and compared with memcmp, never as strings. AddPictureObject puts this one on pictures it
// inserts; ExchangePhoto looks for both tags.
constexpr char kPictureTag[6] = {'T', 'V', 'Q', 'P', 'I', 'C'};
constexpr char kPhotoTag[6] = {'P', 'H', 'O', 'T', 'O', '1'};
constexpr int kMaxPath = 260;
// Counted in WCHAR units, not bytes: it is both the length of the vector and the limit passed to
// BuildImageFileFilter.
constexpr int kFilterUnits = 40000;
// Exchanged photos are scaled to fit this square: a placeholder never holds a full camera picture.
constexpr int kExchangeSide = 2048;
// The objects under the pointer that the context menu lists at most.
constexpr size_t kMaxMenuObjects = 64;

// The parameter is a reference to an array of exactly six characters, so a tag constant of another
// length does not compile instead of making memcmp read past its end.
bool HasTag(const EditObject& object, const char (&tag)[6]) { return std::memcmp(object.Tag, tag, 6) == 0; }

// Default for the handler's fileDialog hook. The open and the save dialog share one signature
// here, and the flag picks between them.
BOOL RunSystemFileDialog(OPENFILENAMEW* dialog, bool save)
{
    return save ? GetSaveFileNameW(dialog) : GetOpenFileNameW(dialog);
}

// Gives SetClipboardData an ordinary function signature, so it can stand beside clipboardSetter in
// the conditional expressions that choose which of the two to call.
HANDLE SystemSetClipboardData(UINT format, HANDLE block) { return SetClipboardData(format, block); }

// Yields an empty text when the application services do not exist; callers that format the result
// pass it through TextOrEmpty.
NString LanguageText(const WCHAR* section, const WCHAR* key)
{
    NAppServices* app = NGetApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

// The process's current folder, put back when the scope ends: the file dialogs may change it.
class CurrentFolderScope
{
public:
    CurrentFolderScope() { GetCurrentDirectoryW(kMaxPath, folder); }
    // An empty buffer means the constructor obtained no folder, and then the current folder is
    // left alone.
    ~CurrentFolderScope()
    {
        if (folder[0])
            SetCurrentDirectoryW(folder);
    }
    // Not copyable: a copy would put the folder back a second time, at the end of its own life.
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    WCHAR folder[kMaxPath + 1] = {};
};

// Joins the program folder and a subfolder name: "C:/App" gives "C:/App/Objects", and a folder
// that already ends in a slash or backslash gets no second one. An unknown program folder gives an
// empty result, not "/Objects", which would point at the root of the drive. The same early return
// keeps the index GetLength() - 1 in range.
NString ProgramSubFolder(const WCHAR* name)
{
    NString folder;
    GetProgramFolder(folder);
    if (folder.IsEmpty())
        return folder;
    if (folder[folder.GetLength() - 1] != u'\\' && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    folder += name;
    return folder;
}

// Whether the command belongs to the pop-up of the object under the pointer.
bool IsHighlightedObjectCommand(UINT command)
{
    // These identifiers must stay in step with the cases in OnCommand. OnContextMenu asks here
    // whether to make the object under the pointer current before it runs the command; a new
    // command for that object needs its identifier added here too, or it acts on whichever object
    // was current before.
    return (command >= 41023 && command <= 41029) || command == 41031 || command == 41107 || command == 41108;
}

// Must cover every drawing command that OnCommand groups into its tool case. An identifier missing
// here falls back to the selection tool, so the command would start no drawing. 40829 is absent
// because it inserts a picture file instead of choosing a tool.
uint32_t DrawingToolOfCommand(UINT command)
{
    switch (command)
    {
    case 40824:
        return kToolText;
    case 40825:
        return kToolRectangle;
    case 40826:
        return kToolEllipse;
    case 40827:
        return kToolLineBezier;
    case 40828:
        return kToolPencil;
    case 40830:
        return kToolHint;
    case 40831:
        return kToolArrowBezier;
    case 40870:
        return kToolCallout;
    case 41034:
        return kToolPolyLine;
    default:
        return kToolSelect;
    }
}

// An empty text never stands as a null pointer in a format.
const WCHAR* TextOrEmpty(const NString& text) { return text.IsEmpty() ? u"" : static_cast<const WCHAR*>(text); }

void LogNoCurrentObject(int32_t id) { WriteNLogMessage(u"GetCurrentObject nullptr! current would be %d", id); }
} // namespace

// Returns true for a command it handled and false for an unknown one. Cases that end in break
// share the Repaint at the bottom, while those that return directly skip it. Several identifiers
// lead to the same action; the ones listed in IsHighlightedObjectCommand come from the context
// menu after the object has been switched.
bool CEditObjectsHandler::OnCommand(HWND window, WPARAM wParam, LPARAM)
{
    const UINT command = LOWORD(wParam);
    switch (command)
    {
    case 40053:
    case 41015:
    case 41023:
        // A copy that did not reach the clipboard pastes nothing: the clipboard holds someone else's data.
        if (CopyObject())
            PasteObject();
        SetModified(true, true);
        break;
    case 40052:
    case 41017:
    case 41025:
        // Only an object that is safe on the clipboard is deleted.
        if (CopyObject() && MainWindow())
            PostMessageW(MainWindow(), WM_COMMAND, 40819, 0);
        SetModified(true, true);
        break;
    case 40054:
    case 41016:
    case 41024:
        PasteObject();
        SetModified(true, true);
        break;
    case 40819:
    case 41018:
    case 41026:
        DeleteCurrentObject();
        break;
    case 40820:
    case 41019:
    case 41027:
        objects.MoveCurrentObjectUp();
        SetModified(true, true);
        break;
    case 40821:
    case 41020:
    case 41028:
        objects.MoveCurrentObjectDown();
        SetModified(true, true);
        break;
    case 41021:
    case 41029:
        BringCurrentTo(true);
        break;
    case 41031:
    case 41032:
        BringCurrentTo(false);
        break;
    case 40840:
        SelectNextObject();
        return true;
    case 40841:
        SelectPreviousObject();
        return true;
    case 40823:
        SelectTool(kToolSelect, true, true);
        break;
    case 40824:
    case 40825:
    case 40826:
    case 40827:
    case 40828:
    case 40830:
    case 40831:
    case 40870:
    case 41034:
        pendingCreate = true;
        SelectTool(DrawingToolOfCommand(command), true, true);
        break;
    case 40829:
    {
        // The braces end this scope before the shared Repaint, so the previous current folder is
        // back by then. It has to be created before the dialog opens, or it would store the folder
        // the dialog left behind.
        CurrentFolderScope folder;
        NString path;
        if (ChoosePictureFile(MainWindow(), path))
        {
            if (host)
                host->ShowFadeOutOverlay();
            AddPictureObject(path);
        }
        break;
    }
    case 40858:
        InsertStamp();
        break;
    case 41044:
        ExchangePhoto(window);
        break;
    case 40968:
        FlattenLayers();
        break;
    case 41105:
    case 41107:
    case 41106:
    case 41108:
    {
        // Export reads the current object and changes nothing in the document, so this case
        // returns without SetModified or Repaint.
        EditObject* object = objects.GetCurrentObject();
        if (!object)
            return true;
        if (command == 41105 || command == 41107)
            ExportToClipboard(*object);
        else
            ExportToPng(*object);
        return true;
    }
    case 40069:
        RunObjectStyleEditor();
        break;
    default:
        return false;
    }
    Repaint(true, true);
    return true;
}

// Removes the current object and makes the one that DeleteObject reports in previous the current
// one. With no valid current object the list stays as it is, but the tool still goes back to
// selection.
void CEditObjectsHandler::DeleteCurrentObject()
{
    uint32_t previous = 0;
    const int32_t current = objects.CurrentId;
    // IndexOf answers Count() for an identifier that is not in the list. CurrentId changes only
    // after DeleteObject reports success, so a refused deletion keeps the selection.
    if (objects.IndexOf(static_cast<uint32_t>(current)) < objects.Count() &&
        objects.DeleteObject(static_cast<uint32_t>(current), &previous))
        objects.CurrentId = static_cast<int32_t>(previous);
    SelectTool(kToolSelect, true, true);
    SetModified(true, true);
}

// List order is stacking order, with the last object on top. Moving by neighbouring swaps keeps
// the other objects in their relative order: in A B C D, bringing B to the front gives A C D B,
// and sending C to the back gives C A B D. Swapping directly with the end would reorder the
// others.
void CEditObjectsHandler::BringCurrentTo(bool front)
{
    const size_t at = objects.IndexOf(static_cast<uint32_t>(objects.CurrentId));
    if (at == objects.Count())
        LogNoCurrentObject(objects.CurrentId);
    else if (front)
        for (size_t i = at; i + 1 < objects.Count(); ++i)
            objects.SwapObjects(i, i + 1);
    else
        for (size_t i = at; i > 0; --i)
            objects.SwapObjects(i, i - 1);
    SetModified(true, true);
}

void CEditObjectsHandler::SelectNextObject()
{
    const EditObject* current = objects.GetCurrentObject();
    if (!current)
        return;
    const size_t at = objects.IndexOf(current->Id);
    const size_t n = objects.Count();
    // From the successor to the end, then once round from the first object.
    for (size_t step = 1; step <= n; ++step)
    {
        const EditObject* candidate = objects.At((at + step) % n);
        if (!candidate->Locked && !candidate->Hidden)
        {
            SwitchEditObject(candidate->Id, true);
            return;
        }
    }
}

void CEditObjectsHandler::SelectPreviousObject()
{
    const EditObject* current = objects.GetCurrentObject();
    if (!current)
        return;
    // No wrap: at the first object the walk ends.
    for (size_t i = objects.IndexOf(current->Id); i > 0; --i)
    {
        const EditObject* candidate = objects.At(i - 1);
        if (!candidate->Locked && !candidate->Hidden)
        {
            SwitchEditObject(candidate->Id, true);
            return;
        }
    }
}

// Asks for one picture file and writes path only when a file was chosen. The dialog may change the
// process's current folder, so callers hold a CurrentFolderScope around this call.
bool CEditObjectsHandler::ChoosePictureFile(HWND owner, NString& path)
{
    // Zero-filled, because the dialog reads the filter as a run of strings closed by an additional
    // null character.
    std::vector<WCHAR> filter(kFilterUnits, 0);
    BuildImageFileFilter(filter.data(), kFilterUnits, true);
    WCHAR file[kMaxPath + 1] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.data();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    // One less than the buffer holds, so the last element stays null.
    dialog.nMaxFile = kMaxPath;
    dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
    // The fileDialog hook replaces the system dialog when it is set. A cancelled dialog and an
    // empty name are treated alike.
    if (!(fileDialog ? fileDialog : RunSystemFileDialog)(&dialog, false) || !file[0])
        return false;
    path = file;
    return true;
}

// Loads a picture file and adds it as a bitmap object at its natural size. Returns true only when
// the object is in the list; OnCommand and InsertStamp ignore the result, so a file that cannot be
// loaded simply adds nothing.
bool CEditObjectsHandler::AddPictureObject(const WCHAR* path)
{
    NImage picture;
    if (LoadImageFile(&picture, path, false, true, nullptr, 0) != kImageFileNoError || !picture.valid)
        return false;
    // Done before the copy into the object's data, so the stored pixels are already premultiplied.
    picture.PremultiplyAlpha();
    SelectTool(kToolBitmap, true, true);
    // A fixed window position, scaled for the display and converted to picture coordinates, so new
    // objects appear at the same place in the window however the picture is scrolled or zoomed.
    const int x = ToPictureX(ScaleByDpi(550)), y = ToPictureY(ScaleByDpi(350));
    EditObject header;
    // One picture pixel becomes one unit of the rectangle: at x = 100, y = 50 a 640 by 480 picture
    // gets the corners 100, 50 and 740, 530.
    header.Rect = RECT{x, y, x + picture.width, y + picture.height};
    header.Alpha = 255;
    std::memcpy(header.Tag, kPictureTag, 6);
    BitmapObjectData data;
    if (!data.Picture.CopyFrom(picture) || !objects.AddBitmap(header, &data))
        return false;
    SetModified(true, true);
    return true;
}

void CEditObjectsHandler::InsertStamp()
{
    const NString folder = ProgramSubFolder(u"Objects");
    NString path;
    POINT cursor{};
    GetCursorPos(&cursor);
    // A null folder is passed when the program folder is unknown. A chosen file goes the same way
    // as an ordinary picture insertion.
    if (RunBrowseForPNG(GetDesktopWindow(), folder.IsEmpty() ? nullptr : static_cast<const WCHAR*>(folder), path,
                        cursor.x, cursor.y, 457, 1089, ScaleByDpi(80), ScaleByDpi(80)))
        AddPictureObject(path);
}

// Replaces the picture inside an existing object. The object's rectangle is not touched, so the
// layout stays as it was and the new picture takes over the old frame.
void CEditObjectsHandler::ExchangePhoto(HWND window)
{
    const bool placeholder = [&]
    {
        for (size_t i = 0; i < objects.Count(); ++i)
            if (HasTag(*objects.At(i), kPhotoTag) || HasTag(*objects.At(i), kPictureTag))
                return true;
        return false;
    }();
    if (!placeholder)
    {
        // With no tagged object there is nothing to exchange, so the command becomes a plain
        // picture insertion. Posting 40829 lets the present command finish before its file dialog
        // opens.
        PostMessageW(window ? window : MainWindow(), WM_COMMAND, 40829, 0);
        return;
    }
    CurrentFolderScope folder;
    NString path;
    if (!ChoosePictureFile(window, path))
        return;
    if (host)
        host->ShowFadeOutOverlay();
    // From here to the end there must be no early return, because the last line puts the previous
    // cursor back.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, true, nullptr, 0) == kImageFileNoError && file && file->image.valid)
    {
        // A reference into the opened file object: it is valid only while file lives, which is why
        // the pixels are copied into the target below.
        NImage& picture = file->image;
        // Layered documents keep their full size; other files are reduced to fit the exchange
        // square.
        if (file->GetFileType() != kFileTypeTVQ)
        {
            // The smaller ratio keeps the proportions. 4096 by 3072 gives 0.5 and becomes 2048 by
            // 1536. 800 by 600 gives 2.56, but the limit to the original size below prevents
            // enlargement. 10000 by 2 would get a height of 0, which the lower limit raises to 1.
            const float s = std::min(static_cast<float>(kExchangeSide) / static_cast<float>(picture.width),
                                     static_cast<float>(kExchangeSide) / static_cast<float>(picture.height));
            const int w = std::max(1, std::min(picture.width, static_cast<int>(std::trunc(picture.width * s))));
            const int h = std::max(1, std::min(picture.height, static_cast<int>(std::trunc(picture.height * s))));
            if (w != picture.width || h != picture.height)
                picture.Resize(w, h, 9, false);
        }
        // A selected bitmap object wins whatever its tag, and is then marked as an ordinary
        // picture. Otherwise the first object in list order with the photo tag and a payload is
        // taken; it keeps its tag, so a later exchange finds it again.
        EditObject* target = objects.GetCurrentObject();
        if (target && target->Type == kObjectBitmap)
            std::memcpy(target->Tag, kPictureTag, 6);
        else
        {
            target = nullptr;
            for (size_t i = 0; i < objects.Count() && !target; ++i)
                if (HasTag(*objects.At(i), kPhotoTag) && objects.At(i)->Payload)
                    target = objects.At(i);
        }
        // The type is checked again because the search above goes by tag and payload alone, while
        // PayloadAs needs a bitmap object.
        if (target && target->Payload && target->Type == kObjectBitmap)
        {
            target->PayloadAs<BitmapObjectData>()->Picture.CopyFrom(picture);
            // These images belong to the replaced picture. Left in place, they could still show
            // its pixels, or a shadow and rotation made from it.
            target->RotatedPlane.Destroy();
            target->RotatedShadowPlane.Destroy();
            target->ShadowPlane.Destroy();
            target->ScaledPlane.Destroy();
            target->OriginalPicture.Destroy();
            SetModified(true, true);
        }
    }
    SetCursor(previous);
}

// Draws the objects into the open picture itself, at scale 1, and then empties the list. The order
// matters: once the list is cleared there is nothing left to draw, and the objects can no longer
// be edited one by one.
void CEditObjectsHandler::FlattenLayers()
{
    if (!CurrentImage || !CurrentImage->image.valid)
        return;
    NImage& picture = CurrentImage->image;
    DrawObjects(picture.dc, true, picture.width, picture.height, 1.0f);
    objects.Clear();
    SetModified(true, true);
    if (host)
        host->RefreshAfterFlatten();
    RefreshCommands();
    SelectTool(kToolSelect, true, true);
}

// Puts a rendered copy of the object on the clipboard as a plain bitmap that other programs can
// paste, unlike the private format of CopyObject.
void CEditObjectsHandler::ExportToClipboard(EditObject& object)
{
    NImage picture;
    if (!objects.RenderObjectToImage(&object, picture, 50, AppSettings.EditObjectsShadowOffset,
                                     AppSettings.EditObjectsShadowDither, false) ||
        !picture.valid)
        return;
    HDC screen = GetDC(nullptr);
    // Made from the screen's device context: a fresh memory context holds a monochrome bitmap, and
    // one made compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HDC target = bitmap ? CreateCompatibleDC(screen) : nullptr;
    ReleaseDC(nullptr, screen);
    if (!target)
    {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    HGDIOBJ old = SelectObject(target, bitmap);
    BitBlt(target, 0, 0, picture.width, picture.height, picture.dc, 0, 0, SRCCOPY);
    // The bitmap must be out of the device context before the clipboard receives it.
    SelectObject(target, old);
    DeleteDC(target);
    bool placed = false;
    if (OpenClipboard(MainWindow()))
    {
        placed = EmptyClipboard() && (clipboardSetter ? clipboardSetter : SystemSetClipboardData)(CF_BITMAP, bitmap);
        CloseClipboard();
    }
    // The system owns the bitmap once SetClipboardData succeeds, so it is deleted here only when
    // that did not happen.
    if (!placed)
    {
        DeleteObject(bitmap);
        return;
    }
    if (host)
        host->ShowNotify("NotifyOK");
}

void CEditObjectsHandler::ExportToPng(EditObject& object)
{
    // Rendered before the dialog opens, so the user is not asked for a name when there is no
    // picture to save.
    NImage picture;
    if (!objects.RenderObjectToImage(&object, picture, 50, AppSettings.EditObjectsShadowOffset,
                                     AppSettings.EditObjectsShadowDither, true) ||
        !picture.valid)
        return;
    CurrentFolderScope folder;
    WCHAR file[kMaxPath + 1] = u"Export Object";
    // The literal's own terminator supplies the second null that ends the filter list.
    static const WCHAR filter[] = u"PNG (*.png)\0*.png\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = MainWindow();
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = kMaxPath;
    dialog.lpstrDefExt = u"png";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
    if (!(fileDialog ? fileDialog : RunSystemFileDialog)(&dialog, true) || !file[0])
        return;
    std::u16string path(reinterpret_cast<const char16_t*>(file));
    const size_t slash = path.find_last_of(u"\\/");
    const size_t dot = path.rfind(u'.');
    // A dot counts as an extension only after the last separator: "C:\a.b\pic" keeps its folder
    // and becomes "C:\a.b\pic.png", while "C:\x\pic.jpg" becomes "C:\x\pic.png". The file is
    // written as PNG whatever extension was typed.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        path.erase(dot);
    path += u".png";
    const NImageFileResult result =
        SaveImageFile(&picture, reinterpret_cast<const WCHAR*>(path.c_str()), kFileTypePNG, nullptr);
    // A failed save is said as such: the user must not believe the object was exported.
    if (result != kImageFileNoError)
    {
        ShowNLogMessage(u"Failed to save %s (%d)", reinterpret_cast<const WCHAR*>(path.c_str()),
                        static_cast<int>(result));
        return;
    }
    if (host)
        host->ShowNotify("NotifyOK");
}

// Returns true only when the clipboard has taken the block; cut and duplicate in OnCommand rely on
// this. The block is built and filled before the clipboard is opened, so a failure up to that
// point leaves its earlier content in place.
bool CEditObjectsHandler::CopyObject()
{
    const EditObject* object = objects.GetCurrentObject();
    if (!object)
        return false;
    const std::vector<uint8_t> bytes = BuildObjectClipboardBlock(*object);
    if (bytes.empty())
        return false;
    // The clipboard requires movable memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes.size());
    if (!block)
        return false;
    if (void* p = GlobalLock(block))
    {
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    else
    {
        GlobalFree(block);
        return false;
    }
    if (!OpenClipboard(MainWindow()))
    {
        GlobalFree(block);
        return false;
    }
    bool placed = false;
    if (EmptyClipboard())
    {
        placed = (clipboardSetter ? clipboardSetter : SystemSetClipboardData)(kClipboardFormatEditObject, block) !=
                 nullptr;
        if (!placed)
            ShowNLogMessage(u"Failed SetClipboardData: %d", static_cast<int>(GetLastError()));
    }
    // Ownership passes to the system only on success. Freeing the block after a successful call
    // would destroy the clipboard's data.
    if (!placed)
        GlobalFree(block);
    CloseClipboard();
    return placed;
}

// The private object format comes first. A plain bitmap is tried only when that format is absent,
// and is left to the host; a refused object block does not fall back to it.
bool CEditObjectsHandler::PasteObject()
{
    if (IsClipboardFormatAvailable(kClipboardFormatEditObject))
    {
        if (!OpenClipboard(MainWindow()))
            return false;
        bool pasted = false;
        if (HANDLE block = GetClipboardData(kClipboardFormatEditObject))
        {
            const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
            // GlobalSize reports the allocated size, which can exceed the number of bytes
            // CopyObject asked for, so the reader may be given extra bytes at the end. The block
            // stays the clipboard's property and is read before the clipboard closes; it is not
            // freed here.
            pasted = data && ReadObjectClipboardBlock(data, GlobalSize(block), objects);
            GlobalUnlock(block);
            if (!pasted)
                WriteNLogMessage(u"CF_EDITOBJECT block refused");
        }
        else
            ShowInfoMessage(u"No Paste CF_EDITOBJECT!");
        CloseClipboard();
        if (pasted)
            SwitchEditObject(static_cast<uint32_t>(objects.CurrentId), true);
        return pasted;
    }
    if (IsClipboardFormatAvailable(CF_BITMAP))
        return host && host->PastePictureObject();
    return false;
}

// Returns 1 once the menu has been handled and 0 when there was nothing to show it for.
LRESULT CEditObjectsHandler::OnContextMenu(HWND window, WPARAM, LPARAM lParam)
{
    if (objects.Count() == 0 || !window)
        return 0;
    // The casts to short keep the sign: on a monitor left of the main one the low word may be
    // 65436, which means -100.
    const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT client = screen;
    ScreenToClient(window, &client);
    RECT box{};
    uint32_t highlighted = 0;
    if (!objects.HitTest(&box, &highlighted, &client, ImagePosition.x, ImagePosition.y, ZoomLevel))
        return 0;
    HINSTANCE module = instance ? instance : GetModuleHandleW(nullptr);
    HMENU resource = LoadMenuW(module, u"EDITOBJECTMENU");
    HMENU menu = resource ? GetSubMenu(resource, 0) : nullptr;
    if (!menu)
    {
        if (resource)
            DestroyMenu(resource);
        return 0;
    }
    ApplyObjectMenuTexts(menu);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);

    // Every selectable object under the pointer, the topmost first.
    struct Entry
    {
        uint32_t id;
        uint32_t type;
    };
    std::vector<Entry> under;
    for (size_t i = objects.Count(); i > 0 && under.size() < kMaxMenuObjects; --i)
    {
        const EditObject& o = *objects.At(i - 1);
        if (o.Locked || o.Hidden)
            continue;
        // Picture coordinates become window coordinates through zoom and image position. With left
        // = 100, right = 101, zoom 0.5 and position 20, left is 70 and the width truncates to 0;
        // it is then taken as 5, so flat or tiny objects can still be hit. The 64-bit subtraction
        // keeps extreme coordinates from overflowing.
        const LONG left = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.left) * ZoomLevel + ImagePosition.x));
        const LONG top = static_cast<LONG>(std::trunc(static_cast<float>(o.Rect.top) * ZoomLevel + ImagePosition.y));
        const LONG width = static_cast<LONG>(std::trunc(static_cast<float>(int64_t(o.Rect.right) - o.Rect.left) * ZoomLevel));
        const LONG height = static_cast<LONG>(std::trunc(static_cast<float>(int64_t(o.Rect.bottom) - o.Rect.top) * ZoomLevel));
        const RECT onScreen{left, top, left + (width == 0 ? 5 : width), top + (height == 0 ? 5 : height)};
        if (PtInRect(&onScreen, client))
            under.push_back({o.Id, o.Type});
    }
    std::vector<NString> typeNames;
    if (NAppServices* app = NGetApp())
        app->GetLanguage().GetTextList(u"Menu", u"ObjectType", typeNames);
    const NString select = LanguageText(u"Menu", u"ObjectSelect");
    // Object items carry their place in this list, counted from 1: identifiers from a file could
    // otherwise collide with the menu's own commands.
    for (size_t i = 0; i < under.size(); ++i)
    {
        // Bitmap objects have their name at place 10 of the language list; other types use their
        // own number. A type beyond the list gets an empty name, not a read past its end.
        const size_t typeIndex = under[i].type == kObjectBitmap ? 10 : under[i].type;
        const NString typeName = typeIndex < typeNames.size() ? typeNames[typeIndex] : NString();
        NString text;
        text.Format(u"%s %d (%s)", TextOrEmpty(select), static_cast<int>(under[i].id), TextOrEmpty(typeName));
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), text);
    }
    if (!IsClipboardFormatAvailable(kClipboardFormatEditObject))
    {
        EnableMenuItem(menu, 41016, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, 41024, MF_BYCOMMAND | MF_GRAYED);
    }
    SetMenuOwnerDraw(menu, true);
    const UINT command = host ? host->TrackMenu(menu, screen.x, screen.y) : 0;
    // The submenu belongs to the loaded resource and goes with it, so menu is not destroyed
    // separately.
    DestroyMenu(resource);

    // At most 64 list entries exist, far below the menu's own command numbers. A result of 0, when
    // nothing was chosen or there is no host, passes through OnCommand as an unknown command and
    // does nothing.
    if (command >= 1 && command <= under.size())
        SwitchEditObject(under[command - 1].id, true);
    else
    {
        if (IsHighlightedObjectCommand(command))
            SwitchEditObject(highlighted, true);
        OnCommand(window, command, 0);
    }
    return 1;
}

void CEditObjectsHandler::RunObjectStyleEditor()
{
    // A disabled main window usually means that a modal dialog is already open, so a second one is
    // not started on top of it.
    if (!MainWindow() || !IsWindowEnabled(MainWindow()))
        return;
    ObjectStyleEditorDlg dialog(MainWindow(), this);
    dialog.DoModal(true, false);
}
