/*
 * Turns a skin's INI values and pictures into brushes, colours and images, and answers the colour
 * messages of controls from them. LoadSkin stores the name first, because the folder, INI and
 * picture paths are built from it, then fills the rest and sets the loaded flag last. While that
 * flag is set, the folder and INI path getters return the copies stored at load time; before that
 * they work the paths out. A lookup by key is not cached and reads the INI file again. The
 * destructor and a LoadSkin over a loaded skin both release everything through UnloadSkin.
 */
#include "ui/NSkin.h"

#include "base/NLogMessage.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <cwctype>

namespace
{
const WCHAR kSection[] = u"Skin";

// Copies at most size - 1 characters and terminates the result, so with size 4 the text "Skins"
// becomes "Ski". A null text gives an empty string; a null buffer or a size below 1 changes
// nothing.
void CopyCut(WCHAR* buffer, int size, const WCHAR* text)
{
    if (!buffer || size <= 0)
        return;
    int i = 0;
    for (; text && text[i] && i < size - 1; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
}

// Folds only a to z, which is enough for window class names. Both pointers must be non-null. The
// last comparison is true only when both strings end together, so "BUTTON" and "BUTTONS" differ.
bool EqualsNoCase(const WCHAR* a, const WCHAR* b)
{
    for (; *a && *b; ++a, ++b)
    {
        WCHAR x = (*a >= u'a' && *a <= u'z') ? static_cast<WCHAR>(*a - 32) : *a;
        WCHAR y = (*b >= u'a' && *b <= u'z') ? static_cast<WCHAR>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

bool ImageValid(const NImage* image) { return image && image->valid && image->bitmap; }

// The part of the parent's background picture under the child, copied to the child's DC at (0, 0).
void CopyBackgroundUnder(NImage& image, HWND parent, HWND child, HDC dc)
{
    RECT client{};
    GetClientRect(child, &client);
    POINT origin{0, 0};
    // The child's corner in the parent is also its place in the picture: a 100 by 20 child at (40,
    // 25) takes the part from (40, 25) to (140, 45), unscaled.
    MapWindowPoints(child, parent, &origin, 1);
    SetStretchBltMode(dc, COLORONCOLOR);
    image.StretchBlitRect(dc, 0, 0, client.right, client.bottom, origin.x, origin.y, client.right, client.bottom,
                          SRCCOPY);
}
} // namespace

bool IsPlainSkinName(const WCHAR* name)
{
    if (!name || !name[0])
        return false;
    int length = 0;
    for (; name[length]; ++length)
        if (name[length] == u'/' || name[length] == u'\\' || name[length] == u':' || length >= 259)
            return false;
    // Exactly "." and ".." are refused, since they would lead to the skins folder itself or its
    // parent; a name such as ".dark" passes.
    return !(name[0] == u'.' && (length == 1 || (length == 2 && name[1] == u'.')));
}

NSkin::NSkin() = default;

NSkin::~NSkin()
{
    UnloadSkin();
}

void NSkin::GetSkinFolder(WCHAR* buffer, int size)
{
    if (loaded)
    {
        CopyCut(buffer, size, skinsFolder);
        return;
    }
    NWinApp* app = NGetWinApp();
    NString folder = app ? app->GetProgramFolder() : NString(u"");
    WCHAR path[260];
    CopyCut(path, 260, folder.IsEmpty() ? u"" : static_cast<const WCHAR*>(folder));
    int length = 0;
    while (path[length])
        ++length;
    // The program folder, a separator when it has none, then "Skins".
    if (length > 0 && path[length - 1] != u'\\' && path[length - 1] != u'/')
        u16snprintf(path + length, static_cast<size_t>(260 - length), u"/");
    WCHAR result[260];
    u16snprintf(result, 260, u"%sSkins", path);
    CopyCut(buffer, size, result);
}

// Follows subFolder as it is at the time of the call, even with a skin loaded, whereas iniPath
// keeps its value from load time. SetSubFolder therefore has to come before LoadSkin to affect
// both.
void NSkin::PictureFolder(WCHAR* buffer, int size)
{
    WCHAR folder[260];
    GetSkinFolder(folder, 260);
    WCHAR result[260];
    if (subFolder)
        u16snprintf(result, 260, u"%s/%s", folder, skinName);
    else
        CopyCut(result, 260, folder);
    CopyCut(buffer, size, result);
}

void NSkin::GetSkinIniPath(WCHAR* buffer, int size)
{
    if (loaded)
    {
        CopyCut(buffer, size, iniPath);
        return;
    }
    WCHAR folder[260];
    PictureFolder(folder, 260);
    WCHAR result[260];
    u16snprintf(result, 260, u"%s/%s.ini", folder, skinName);
    CopyCut(buffer, size, result);
}

COLORREF NSkin::GetSkinColor(const WCHAR* key)
{
    WCHAR path[260];
    GetSkinIniPath(path, 260);
    WCHAR value[10] = {};
    GetPrivateProfileStringW(kSection, key, u"FFFFFF", value, 10, path);
    // A value shorter than six digits reads its missing digits as "0".
    int digits[6];
    bool ended = false;
    for (int i = 0; i < 6; ++i)
    {
        const WCHAR c = ended ? 0 : value[i];
        if (!c)
            ended = true;
        // '0' is 48 and 'A' is 65, so 65 - 55 gives 10; the digits are expected in upper case.
        // "FF8000" gives red 255, green 128 and blue 0.
        digits[i] = ended ? 0 : (c < u'A' ? c - 48 : c - 55);
    }
    // The double remainder brings even a negative sum into 0 to 255, so the shifts below cannot
    // spill one channel into the next.
    const int red = ((16 * digits[0] + digits[1]) % 256 + 256) % 256;
    const int green = ((16 * digits[2] + digits[3]) % 256 + 256) % 256;
    const int blue = ((16 * digits[4] + digits[5]) % 256 + 256) % 256;
    return static_cast<COLORREF>(red | green << 8 | blue << 16);
}

int GetSkinInt(NSkin* skin, const WCHAR* key)
{
    if (!skin)
        return 16;
    WCHAR path[260];
    skin->GetSkinIniPath(path, 260);
    return static_cast<int>(GetPrivateProfileIntW(kSection, key, 16, path));
}

NSkin* CurrentSkin()
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetSkin() : nullptr;
}

NSkin* LoadedSkin()
{
    NSkin* skin = CurrentSkin();
    return skin && skin->IsLoaded() ? skin : nullptr;
}

COLORREF SkinColour(const WCHAR* key)
{
    NSkin* skin = CurrentSkin();
    return skin ? skin->GetSkinColor(key) : RGB(255, 255, 255);
}

int SkinInt(const WCHAR* key) { return GetSkinInt(CurrentSkin(), key); }

// With subFolder on, skin "Dark" and picture "Button" give "Dark/DarkButton.png" inside the skins
// folder. The first letter of the extension alone chooses the file type passed to the loader.
bool NSkin::LoadPicture(NImage& image, const WCHAR* name, const WCHAR* extension, bool scaleToDpi)
{
    WCHAR folder[260];
    PictureFolder(folder, 260);
    WCHAR path[260];
    u16snprintf(path, 260, u"%s/%s%s.%s", folder, skinName, name, extension);
    const bool png = extension[0] == u'p';
    const NImageFileResult result =
        LoadImageFile(&image, path, false, true, nullptr, png ? kFileTypePNG : kFileTypeJPG);
    if (result != 0)
    {
        image.Destroy();
        return false;
    }
    if (scaleToDpi)
        image.ScaleToDpi(true);
    return true;
}

bool NSkin::LoadSkinImage(NImage& image, const WCHAR* name, bool scaleToDpi)
{
    return LoadPicture(image, name, u"png", scaleToDpi);
}

bool NSkin::LoadSkinJpegImage(NImage& image, const WCHAR* name, bool scaleToDpi)
{
    return LoadPicture(image, name, u"jpg", scaleToDpi);
}

// Once the name is accepted the result is true: a picture that cannot be read or a missing INI key
// does not fail the load. The name checks come before UnloadSkin so that a refusal costs nothing.
bool NSkin::LoadSkin(const WCHAR* name)
{
    if (!name)
        return false;
    if (!IsPlainSkinName(name))
    {
        // Skins come only from the skins folder.
        WriteNLogMessage(u"Skin name refused: %s", name);
        return false;
    }
    if (loaded)
        UnloadSkin();
    // Must come after UnloadSkin, which clears skinName, and before the path calls below, which
    // read it. loaded is 0 here, so those calls work out new paths instead of returning the stored
    // buffers.
    CopyCut(skinName, 260, name);
    GetSkinFolder(skinsFolder, 260);
    GetSkinIniPath(iniPath, 260);
    GetPrivateProfileStringW(kSection, u"Name", u"", skinTitle, 128, iniPath);
    GetPrivateProfileStringW(kSection, u"Author", u"", skinAuthor, 128, iniPath);

    backBrush = CreateSolidBrush(GetSkinColor(u"AppWindowBackColor"));
    editTextColour = GetSkinColor(u"AppEditTextColor");
    staticTextColour = GetSkinColor(u"AppStaticTextColor");

    // AlphaBlend expects premultiplied colours with per-pixel alpha, so each picture is converted
    // once, and only when it was loaded.
    auto load = [this](NImage& image, const WCHAR* picture, bool scale) {
        if (LoadSkinImage(image, picture, scale))
            image.PremultiplyAlpha();
    };
    load(button, u"Button", false);
    load(checkBox, u"CheckBox", true);
    // Three cells lie side by side, so a picture 48 wide has cells 16 wide. This is measured after
    // loading because scaling may have changed the size.
    checkBoxCellWidth = static_cast<unsigned short>(checkBox.width / 3);
    checkBoxCellHeight = static_cast<unsigned short>(checkBox.height);
    load(switchBox, u"SwitchBox", true);
    switchBoxCellWidth = static_cast<unsigned short>(switchBox.width / 3);
    switchBoxCellHeight = static_cast<unsigned short>(switchBox.height);
    load(radioItem, u"RadioItem", true);
    radioItemCellWidth = static_cast<unsigned short>(radioItem.width / 2);
    radioItemCellHeight = static_cast<unsigned short>(radioItem.height);
    load(buttonIcons, u"ButtonIcons", true);
    iconCellWidth = iconCellHeight = static_cast<unsigned short>(ScaleByDpi(16));
    load(player, u"Player", true);
    playerButtonWidth = static_cast<short>(ScaleByDpi(GetSkinInt(this, u"cxPlayerButton")));
    playerButtonHeight = static_cast<short>(ScaleByDpi(GetSkinInt(this, u"cyPlayerButton")));
    playerImageWidth = static_cast<short>(ScaleByDpi(GetSkinInt(this, u"cxPlayerImage")));
    playerImageHeight = static_cast<short>(ScaleByDpi(GetSkinInt(this, u"cyPlayerImage")));
    load(slideShowControls, u"SlideShowControls", true);
    slideShowCellWidth = static_cast<unsigned short>(slideShowControls.width / 11);
    slideShowCellHeight = static_cast<unsigned short>(slideShowControls.height / 4);
    load(groupBox, u"Groupbox", false);
    load(toolbarButtonBackHover, u"ToolbarButtonBackHover", false);
    load(toolbarButtonBackPressed, u"ToolbarButtonBackPressed", false);
    load(grabber, u"Grabber", false);
    load(backgroundStatusBar, u"BackgroundStatusBar", false);
    load(trackBar, u"TrackBar", false);
    load(trackBarThumb, u"TrackBarThumb", false);
    load(comboBoxDropDown, u"ComboBoxDropDown", false);
    loaded = 1;
    return true;
}

// Also runs with nothing loaded, from the destructor. subFolder is left alone, so the setting
// carries over to the next load.
void NSkin::UnloadSkin()
{
    playerButtonWidth = playerButtonHeight = playerImageWidth = playerImageHeight = 0;
    for (NImage* image : {&player, &slideShowControls, &button, &buttonIcons, &checkBox, &switchBox, &radioItem,
                          &trackBar, &trackBarThumb, &groupBox, &toolbarButtonBackHover, &toolbarButtonBackPressed,
                          &backgroundStatusBar, &grabber, &comboBoxDropDown})
        image->Destroy();
    // A brush handed out by HandleSkinCtlColor is no longer valid after this. Setting the member
    // to null keeps a second call from deleting it twice.
    if (backBrush)
        DeleteObject(backBrush);
    backBrush = nullptr;
    skinName[0] = skinsFolder[0] = iniPath[0] = 0;
    skinTitle[0] = skinAuthor[0] = 0;
    loaded = 0;
}

// The brushes returned belong to the skin or the system, so the caller must not delete them. The
// message is judged first; what the switch leaves open goes on to the class rules and then to the
// picture.
HBRUSH NSkin::HandleSkinCtlColor(HWND parent, UINT message, HDC dc, HWND child, NImage* backgroundImage,
                                 COLORREF staticColour)
{
    if (!loaded)
        return nullptr;
    const COLORREF staticText = staticColour == 0xFF00FF ? staticTextColour : staticColour;
    const bool haveImage = ImageValid(backgroundImage);
    WCHAR cls[64] = {};
    if (child)
        GetClassNameW(child, cls, 64);
    switch (message)
    {
    case WM_CTLCOLOREDIT:
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, editTextColour);
        return GetSysColorBrush(COLOR_WINDOW);
    case WM_CTLCOLORLISTBOX:
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, editTextColour);
        return GetSysColorBrush(COLOR_WINDOW);
    case WM_CTLCOLORDLG:
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, editTextColour);
        return backBrush;
    case WM_CTLCOLORSCROLLBAR: return backBrush;
    case WM_CTLCOLORSTATIC:
        SetTextColor(dc, staticText);
        SetBkMode(dc, TRANSPARENT);
        // A read-only or disabled edit sends this message too. The general rule at the end copies
        // the picture only for buttons, labels and trackbars, so an edit gets its part here.
        if (EqualsNoCase(cls, u"EDIT") && haveImage)
            CopyBackgroundUnder(*backgroundImage, parent, child, dc);
        if (GetAsyncKeyState(VK_MENU) < 0)
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        if (!backgroundImage)
            return backBrush;
        break;
    default: break;
    }
    // The class rules, first match wins.
    if (EqualsNoCase(cls, u"msctls_trackbar32"))
    {
        SetTextColor(dc, staticText);
        SetBkMode(dc, TRANSPARENT);
        if (GetAsyncKeyState(VK_MENU) < 0 && haveImage)
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    else if (EqualsNoCase(cls, u"COMBOBOX"))
    {
        SetTextColor(dc, editTextColour);
        return GetSysColorBrush(COLOR_WINDOW);
    }
    else if (EqualsNoCase(cls, u"BUTTON") && (GetWindowLongW(child, GWL_STYLE) & 7) == 7)
    {
        // Type 7 is BS_GROUPBOX: the frame gets a hollow brush and no copy of the picture, so what
        // it surrounds is not painted over.
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    if (haveImage)
    {
        if (EqualsNoCase(cls, u"BUTTON") || EqualsNoCase(cls, u"STATIC") || EqualsNoCase(cls, u"msctls_trackbar32"))
            CopyBackgroundUnder(*backgroundImage, parent, child, dc);
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    SetBkMode(dc, TRANSPARENT);
    return backBrush;
}
