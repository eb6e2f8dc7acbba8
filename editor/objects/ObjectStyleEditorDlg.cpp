// The object style editor: its tiles, their previews, Add, Delete and applying a style.
#include "editor/objects/ObjectStyleEditorDlg.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/objects/ObjectToolSettings.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <cstdio>

namespace
{
// These must match the button ids in the dialog template: the code finds the buttons by them and
// OnCommand tells the clicks apart by them.
constexpr int kAddId = 1047, kDeleteId = 1051;
constexpr const char16_t* kStyleSection = u"Dlg_EditObjectsStyleEditor";

// Gives an empty string when there is no application object, so callers treat empty as "no
// translation".
NString StyleText(const char16_t* key)
{
    NAppServices* app = NGetApp();
    return app ? app->GetLanguage().GetText(kStyleSection, key, true) : NString();
}

void LogNoCurrent(int32_t id) { WriteNLogMessage(u"GetCurrentObject nullptr! current would be %d", id); }
} // namespace

ObjectStyleEditorDlg::ObjectStyleEditorDlg(HWND parent, CEditObjectsHandler* editor)
    : NDialogFancy(493, parent), owner(editor)
{
    SetUserData(editor);
    // The size is computed once, here. Canvas, image list, icon spacing and off-screen tiles all
    // take it from these two members, so they agree with each other.
    tileWidth = GetDpi() < 144 ? ScaleByDpi(100) : ScaleByDpi(97);
    tileHeight = ScaleByDpi(100);
}

// OnDestroy already frees the image list and nulls the pointer, so this only acts when the
// window's teardown did not run.
ObjectStyleEditorDlg::~ObjectStyleEditorDlg()
{
    if (imageList)
        ImageList_Destroy(imageList);
}

// A text missing in the language file leaves the caption that the control already has.
void ObjectStyleEditorDlg::ApplyLanguageTexts()
{
    auto set = [&](int id, const char16_t* key)
    {
        const NString text = StyleText(key);
        if (!text.IsEmpty())
            SetDlgItemTextW(hwnd, id, text);
    };
    const NString title = StyleText(u"Title");
    if (!title.IsEmpty())
        SetWindowTextW(hwnd, title);
    set(kAddId, u"Add");
    set(kDeleteId, u"Del");
    set(IDCANCEL, u"Close");
}

BOOL ObjectStyleEditorDlg::OnInitDialog()
{
    CreateFrame();
    LoadBackgroundImage(u"DialogFancyBack", true, true);
    closeButtonOwn.AttachDlgButton(IDCANCEL, this, 0);
    closeButtonOwn.SetDefaultGlow(true);
    addButton.AttachDlgButton(kAddId, this, 9);
    deleteButton.AttachDlgButton(kDeleteId, this, 5);
    styles.clear();
    previews.clear();
    list = GetDlgItem(hwnd, kListId);
    SendMessageW(list, LVM_SETBKCOLOR, 0, 0xFFFFFF);
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(tileWidth, tileHeight));
    // With a mask of 0 the message sets the whole extended style, not just this bit.
    // LVS_EX_INFOTIP makes the list send LVN_GETINFOTIPW, which OnNotify answers.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP);
    if (NSkin* skin = CurrentSkin())
        skin->LoadSkinImage(tileBackground, u"Background_EffectBrowser", true);
    // ReloadStyles selects the first tile, which sends LVN_ITEMCHANGED at once. initialised must
    // still be false then, or merely opening the dialog would apply a style and switch the tool.
    ReloadStyles();
    SetFocus(list);
    initialised = true;
    NDialogFancy::OnInitDialog();
    // FALSE tells Windows that the focus was set by hand; TRUE would move it to the default
    // control.
    return FALSE;
}

void ObjectStyleEditorDlg::OnDestroy()
{
    styles.clear();
    previews.clear();
    if (imageList)
    {
        // The list is detached first because a list view without the shared image list style
        // destroys its image list itself, and that would free the same handle twice.
        if (list && IsWindow(list))
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        ImageList_Destroy(imageList);
        imageList = nullptr;
    }
    tileBackground.Destroy();
    initialised = false;
    NDialogFancy::OnDestroy();
}

// The list view is told only how many tiles there are; their content comes from styles and
// previews when it asks. Call this after each change to the size of styles. The Delete button is
// refreshed too, as the selection may have gone.
void ObjectStyleEditorDlg::SetItemCount()
{
    if (list)
        SendMessageW(list, LVM_SETITEMCOUNT, styles.size(), 0);
    UpdateDeleteButton();
}

// Searching from -1 starts before the first item. The result is the first selected tile, or -1
// when none is selected or the list does not exist yet.
int ObjectStyleEditorDlg::Selected() const
{
    return list ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}

void ObjectStyleEditorDlg::UpdateDeleteButton()
{
    // The first tile is the object's own look: deleting it would drop the first saved style.
    if (HWND button = hwnd ? GetDlgItem(hwnd, kDeleteId) : nullptr)
        ::EnableWindow(button, Selected() > 0 ? TRUE : FALSE);
}

// Rebuilds everything from the object and the style file. The current look must be added before
// the saved styles, since index 0 is reserved for it in deleting, saving and the tooltips. False
// means only that the image list could not be created; the styles are loaded even then.
bool ObjectStyleEditorDlg::ReloadStyles()
{
    styles.clear();
    previews.clear();
    if (imageList)
    {
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        ImageList_Destroy(imageList);
        imageList = nullptr;
    }
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    AddCurrentStyle();
    LoadStyles();
    SetItemCount();
    // The preview is 8 pixels smaller than the tile each way, which leaves a 4 pixel border once
    // DrawStyleTile centres it: a tile 100 wide gets a 92 wide preview at x = 4. The max keeps the
    // canvas from having no size.
    canvas.Create(std::max(1, tileWidth - 8), std::max(1, tileHeight - 8), 24, 0xFFFFFF);
    imageList = ImageList_Create(tileWidth, tileHeight, ILC_COLOR24, 2, 0);
    if (!imageList)
        return false;
    NImage blank(tileWidth, tileHeight, 24, GetSysColor(COLOR_WINDOW));
    // A bitmap can be selected into only one device context at a time, and the image list needs to
    // select it itself, so it is released around the two calls. They create slots 0 and 1; slot 1
    // is redrawn on request in OnNotify.
    blank.DeselectBitmap();
    ImageList_Add(imageList, blank.bitmap, nullptr);
    ImageList_Add(imageList, blank.bitmap, nullptr);
    blank.SelectBitmap();
    // The message returns the image list it replaced, which nobody else frees here.
    if (auto previous = reinterpret_cast<HIMAGELIST>(
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList))))
        if (previous != imageList)
            ImageList_Destroy(previous);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(tileWidth, tileHeight));
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!styles.empty())
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    UpdateDeleteButton();
    return true;
}

// Appends the look of whichever object is current at the time of the call. On loading this becomes
// tile 0; from the Add button it becomes the last tile, which SaveStyles then writes. styles and
// previews grow together, since both are read with the same index.
bool ObjectStyleEditorDlg::AddCurrentStyle()
{
    const EditObject* object = owner ? owner->objects.GetCurrentObject() : nullptr;
    if (!object)
    {
        ShowNLogMessage(u"No current object??");
        return false;
    }
    styles.push_back(StyleOfObject(*object, owner->nodePicture, owner->calloutPicture));
    // A 1 x 1 image marks a preview not drawn yet; DrawStyleTile renders it when the tile is first
    // shown.
    previews.push_back(std::make_unique<NImage>(1, 1, 24, 0));
    SetItemCount();
    return true;
}

bool ObjectStyleEditorDlg::StylePath(WCHAR* path, int count, bool* missingDefault)
{
    return PrepareStyleFile(path, count, missingDefault);
}

// Appends the saved styles of the current object's type only. With tile 0 already there, the
// file's first style becomes tile 1: three saved styles give before = 1, a final size of 4 and
// three new placeholders. On failure the list stays as it was.
bool ObjectStyleEditorDlg::LoadStyles()
{
    WCHAR path[MAX_PATH] = {};
    bool missing = false;
    if (!StylePath(path, MAX_PATH, &missing) || missing)
    {
        ShowNLogMessage(u"No EditObjectStyles.ini found??");
        return false;
    }
    if (!owner)
    {
        ShowNLogMessage(u"No pClass object??");
        return false;
    }
    const EditObject* object = owner->objects.GetCurrentObject();
    if (!object)
    {
        LogNoCurrent(owner->objects.CurrentId);
        ShowNLogMessage(u"No current object??");
        return false;
    }
    const size_t before = styles.size();
    LoadStylesOfType(path, object->Type, styles);
    for (size_t i = before; i < styles.size(); ++i)
        previews.push_back(std::make_unique<NImage>(1, 1, 24, 0));
    return true;
}

// Writes the whole list again from memory. When the path cannot be had, nothing is written and no
// message is shown.
void ObjectStyleEditorDlg::SaveStyles()
{
    WCHAR path[MAX_PATH] = {};
    if (StylePath(path, MAX_PATH, nullptr))
        SaveStyleList(path, styles);
}

// Refuses -1 (no selection) and 0 (the object's own look). Both vectors lose the same index, so
// later styles keep their rendered previews: deleting 2 moves 3 to 2 in each. The file is not
// touched until OnCommand saves.
bool ObjectStyleEditorDlg::DeleteSelectedStyle()
{
    const int selected = Selected();
    if (selected <= 0 || static_cast<size_t>(selected) >= styles.size())
        return false;
    styles.erase(styles.begin() + selected);
    previews.erase(previews.begin() + selected);
    SetItemCount();
    return true;
}

// Draws the style through a temporary one-object list, so a preview takes the same drawing path as
// real objects. A current object is required even for types that do not use it.
void ObjectStyleEditorDlg::RenderStylePreview(NImage& target, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= styles.size() || !target.valid)
        return;
    const EditObject* current = owner ? owner->objects.GetCurrentObject() : nullptr;
    if (!current)
    {
        LogNoCurrent(owner ? owner->objects.CurrentId : 0);
        ShowNLogMessage(u"No current object??");
        return;
    }
    const int w = target.width, h = target.height;
    DrawCheckerboardDC(target.dc, 0, 0, w, h, 0x606060, 0x808080, 8, 8);
    // This is a reference, so the sample points, texts and pictures set below stay in the stored
    // style.
    ObjectStyle& s = *styles[static_cast<size_t>(index)];
    EditObject header;
    header.Type = s.Type;
    header.Rect = RECT{2, 2, w - 2, h - 2};
    header.Alpha = static_cast<BYTE>(s.Alpha);
    header.Shadow = s.Shadow ? 1 : 0;
    header.ShadowColor = s.ShadowColor;
    EditObjectList preview;
    switch (s.Type)
    {
    case kObjectPencil:
        // Sample points scale with the canvas: at 92 x 92 the stroke runs (1,1), (30,46), (91,91).
        s.Pencil.Points = {{1, 1}, {w / 3, h / 2}, {w - 1, h - 1}};
        s.Pencil.nCount = 3;
        preview.AddPencil(header, &s.Pencil);
        break;
    case kObjectLineBezier:
        s.LineBezier.Start = {1, 1}, s.LineBezier.Control1 = {w / 4, h - 1};
        s.LineBezier.Control2 = {w / 3, 1}, s.LineBezier.End = {w - 1, h - 1};
        preview.AddLineBezier(header, &s.LineBezier);
        break;
    case kObjectArrowBezier:
        s.ArrowBezier.Start = {10, 10}, s.ArrowBezier.Control1 = {w, h - 1};
        s.ArrowBezier.Control2 = {w, h / 3}, s.ArrowBezier.End = {10, h - 1};
        preview.AddArrowBezier(header, &s.ArrowBezier);
        break;
    case kObjectPolyLine:
        s.PolyLine.Points = {{10, 10}, {w, h / 3}, {w / 2, h / 2}, {10, h - 1}};
        LoadProgramPicture(u"Nodes", s.PolyLineGraphicFile, s.PolyLine.NodePicture);
        preview.AddPolyLine(header, &s.PolyLine);
        break;
    case kObjectHint:
        CopyFixedText(s.Hint.Text, u"Ag");
        s.Hint.PointerTip = s.Hint.PointerBase = {0, 0};
        preview.AddHint(header, &s.Hint);
        break;
    case kObjectText:
        s.Text.Text = u"Ag";
        preview.AddText(header, &s.Text);
        break;
    case kObjectCallout:
        CopyFixedText(s.Callout.Text, u"Ag");
        LoadProgramPicture(u"Callouts", s.CalloutGraphicFile, s.Callout.Picture);
        preview.AddCallout(header, &s.Callout);
        break;
    case kObjectBitmap:
        // The picture shown is that of the current object, if it is a bitmap too.
        if (current->Type == kObjectBitmap && current->Payload)
            s.Bitmap.Picture.CopyFrom(current->PayloadAs<BitmapObjectData>()->Picture);
        preview.AddBitmap(header, &s.Bitmap);
        break;
    case kObjectRectangle:
        preview.AddRectangle(header, &s.Rectangle);
        break;
    case kObjectEllipse:
        preview.AddEllipse(header, &s.Ellipse);
        break;
    default:
        break;
    }
    preview.Draw(target.dc, true, w, h, MainHwnd, 0, 0, 1.0f, false,
                 AppSettings.EditObjectsShadowOffset, AppSettings.EditObjectsShadowDither, false, false);
}

// Serves both custom drawing and the image list request. The preview is rendered once and cached,
// then composed with the background off screen and copied in one step, which avoids flicker.
void ObjectStyleEditorDlg::DrawStyleTile(int index, HDC target, int x, int y)
{
    if (index < 0 || static_cast<size_t>(index) >= styles.size() || !target)
        return;
    NImage& cached = *previews[static_cast<size_t>(index)];
    if (!cached.valid || cached.width <= 1)
    {
        NImage fresh;
        if (!fresh.CopyFrom(canvas))
            return;
        RenderStylePreview(fresh, index);
        cached.CopyFrom(fresh);
    }
    NImage tile(tileWidth, tileHeight, 24, SkinColour(u"AppWindowBackColor"));
    if (!tile.valid)
        return;
    if (tileBackground.valid)
        BitBlt(tile.dc, 0, 0, tileBackground.width, tileBackground.height, tileBackground.dc, 0, 0, SRCCOPY);
    // Per-pixel alpha is valid only for 32-bit sources; other depths are blended as opaque, with
    // the constant 255.
    AlphaBlendImage(tile.dc, (tileWidth - cached.width) >> 1, (tileHeight - cached.height) >> 1, cached, 255,
                    cached.bitCount == 32 ? AC_SRC_ALPHA : 0);
    BitBlt(target, x, y, tileWidth, tileHeight, tile.dc, 0, 0, SRCCOPY);
}

// Runs whenever a tile becomes selected. The style goes into the tool settings first, because
// ApplyToolSettings and SelectTool come after and work for the editor as a whole. Tile 0 applies
// the look captured when the list was filled.
void ObjectStyleEditorDlg::ApplyStyle(int index)
{
    if (!owner)
    {
        ShowNLogMessage(u"No pClass object??");
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= styles.size())
        return;
    const ObjectStyle& s = *styles[static_cast<size_t>(index)];
    if (!ApplyStyleToSettings(s, AppSettings, owner->nodePicture, owner->calloutPicture))
        return;
    owner->ApplyToolSettings(false);
    owner->SelectTool(StyleToolOfType(s.Type), false, false);
}

LRESULT ObjectStyleEditorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Both buttons share the repaint and the save, so each click reaches the style file at once,
    // without a separate confirmation.
    if (HIWORD(wParam) == BN_CLICKED && (id == kAddId || id == kDeleteId))
    {
        if (id == kAddId)
            AddCurrentStyle();
        else
            DeleteSelectedStyle();
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        SaveStyles();
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

LRESULT ObjectStyleEditorDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || !list || header->hwndFrom != list)
        return NDialogFancy::OnNotify(wParam, lParam);
    switch (header->code)
    {
    case LVN_GETDISPINFOW:
    {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        // Slot 1 serves every tile: it is overwritten with the requested one and the same index is
        // returned each time. Slot 0 stays blank.
        if (info->item.iSubItem == 0 && (info->item.mask & LVIF_IMAGE) && imageList)
        {
            NImage cell(tileWidth, tileHeight, 24, 0xFFFFFF);
            DrawStyleTile(info->item.iItem, cell.dc, 0, 0);
            cell.DeselectBitmap();
            ImageList_Replace(imageList, 1, cell.bitmap, nullptr);
            cell.SelectBitmap();
            info->item.iImage = 1;
        }
        return 0;
    }
    case LVN_GETINFOTIPW:
    {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        if (tip->pszText && tip->cchTextMax > 0 && tip->iItem >= 0)
        {
            NString text;
            if (tip->iItem == 0)
                text = StyleText(u"CurStyle");
            else
            {
                const NString style = StyleText(u"Style");
                // Saved styles are numbered from 1 because tile 0 is the current look, so the tile
                // index is the number shown.
                text.Format(u"%s %d", style.IsEmpty() ? u"" : static_cast<const WCHAR*>(style), tip->iItem);
            }
            // Room is kept for the closing zero: with cchTextMax = 8, a text of 8 characters is
            // cut to 7.
            const int n = std::min(text.GetLength(), tip->cchTextMax - 1);
            for (int i = 0; i < n; ++i)
                tip->pszText[i] = text[i];
            tip->pszText[n] = 0;
        }
        return 0;
    }
    case LVN_ITEMCHANGED:
    {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only the change from unselected to selected applies a style; focus changes and
        // deselection do not. The Delete button is updated in either case.
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) && initialised)
            ApplyStyle(change->iItem);
        UpdateDeleteButton();
        return 0;
    }
    case NM_CUSTOMDRAW:
    {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        LRESULT answer = CDRF_DODEFAULT;
        // Asking for item notifications here is what makes the list send the per-item stage. There
        // the tile is painted in full at the item's position and the list's own drawing is
        // skipped.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            answer = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            POINT at{};
            SendMessageW(list, LVM_GETITEMPOSITION, draw->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&at));
            DrawStyleTile(static_cast<int>(draw->nmcd.dwItemSpec), draw->nmcd.hdc, at.x, at.y);
            answer = CDRF_SKIPDEFAULT;
        }
        // The answer reaches the list through the dialog's message result.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
        return 1;
    }
    default:
        return NDialogFancy::OnNotify(wParam, lParam);
    }
}
