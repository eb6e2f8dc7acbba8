/*
 * Checks how a skin is read from an INI file and PNG pictures, and what it then answers for
 * colours, numbers, paths, picture cells and control brushes. Each test first writes its files
 * into a program folder made by the fixture, then calls LoadSkin on the skin reached through the
 * application object and compares the results with values worked out from the INI text and picture
 * sizes.
 */
#include "SkinTestSupport.h"
#include "UiTestSupport.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

using namespace uitest;

namespace
{
class SkinTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        RegisterBuiltInFormats();
        folder = std::make_unique<ProgramFolder>();
    }
    void TearDown() override
    {
        // The skin is reached through app, so it is unloaded before the base class tears down; the
        // folder goes in between, the reverse of the order in SetUp.
        app->GetSkin()->UnloadSkin();
        folder.reset();
        AppTest::TearDown();
    }
    void SavePng(const std::string& skin, const std::string& picture, int width, int height)
    {
        // A picture's file name starts with the skin's name: skin P and picture CheckBox give
        // PCheckBox.png. A failed assertion below leaves only this helper, and the calling test
        // goes on.
        NImage image(width, height, 32, RGB(200, 100, 50));
        const auto path = ProgramFolder::Wide((folder->Skin(skin) / (skin + picture + ".png")).string());
        ASSERT_EQ(SaveImageFile(&image, path.c_str(), kFileTypePNG, nullptr), 0);
    }
    std::unique_ptr<ProgramFolder> folder;
};

TEST_F(SkinTest, ColoursAreReadByTheSkinsOwnRules)
{
    folder->WriteIni("T", "Orange=FF8000\nLower=ff8000\nBlue=0000FF\nShort=FF\nJunk=ZZ!!##\nLong=123456789ABC\n");
    NSkin& skin = *app->GetSkin();
    ASSERT_TRUE(skin.LoadSkin(u"T"));
    struct Case
    {
        const WCHAR* key;
        COLORREF expected;
    };
    // The two digits of a channel give 16 * high + low, kept to one byte. For 'f' the digit is 102
    // - 55 = 47, so ff is 16 * 47 + 47 = 799, and 799 % 256 = 31. The marks in Junk count as their
    // code minus 48: '!' is -15 and the pair -255, which is 1 as a byte, so ZZ!!## reads as 83, 1,
    // 35. Long uses its first six digits and drops the rest.
    const Case cases[] = {
        {u"Orange", RGB(255, 128, 0)},
        {u"Lower", RGB(31, 128, 0)}, // a letter counts as its code minus 55
        {u"Blue", RGB(0, 0, 255)},
        {u"Missing", RGB(255, 255, 255)},
        {u"Short", RGB(255, 0, 0)}, // missing digits read as 0
        {u"Junk", RGB((16 * 35 + 35) % 256, (16 * (33 - 48 + 256) + (33 - 48 + 256)) % 256 & 0xFF,
                      ((16 * (35 - 48) + (35 - 48)) % 256 + 256) % 256)},
        {u"Long", RGB(0x12, 0x34, 0x56)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skin.GetSkinColor(c.key), c.expected) << std::u16string(c.key).size();
}

TEST_F(SkinTest, IntegersDefaultTo16)
{
    // An absent key, a missing skin file and a null skin all give 16, but a key that is present
    // without a number gives 0, so the two cases must stay apart.
    folder->WriteIni("T", "Size=12\nNegative=-3\nHuge=99999999999999999999\nWord=abc\n");
    NSkin& skin = *app->GetSkin();
    EXPECT_EQ(GetSkinInt(&skin, u"Size"), 16); // nothing loaded: no file
    ASSERT_TRUE(skin.LoadSkin(u"T"));
    EXPECT_EQ(GetSkinInt(&skin, u"Size"), 12);
    EXPECT_EQ(GetSkinInt(&skin, u"Negative"), -3);
    EXPECT_EQ(GetSkinInt(&skin, u"Missing"), 16);
    EXPECT_EQ(GetSkinInt(&skin, u"Word"), 0);
    GetSkinInt(&skin, u"Huge"); // whatever the profile rules give, no crash
    EXPECT_EQ(GetSkinInt(nullptr, u"Size"), 16);
}

TEST_F(SkinTest, PathsAndRefusedNames)
{
    folder->WriteIni("T", "Name=Test skin\nAuthor=Us\n");
    NSkin& skin = *app->GetSkin();
    WCHAR path[260];
    skin.GetSkinFolder(path, 260);
    const std::u16string root = ProgramFolder::Wide(folder->root.string());
    EXPECT_EQ(std::u16string(path), root + u"/Skins");
    skin.GetSkinIniPath(path, 260);
    EXPECT_EQ(std::u16string(path), root + u"/Skins//.ini"); // no skin: names no file
    WCHAR tiny[8];
    // The path is cut to the buffer: 8 units hold 7 characters and the terminating null.
    skin.GetSkinFolder(tiny, 8);
    EXPECT_EQ(std::u16string(tiny).size(), 7u);

    ASSERT_TRUE(skin.LoadSkin(u"T"));
    skin.GetSkinIniPath(path, 260);
    EXPECT_EQ(std::u16string(path), root + u"/Skins/T/T.ini");
    EXPECT_EQ(std::u16string(skin.GetName()), u"Test skin");
    EXPECT_EQ(std::u16string(skin.GetAuthor()), u"Us");
    // Refused names leave the loaded skin alone.
    for (const WCHAR* bad : {static_cast<const WCHAR*>(nullptr), u"..", u"../T", u"..\\T", u"a/b", u"", u"."})
    {
        EXPECT_FALSE(skin.LoadSkin(bad));
        EXPECT_TRUE(skin.IsLoaded());
        skin.GetSkinIniPath(path, 260);
        EXPECT_EQ(std::u16string(path), root + u"/Skins/T/T.ini");
    }
}

TEST_F(SkinTest, PicturesAndTheirCells)
{
    folder->WriteIni("P", "cxPlayerButton=20\n");
    SavePng("P", "CheckBox", 60, 18);
    SavePng("P", "RadioItem", 30, 14);
    SavePng("P", "SlideShowControls", 220, 80);
    SavePng("P", "Button", 24, 120);
    // Not a picture at all.
    std::ofstream(folder->Skin("P") / "PTrackBar.png") << "this is no png";
    NSkin& skin = *app->GetSkin();
    ASSERT_TRUE(skin.LoadSkin(u"P"));
    // Cell sizes follow from the pictures: 60 pixels hold 3 check box cells of 20, and 30 hold 2
    // radio cells of 15. The player button's width comes from the INI; its height has no key there
    // and comes out as 16.
    EXPECT_EQ(skin.checkBoxCellWidth, 20);
    EXPECT_EQ(skin.checkBoxCellHeight, 18);
    EXPECT_EQ(skin.radioItemCellWidth, 15);
    EXPECT_EQ(skin.slideShowCellWidth, 20);
    EXPECT_EQ(skin.slideShowCellHeight, 20);
    EXPECT_EQ(skin.iconCellWidth, 16);
    EXPECT_EQ(skin.playerButtonWidth, 20);
    EXPECT_EQ(skin.playerButtonHeight, 16);
    EXPECT_TRUE(skin.button.valid);
    EXPECT_FALSE(skin.trackBar.valid);
    EXPECT_FALSE(skin.switchBox.valid); // missing
    NImage image;
    EXPECT_FALSE(skin.LoadSkinImage(image, u"TrackBar", false));
    EXPECT_FALSE(image.valid);
    EXPECT_FALSE(skin.LoadSkinJpegImage(image, u"Background", false));

    // At 144 DPI the scaled pictures grow, the others keep their size.
    SetDpi(144);
    // The sizes below belong to a load made at 144 DPI, hence the second call. The factor is 1.5:
    // the check box picture grows from 60 to 90 and still holds 3 cells, now 30 wide.
    ASSERT_TRUE(skin.LoadSkin(u"P"));
    EXPECT_EQ(skin.checkBox.width, 90);
    EXPECT_EQ(skin.checkBoxCellWidth, 30);
    EXPECT_EQ(skin.button.width, 24);
    EXPECT_EQ(skin.iconCellWidth, 24);
    EXPECT_EQ(skin.playerButtonWidth, 30);
    SetDpi(96);
    skin.UnloadSkin();
    EXPECT_FALSE(skin.button.valid);
    EXPECT_EQ(skin.playerButtonWidth, 0);
}

TEST_F(SkinTest, ControlColoursFollowTheClassRules)
{
    folder->WriteIni("C", "AppWindowBackColor=102030\nAppEditTextColor=0000FF\nAppStaticTextColor=00FF00\n");
    RecordingWindow parent;
    ASSERT_NE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr), nullptr);
    auto make = [&](const WCHAR* cls, DWORD style) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | style, 10, 10, 40, 20, parent.Handle(), nullptr, nullptr,
                               nullptr);
    };
    HWND stat = make(u"Static", 0), group = make(u"Button", BS_GROUPBOX), push = make(u"Button", BS_PUSHBUTTON),
         combo = make(u"ComboBox", 0);
    HDC dc = GetDC(parent.Handle());
    NSkin& skin = *app->GetSkin();
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORSTATIC, dc, stat, nullptr, 0xFF00FF), nullptr);
    ASSERT_TRUE(skin.LoadSkin(u"C"));
    const HBRUSH nullBrush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // The last argument is a text colour, and 0xFF00FF means that none is given, so
    // AppStaticTextColor applies. RGB(1, 2, 3) further down wins over the skin.
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORSTATIC, dc, stat, nullptr, 0xFF00FF), skin.backBrush);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 0));
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORSTATIC, dc, stat, nullptr, RGB(1, 2, 3)),
              skin.backBrush);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    // The message decides here: a static control passed with WM_CTLCOLOREDIT still gets the edit
    // text colour, an opaque background and the system window brush.
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLOREDIT, dc, stat, nullptr, 0xFF00FF),
              GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORDLG, dc, nullptr, nullptr, 0xFF00FF), skin.backBrush);
    // For WM_CTLCOLORBTN the kind of control decides: a hollow brush for the group box, the skin's
    // for the push button, the window colour for the combo box.
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORBTN, dc, group, nullptr, 0xFF00FF), nullBrush);
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORBTN, dc, push, nullptr, 0xFF00FF), skin.backBrush);
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORBTN, dc, combo, nullptr, 0xFF00FF),
              GetSysColorBrush(COLOR_WINDOW));
    NImage background(200, 200, 24, RGB(9, 9, 9));
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORBTN, dc, push, &background, 0xFF00FF), nullBrush);
    EXPECT_EQ(skin.HandleSkinCtlColor(parent.Handle(), WM_CTLCOLORSTATIC, dc, stat, &background, 0xFF00FF), nullBrush);
    ReleaseDC(parent.Handle(), dc);
}
} // namespace
