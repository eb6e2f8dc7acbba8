#pragma once
// The active skin: a folder "Skins/<name>" beside the program holding "<name>.ini" (section
// "Skin": colours as RRGGBB, integers, the texts "Name" and "Author") and the pictures
// "<name><picture>.png|.jpg". It is the only reader of the skin files and answers the
// WM_CTLCOLOR* messages of dialogs and windows.
#include "image/NImage.h"
#include "platform/winapi.h"

class NSkin
{
public:
    NSkin();
    ~NSkin();
    NSkin(const NSkin&) = delete;
    NSkin& operator=(const NSkin&) = delete;

    // False for a null name and for a name that is not a plain folder name; the previous skin
    // then stays loaded.
    bool LoadSkin(const WCHAR* name);
    void UnloadSkin();
    COLORREF GetSkinColor(const WCHAR* key);
    void GetSkinIniPath(WCHAR* buffer, int size);
    void GetSkinFolder(WCHAR* buffer, int size);
    bool LoadSkinImage(NImage& image, const WCHAR* name, bool scaleToDpi);
    bool LoadSkinJpegImage(NImage& image, const WCHAR* name, bool scaleToDpi);
    // Null while no skin is loaded. A staticTextColour of 0xFF00FF stands for the skin's own.
    HBRUSH HandleSkinCtlColor(HWND parent, UINT message, HDC dc, HWND child, NImage* backgroundImage,
                              COLORREF staticTextColour);
    bool IsLoaded() const { return loaded != 0; }

    // Skinned drawing of the standard controls. The states are the owner-draw item-state bits;
    // rect is the item rectangle. The button, check-box, switch and radio drawers compose into a
    // buffer of rect.right by rect.bottom and draw nothing while no skin is loaded.
    void DrawSkinButton(HWND window, HDC dc, UINT state, const RECT& rect, int icon, bool dropDownArrow);
    void DrawSkinButtonIcon(int index, UINT state, HDC dc, int x, int y);
    void DrawSkinCheckBox(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                          COLORREF checkedColour, COLORREF defaultColour);
    void DrawSkinSwitchBox(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                           COLORREF checkedColour, COLORREF defaultColour, COLORREF hoverColour);
    void DrawSkinRadioItem(HWND window, HDC dc, UINT state, const RECT& rect, COLORREF disabledColour,
                           COLORREF checkedColour, COLORREF defaultColour);
    void DrawSkinCheckBoxGlyph(int index, UINT state, HDC dc, int x, int y);
    void DrawSkinSwitchBoxGlyph(int index, UINT state, HDC dc, int x, int y);
    void DrawSkinRadioItemGlyph(int index, UINT state, HDC dc, int x, int y);
    void DrawSkinGroupBox(HWND window, HDC dc, const RECT& rect);
    void DrawSkinPlayerButton(int index, HDC dc, UINT state);
    void DrawSkinPlayerImage(int index, HDC dc, UINT state, int x, int y, const NImage* replacement);
    void DrawSkinSlideShowControl(int index, HDC dc, UINT state, int x, int y);
    // A new bitmap owned by the caller; directions as DrawGradientRect's types.
    HBITMAP CreateGradientBitmap(int width, int height, COLORREF startColour, COLORREF endColour, int direction);
    void DrawSkinTrackbar(HWND window, HDC dc, const RECT& rect);
    void DrawSkinComboBox(HWND box, HDC dc, const RECT& rect);
    void SetSubFolder(bool on) { subFolder = on ? 1 : 0; }
    // "Name" and "Author" of the loaded skin.
    const WCHAR* GetName() const { return skinTitle; }
    const WCHAR* GetAuthor() const { return skinAuthor; }

    short playerButtonWidth = 0, playerButtonHeight = 0, playerImageWidth = 0, playerImageHeight = 0;
    NImage player;
    unsigned short slideShowCellWidth = 0, slideShowCellHeight = 0;
    NImage slideShowControls;
    NImage button;
    NImage buttonIcons;
    unsigned short iconCellWidth = 0, iconCellHeight = 0;
    NImage checkBox;
    unsigned short checkBoxCellWidth = 0, checkBoxCellHeight = 0;
    NImage switchBox;
    unsigned short switchBoxCellWidth = 0, switchBoxCellHeight = 0;
    NImage radioItem;
    unsigned short radioItemCellWidth = 0, radioItemCellHeight = 0;
    NImage trackBar, trackBarThumb, groupBox, toolbarButtonBackHover, toolbarButtonBackPressed,
        backgroundStatusBar, grabber, comboBoxDropDown;
    HBRUSH backBrush = nullptr;
    COLORREF editTextColour = 0;
    COLORREF staticTextColour = 0;

private:
    bool LoadPicture(NImage& image, const WCHAR* name, const WCHAR* extension, bool scaleToDpi);
    void PictureFolder(WCHAR* buffer, int size);

    WCHAR skinName[260] = {};
    WCHAR skinsFolder[260] = {};
    WCHAR iniPath[260] = {};
    WCHAR skinTitle[128] = {};
    WCHAR skinAuthor[128] = {};
    BYTE subFolder = 1;
    BYTE loaded = 0;
};

// The integer of the key in the skin's INI file, 16 when missing; read on every call.
int GetSkinInt(NSkin* skin, const WCHAR* key);
// The application's skin, loaded or not; null without an application.
NSkin* CurrentSkin();
// The application's skin while one is loaded, else null: skinned drawing then draws nothing.
NSkin* LoadedSkin();
// A colour of the application's skin; white, the INI files' own default, without an application.
COLORREF SkinColour(const WCHAR* key);
// An integer of the application's skin, 16 without an application or key.
int SkinInt(const WCHAR* key);
// The colour with its HSL lightness halved, as disabled combo-box heads show their text.
COLORREF HalveLightness(COLORREF colour);
// A skin name names a folder inside the skins folder: no separators, no "." or "..".
bool IsPlainSkinName(const WCHAR* name);
