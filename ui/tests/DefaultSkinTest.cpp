/*
 * Checks the shipped default skin against the program's lists of keys and pictures, first in the
 * files themselves and then as NSkin loads them. The sizes of the lists are fixed here too, so a
 * new key or picture needs both an entry in the skin and a new count.
 */
#include "UiTestSupport.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/NSkin.h"
#include "ui/SkinKeys.h"

#include <filesystem>
#include <set>

using namespace uitest;

namespace
{
// Turns each byte into one UTF-16 unit, which suits ASCII names and paths.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The shipped skin answers every key and every picture the program reads, with its own values
// and not the defaults.
TEST_F(AppTest, TheDefaultSkinHasEveryKeyAndPicture)
{
    RegisterBuiltInFormats();
    const std::string folder = TVQ_DEFAULT_SKIN_DIR;
    const std::u16string ini = Wide(folder + "/Default.ini");
    std::set<COLORREF> colours;
    for (const WCHAR* key : SkinColourKeys())
    {
        // Room for 15 characters, so a value longer than six digits shows up by its length instead
        // of being cut to fit.
        WCHAR value[16] = {};
        GetPrivateProfileStringW(u"Skin", key, u"", value, 16, ini.c_str());
        const std::u16string text = value;
        ASSERT_EQ(text.size(), 6u) << std::string(key, key + std::char_traits<char16_t>::length(key));
        for (char16_t c : text)
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        // Used just to count different colours, so it does not matter that a COLORREF holds red
        // and blue the other way round.
        colours.insert(static_cast<COLORREF>(std::stoul(std::string(text.begin(), text.end()), nullptr, 16)));
    }
    EXPECT_EQ(SkinColourKeys().size(), 268u);
    EXPECT_GE(colours.size(), 8u); // a palette, not one colour
    EXPECT_EQ(SkinIntegerKeys().size(), 95u);
    // -12345 comes back when the key is absent; the function returns a UINT, hence the cast.
    for (const WCHAR* key : SkinIntegerKeys())
        EXPECT_NE(GetPrivateProfileIntW(u"Skin", key, -12345, ini.c_str()), static_cast<UINT>(-12345));
    EXPECT_EQ(SkinPngPictures().size(), 113u);
    EXPECT_EQ(SkinJpegPictures().size(), 20u);
    for (const WCHAR* name : SkinPngPictures())
    {
        const std::string file = folder + "/Default" + std::string(name, name + std::char_traits<char16_t>::length(name)) + ".png";
        NImage image;
        EXPECT_EQ(LoadImageFile(&image, Wide(file).c_str(), false, true, nullptr, kFileTypePNG), 0) << file;
    }
    for (const WCHAR* name : SkinJpegPictures())
    {
        const std::string file = folder + "/Default" + std::string(name, name + std::char_traits<char16_t>::length(name)) + ".jpg";
        NImage image;
        EXPECT_EQ(LoadImageFile(&image, Wide(file).c_str(), false, true, nullptr, kFileTypeJPG), 0) << file;
    }
    // The geometry the skin's own pictures need.
    const std::string program = std::filesystem::path(folder).parent_path().parent_path().string() + "/tvq";
    // Must precede LoadSkin, which gets a name without a directory.
    SetModuleFileNameForTesting(Wide(program));
    NSkin& skin = *app->GetSkin();
    ASSERT_TRUE(skin.LoadSkin(u"Default"));
    EXPECT_EQ(skin.button.width, 24);
    // Five rows of 24 pixels, one per button state.
    EXPECT_EQ(skin.button.height, 120);
    EXPECT_EQ(skin.checkBox.width, 3 * skin.checkBoxCellWidth);
    EXPECT_EQ(skin.radioItem.width, 2 * skin.radioItemCellWidth);
    EXPECT_EQ(skin.groupBox.width, 16);
    // The picture must divide into 11 columns and 4 rows of whole pixels.
    EXPECT_EQ(skin.slideShowControls.width % 11, 0);
    EXPECT_EQ(skin.slideShowControls.height % 4, 0);
    EXPECT_NE(skin.GetSkinColor(u"AppWindowBackColor"), RGB(255, 255, 255));
    EXPECT_NE(skin.GetSkinColor(u"AppStaticTextColor"), skin.GetSkinColor(u"AppWindowBackColor"));
    skin.UnloadSkin();
    SetModuleFileNameForTesting(u"");
}
} // namespace
