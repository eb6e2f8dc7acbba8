// Object styles: the style file in the user's folder and its default beside the program, the keys
// of each style, what a damaged file reads as, and the style editor's tiles with Add and Delete.
#include "editor/objects/ObjectStyle.h"
#include "editor/objects/ObjectStyleEditorDlg.h"
#include "editor/objects/tests/ObjectEditorSupport.h"

#include "base/ProgramFolder.h"
#include "platform/kernel/Ini.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::string Narrow(const WCHAR* w) { return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(w))); }

// Points XDG_CONFIG_HOME at a temporary folder, so the user's style file is one of the test's own.
// The default file lies beside the test program under one path shared by these tests, so what a
// test writes there must be gone before the next one starts.
class Styles : private objecttest::WithApplication, public objecttest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The process id and the test's name keep the folders of different runs and tests apart.
        root = fs::temp_directory_path() / ("tvq_styles_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        previousConfig = previous ? previous : "";
        // A variable that was set but empty must be put back as empty, one that was not set must
        // be removed; the string alone cannot tell the two apart.
        hadConfig = previous != nullptr;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        NString program;
        GetProgramFolder(program);
        defaultFile = fs::path(Narrow(program)) / "EditObjectStyles.ini";
        // Only the path is made up here, no folder or file, so each test begins as a first run
        // would.
        userFile = root / "Orvanta" / "Orvanta Vistrel Quelt 27" / "EditObjectStyles.ini";
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // With an error code the removal does not throw, as many tests write no default file.
        std::error_code ignored;
        fs::remove(defaultFile, ignored);
        fs::remove_all(root, ignored);
    }
    static void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        // The folder is created first because ofstream does not do it. Binary mode writes the line
        // ends just as given.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string UserPath() const { return Utf8ToUtf16(userFile.string()); }
    // The pointer belongs to userWide and lasts until the next call, so pass it straight on and do
    // not keep it.
    const WCHAR* User() { userWide = UserPath(); return reinterpret_cast<const WCHAR*>(userWide.c_str()); }
    int IniInt(const char16_t* section, const char16_t* key)
    {
        // The default of -1 keeps a missing key apart from a stored 0.
        return static_cast<int>(GetPrivateProfileIntW(section, key, -1, User()));
    }
    uint32_t AddTwoRectangleStyles()
    {
        // Only the default file is written. The user's copy appears when the style editor opens,
        // so call this before the dialog is made.
        Write(defaultFile, "[Rectangle]\r\nStylesCount=2\r\nStyle01Alpha=128\r\nStyle01clrBorder=255\r\n"
                           "Style02Alpha=64\r\nStyle02nCorner=20\r\nStyle02bFill=1\r\n");
        return AddRectangle(RECT{10, 10, 60, 60});
    }

    fs::path root, defaultFile, userFile;
    std::string previousConfig;
    bool hadConfig = false;
    std::u16string userWide;
};

TEST_F(Styles, AFirstRunCopiesTheDefaultFileAndALaterOneNever)
{
    Write(defaultFile, "[Rectangle]\r\nStylesCount=1\r\nStyle01Alpha=77\r\n");
    WCHAR path[MAX_PATH] = {};
    // Starts as true, so the call has to clear it for the check below to pass.
    bool missing = true;
    ASSERT_TRUE(PrepareStyleFile(path, MAX_PATH, &missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(Narrow(path), userFile.string());
    EXPECT_EQ(Read(userFile), Read(defaultFile));
    // Now differs from the default file, so a second copy over it would show.
    Write(userFile, "[Rectangle]\r\nStylesCount=0\r\n");
    ASSERT_TRUE(PrepareStyleFile(path, MAX_PATH, &missing));
    EXPECT_EQ(Read(userFile), "[Rectangle]\r\nStylesCount=0\r\n");
    // Neither the user's file nor a default: said so.
    fs::remove(userFile);
    fs::remove(defaultFile);
    // Having no file at all is not a failure: the call still returns true and reports it through
    // missing alone.
    ASSERT_TRUE(PrepareStyleFile(path, MAX_PATH, &missing));
    EXPECT_TRUE(missing);
}

TEST_F(Styles, StylesAreWrittenUnderNumberedKeysAndReadBack)
{
    EditObject header;
    header.Alpha = 90;
    header.Shadow = 1;
    RectangleObjectData d;
    d.clrBorder = 0x123456;
    d.nCorner = 7;
    d.bFill = 1;
    ASSERT_TRUE(editor.objects.AddRectangle(header, &d));
    // The first entry stands for the object's own look and is not saved. So three entries give a
    // count of 2, and list[2] is written as Style02.
    ObjectStyleList list;
    list.push_back(StyleOfObject(*editor.objects.At(0), {}, {}));
    list.push_back(StyleOfObject(*editor.objects.At(0), {}, {}));
    list.push_back(StyleOfObject(*editor.objects.At(0), {}, {}));
    list[2]->Rectangle.nCorner = 30;
    Write(userFile, "");
    SaveStyleList(User(), list);
    EXPECT_EQ(IniInt(u"Rectangle", u"StylesCount"), 2);
    EXPECT_EQ(IniInt(u"Rectangle", u"Style01Alpha"), 90);
    EXPECT_EQ(IniInt(u"Rectangle", u"Style01clrBorder"), 0x123456);
    EXPECT_EQ(IniInt(u"Rectangle", u"Style02nCorner"), 30);
    EXPECT_EQ(IniInt(u"Rectangle", u"Style02Shadow"), 1);
    ObjectStyleList back;
    LoadStylesOfType(User(), kObjectRectangle, back);
    // Reading gives the saved styles only, so back[1] is what was list[2].
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->Rectangle.nCorner, 30);
    EXPECT_EQ(back[0]->Alpha, 90);
    EXPECT_EQ(back[0]->Rectangle.bFill, 1);
    // Without a saved style left the count goes to 0, and no style comes back.
    list.resize(1);
    SaveStyleList(User(), list);
    EXPECT_EQ(IniInt(u"Rectangle", u"StylesCount"), 0);
    back.clear();
    LoadStylesOfType(User(), kObjectRectangle, back);
    EXPECT_TRUE(back.empty());
}

TEST_F(Styles, MissingAndHostilePictureNamesReadAsFileNamesOnly)
{
    // The first style of each type has no GraphicFile key and gets the default name. The second
    // names a path, of which only the last part is kept: ../../x.png becomes x.png.
    Write(userFile, "[PolyLine]\r\nStylesCount=2\r\nStyle02GraphicFile=../../x.png\r\n"
                    "[Callout]\r\nStylesCount=2\r\nStyle02GraphicFile=/etc/passwd\r\n");
    ObjectStyleList poly, callout;
    LoadStylesOfType(User(), kObjectPolyLine, poly);
    LoadStylesOfType(User(), kObjectCallout, callout);
    ASSERT_EQ(poly.size(), 2u);
    ASSERT_EQ(callout.size(), 2u);
    EXPECT_EQ(Narrow(poly[0]->PolyLineGraphicFile), "kreis1.png");
    EXPECT_EQ(Narrow(poly[1]->PolyLineGraphicFile), "x.png");
    EXPECT_EQ(Narrow(callout[0]->CalloutGraphicFile), "Note.png");
    EXPECT_EQ(Narrow(callout[1]->CalloutGraphicFile), "passwd");
    EXPECT_EQ(Narrow(callout[0]->Callout.hLogFont.lfFaceName), "Arial");
    NString node, balloon;
    ApplyStyleToSettings(*poly[1], AppSettings, node, balloon);
    EXPECT_EQ(Narrow(node), "x.png");
}

TEST_F(Styles, AFileOfGarbageAndManyStylesReadsAsTheDefaults)
{
    std::string text = "[Text]\r\nStylesCount=500\r\nStyle01Alpha=banana\r\nStyle01nFontSize=99999999999\r\n"
                       "Style01hLogFont.lfFaceName=AVeryLongFaceNameThatIsFarLongerThanThirtyOneCharacters\r\n"
                       "[Ellipse]\r\nStylesCount=-7\r\n[Pencil]\r\nStylesCount=999999999\r\n";
    Write(userFile, text);
    ObjectStyleList texts, ellipses;
    LoadStylesOfType(User(), kObjectText, texts);
    LoadStylesOfType(User(), kObjectEllipse, ellipses);
    // A count of 500 is taken as it stands though hardly a key exists, while -7 gives an empty
    // list.
    ASSERT_EQ(texts.size(), 500u);
    EXPECT_TRUE(ellipses.empty());
    // The last style has no keys of its own, so its opacity is the default 255.
    EXPECT_EQ(texts[499]->Alpha, 255);
    // lfFaceName holds 32 characters with the closing zero, so a longer name is cut to 31.
    EXPECT_EQ(Narrow(texts[0]->Text.hLogFont.lfFaceName).size(), 31u);
    EXPECT_EQ(Narrow(texts[1]->Text.hLogFont.lfFaceName), "Arial");
}

TEST_F(Styles, TheEditorShowsTheObjectsLookThenItsTypesStylesAndNeverDeletesTheFirstTile)
{
    AddTwoRectangleStyles();
    ObjectStyleEditorDlg dialog(MainHwnd, &editor);
    HWND window = dialog.DoModeless(493, MainHwnd);
    ASSERT_NE(window, nullptr);
    // Tile 0 is the object's own look, and tiles 1 and 2 are Style01 and Style02.
    ASSERT_EQ(dialog.Styles().size(), 3u);
    EXPECT_EQ(dialog.Styles()[1]->Alpha, 128);
    EXPECT_EQ(dialog.Selected(), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1051)));
    // The disabled button is not the only guard: a direct call refuses tile 0 as well.
    EXPECT_FALSE(dialog.DeleteSelectedStyle());
    EXPECT_EQ(dialog.Styles().size(), 3u);

    // Add, then Delete of the new last tile: the file has its two styles again.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1047, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1047)));
    // Add writes the file at once, without waiting for the dialog to close.
    EXPECT_EQ(IniInt(u"Rectangle", u"StylesCount"), 3);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    HWND list = GetDlgItem(window, ObjectStyleEditorDlg::kListId);
    // Index 3 is the tile just added. Changing the state makes the list notify the dialog as a
    // click would, and that moves Selected and enables Delete.
    SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(dialog.Selected(), 3);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 1051)));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1051, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1051)));
    EXPECT_EQ(IniInt(u"Rectangle", u"StylesCount"), 2);
    // The style that was Style02 before Add still has its corner of 20, so it was the added one
    // that went.
    EXPECT_EQ(IniInt(u"Rectangle", u"Style02nCorner"), 20);

    // A click on a saved style gives the settings and the current object its look.
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(AppSettings.EditObjectsRectangleAlpha, 64);
    EXPECT_EQ(AppSettings.EditObjectsRectangleCorner, 20);
    const EditObject* current = editor.objects.GetCurrentObject();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Alpha, 64);
    EXPECT_EQ(current->PayloadAs<RectangleObjectData>()->nCorner, 20);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolRectangle));
    // The dialog object is a local variable, so its window is closed before the object goes out of
    // scope.
    DestroyWindow(window);
}

TEST_F(Styles, DeletingTheOnlySavedStyleWritesACountOfNothing)
{
    Write(defaultFile, "[Rectangle]\r\nStylesCount=1\r\nStyle01Alpha=128\r\n");
    AddRectangle(RECT{10, 10, 60, 60});
    ObjectStyleEditorDlg dialog(MainHwnd, &editor);
    HWND window = dialog.DoModeless(493, MainHwnd);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(dialog.Styles().size(), 2u);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(GetDlgItem(window, ObjectStyleEditorDlg::kListId), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    // Tile 1 is the only saved style. Its removal has to write the 0, or the old count of 1 would
    // bring a style back at the next reading.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1051, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1051)));
    EXPECT_EQ(IniInt(u"Rectangle", u"StylesCount"), 0);
    // The tiles still draw, previews rendered on demand.
    NImage target(200, 200, 24, 0);
    dialog.DrawStyleTile(0, target.dc, 0, 0);
    // After the deletion just one tile is left, so index 5 is well past the end and the call has
    // to return without reading the list.
    dialog.DrawStyleTile(5, target.dc, 0, 0); // outside the list: nothing
    DestroyWindow(window);
}

TEST_F(Styles, WithoutAnyStyleFileTheEditorSaysSoAndShowsTheObjectsOwnLook)
{
    // No style file is written here, and the test relies on TearDown having removed any default
    // file of an earlier one.
    AddRectangle(RECT{10, 10, 60, 60});
    ObjectStyleEditorDlg dialog(MainHwnd, &editor);
    HWND window = dialog.DoModeless(493, MainHwnd);
    ASSERT_NE(window, nullptr);
    // The one tile is the current rectangle's own look, which needs no file.
    EXPECT_EQ(dialog.Styles().size(), 1u);
    EXPECT_EQ(objecttest::LastBoxText(), u"No EditObjectStyles.ini found??");
    DestroyWindow(window);
}
} // namespace
