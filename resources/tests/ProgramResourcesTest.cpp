// The program's resources as compiled into this test program: the menus against the text tables
// that name their items and pop-ups, and the icon drawn at build time.
#include "base/AppServices.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef TVQ_LANG_SOURCE_DIR
#error "TVQ_LANG_SOURCE_DIR names the folder of the language files"
#endif

namespace
{
std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string Widen(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

struct MenuCase
{
    const char16_t* resource;
    bool context; // a context menu shows the first pop-up of its resource
    const char* table;
    // Commands the menu holds that no key of the table names (their resource text stays).
    std::vector<UINT> keyless;
    // Commands the table names that the menu does not hold.
    std::vector<UINT> absent;
};

// The menu bar holds the replace-colour tool and the three colour-channel swaps, which have no
// text key; its table also names the automatic red-eye tool, grayscale, invert and the multiple
// print, which are not on the menu bar.
const MenuCase kMenus[] = {
    {u"THEMENU", false, "ApplyMainMenuTexts", {41104, 40035, 40036, 40038}, {40352, 40022, 40801, 40876}},
    {u"IMAGE", true, "ApplyViewerContextMenuTexts", {}, {}},
    {u"VIDEO", true, "ApplyVideoContextMenuTexts", {40450}, {}}, // the audio-track placeholder
    {u"SOUND", true, "ApplyAudioContextMenuTexts", {}, {}},
    {u"SELECTTOOLMENU", true, "ApplySelectionMenuTexts", {}, {}},
    {u"TRAYICON", true, "ApplyNavigationMenuTexts", {}, {}},
    {u"FAVOURITESPOPUP", true, "ApplyFavouritesMenuTexts", {}, {}},
    {u"FOLDERVIEWPOPUP", true, "ApplyFolderTreeMenuTexts", {}, {}},
};

const MenuTextTable& TableNamed(const char* name)
{
    for (const MenuTextTable* table : MenuTextTables())
        if (std::string_view(table->name) == name)
            return *table;
    ADD_FAILURE() << "no table " << name;
    static const MenuTextTable kNone{"", {}};
    return kNone;
}

bool IsSeparator(HMENU menu, int position)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

std::u16string TextAt(HMENU menu, int position)
{
    char16_t buffer[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
    return buffer;
}

// The commands of the menu and of its pop-ups, in the order they are shown.
void CollectCommands(HMENU menu, std::vector<UINT>& out)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        if (HMENU popUp = GetSubMenu(menu, i))
            CollectCommands(popUp, out);
        else if (!IsSeparator(menu, i))
            out.push_back(GetMenuItemID(menu, i));
    }
}

std::vector<UINT> Commands(HMENU menu)
{
    std::vector<UINT> out;
    CollectCommands(menu, out);
    return out;
}

// Every item's text, pop-ups included, with its path of positions.
void CollectTexts(HMENU menu, const std::string& path,
                  std::vector<std::pair<std::string, std::u16string>>& out)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        if (IsSeparator(menu, i))
            continue;
        std::string at = path + "/" + std::to_string(i);
        out.emplace_back(at, TextAt(menu, i));
        if (HMENU popUp = GetSubMenu(menu, i))
            CollectTexts(popUp, at, out);
    }
}

// Overwrites every item's text but the kept commands', so that a text the table does not set shows.
void Scribble(HMENU menu, const std::vector<UINT>& keep)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        if (IsSeparator(menu, i))
            continue;
        HMENU popUp = GetSubMenu(menu, i);
        if (!popUp && std::find(keep.begin(), keep.end(), GetMenuItemID(menu, i)) != keep.end())
            continue;
        char16_t mark[] = u"?";
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = mark;
        info.cch = 1;
        ASSERT_TRUE(SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
        if (popUp)
            Scribble(popUp, keep);
    }
}

// The menu the program shows from the resource, and the resource's own menu to destroy.
struct LoadedMenu
{
    explicit LoadedMenu(const MenuCase& c)
    {
        whole = LoadMenuW(nullptr, c.resource);
        EXPECT_NE(whole, nullptr) << Narrow(c.resource);
        if (whole && c.context)
        {
            EXPECT_EQ(GetMenuItemCount(whole), 1) << Narrow(c.resource);
            shown = GetSubMenu(whole, 0);
            EXPECT_NE(shown, nullptr) << Narrow(c.resource);
        }
        else
            shown = whole;
    }
    ~LoadedMenu()
    {
        if (whole)
            DestroyMenu(whole);
    }
    LoadedMenu(const LoadedMenu&) = delete;
    LoadedMenu& operator=(const LoadedMenu&) = delete;

    HMENU whole = nullptr;
    HMENU shown = nullptr;
};

class EnglishApp : public NAppServices
{
public:
    EnglishApp()
    {
        previous_ = SetNGetApp(this);
        static const std::u16string folder = Widen(TVQ_LANG_SOURCE_DIR);
        language.Init(folder.c_str(), u"TVQ", u"parovex");
        loaded = language.Load(u"en-us");
    }
    ~EnglishApp() { SetNGetApp(previous_); }
    EnglishApp(const EnglishApp&) = delete;
    EnglishApp& operator=(const EnglishApp&) = delete;
    NLanguage& GetLanguage() override { return language; }

    NLanguage language;
    bool loaded = false;

private:
    NAppServices* previous_ = nullptr;
};

TEST(ProgramMenus, EveryTableEntryFindsItsItemOrPopUp)
{
    for (const MenuCase& c : kMenus)
    {
        SCOPED_TRACE(Narrow(c.resource));
        LoadedMenu menu(c);
        ASSERT_NE(menu.shown, nullptr);
        const std::vector<UINT> held = Commands(menu.shown);
        const std::set<UINT> heldSet(held.begin(), held.end());
        for (const MenuTextEntry& entry : TableNamed(c.table).entries)
        {
            SCOPED_TRACE(Narrow(entry.key));
            const auto value = static_cast<UINT>(entry.value);
            switch (entry.kind)
            {
            case MenuTextKind::Item:
            {
                const bool isAbsent = std::find(c.absent.begin(), c.absent.end(), value) != c.absent.end();
                EXPECT_EQ(heldSet.count(value), isAbsent ? 0u : 1u) << value;
                break;
            }
            case MenuTextKind::PopUp:
                EXPECT_NE(GetSubMenu(menu.shown, entry.value), nullptr) << "position " << entry.value;
                break;
            case MenuTextKind::SubPopUp:
                EXPECT_NE(GetSubMenu(GetSubMenu(menu.shown, entry.parent), entry.value), nullptr)
                    << "position " << entry.value << " of " << entry.parent;
                break;
            }
        }
        // No command twice, and no item the table cannot name but the keyless ones.
        EXPECT_EQ(heldSet.size(), held.size());
        std::set<UINT> named;
        for (const MenuTextEntry& entry : TableNamed(c.table).entries)
            if (entry.kind == MenuTextKind::Item)
                named.insert(static_cast<UINT>(entry.value));
        for (UINT id : held)
        {
            const bool keyless = std::find(c.keyless.begin(), c.keyless.end(), id) != c.keyless.end();
            EXPECT_EQ(named.count(id), keyless ? 0u : 1u) << id;
        }
    }
}

TEST(ProgramMenus, MenuBarHoldsItsCommandsInOrder)
{
    // Each pop-up of the bar with the commands of its own pop-ups in place.
    const std::vector<std::vector<UINT>> kBar = {
        {40668, 40669, 41066, 40664, 40665, 40851, 40666, 40667, 40868, 40105, 200,
         40313, 40317, 40670, 40671, 40023, 293,   215,   214,   217,   216,   40832,
         40972, 205,   40888, 40120, 40705, 40815, 40357, 40905, 40138},
        {40079, 40303, 41005, 40053, 40054, 40052, 40819, 40057, 40813, 40948, 40751, 41036, 41071, 41072,
         40990, 40991, 40992, 40347, 40351, 40872, 40960, 40804, 40910, 40808, 40833, 40961, 40963, 40967,
         40993, 41003, 41037, 41045, 41104, 40987, 40986, 40988, 40985, 40005, 40006, 40011, 40012, 254,
         40714, 40968, 40820, 40821, 40840, 40841, 40823, 40824, 40825, 40826, 40827, 40828, 40830, 40831,
         40829, 40870, 40858, 41034, 41044, 40049, 40344, 40024, 40025, 40026, 40027, 40068, 40121, 40951,
         40063, 40684, 40081, 40686, 40017, 41001, 40035, 40036, 40038, 40384, 40390, 40083, 277,   40710},
        {40139, 40050, 40929, 40042, 40045, 40754, 40128, 40930, 40129, 40756, 40130, 233,   234,   232,
         40847, 40850, 235,   236,   237,   40848, 40849, 40977, 40978, 40979, 40980, 40981, 40982, 41041,
         41042, 40935, 40939, 40936, 40937, 40938, 41057, 41058, 41082, 41083, 40107, 40003, 40002, 40028,
         40029, 206,   207,   208,   40358, 40116, 40117, 40118, 40051, 40914, 40915, 40916, 41046},
        {41062, 41049, 40319, 41050, 41051, 41052, 41053, 41054, 40324, 40360},
        {40062, 40338, 40881, 41059, 40918, 40372, 40803, 40805, 40874, 41064, 40818,
         41068, 40332, 40330, 40787, 40878, 40340, 40368, 40996, 41060, 40643, 41038},
        {40904, 40903, 40091, 40033, 40785},
        {}, // the online items come at run time
        {40102, 40998, 203},
    };
    LoadedMenu bar(kMenus[0]);
    ASSERT_NE(bar.shown, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar.shown), static_cast<int>(kBar.size()));
    for (size_t i = 0; i < kBar.size(); ++i)
    {
        HMENU popUp = GetSubMenu(bar.shown, static_cast<int>(i));
        ASSERT_NE(popUp, nullptr) << i;
        EXPECT_EQ(Commands(popUp), kBar[i]) << i;
    }
    // The online services take the Internet pop-up's first item away before they add theirs.
    EXPECT_GE(GetMenuItemCount(GetSubMenu(bar.shown, 6)), 1);
    // The open-with pop-ups end with a separator and the two list commands, and hold nothing else
    // until the program adds the user's programs before them.
    LoadedMenu image(kMenus[1]);
    for (HMENU openWith : {GetSubMenu(GetSubMenu(bar.shown, 0), 4), GetSubMenu(image.shown, 18)})
    {
        ASSERT_NE(openWith, nullptr);
        ASSERT_EQ(GetMenuItemCount(openWith), 3);
        EXPECT_TRUE(IsSeparator(openWith, 0));
        EXPECT_EQ(GetMenuItemID(openWith, 1), 40313u);
        EXPECT_EQ(GetMenuItemID(openWith, 2), 40317u);
    }
}

TEST(ProgramMenus, VideoAudioTracksHoldOnePlaceholder)
{
    LoadedMenu video(kMenus[2]);
    ASSERT_NE(video.shown, nullptr);
    HMENU tracks = GetSubMenu(video.shown, 21);
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(GetMenuItemCount(tracks), 1);
    EXPECT_EQ(GetMenuItemID(tracks, 0), 40450u);
}

TEST(ProgramMenus, ResourceTextsAreTheEnglishTexts)
{
    EnglishApp app;
    ASSERT_TRUE(app.loaded);
    for (const MenuCase& c : kMenus)
    {
        SCOPED_TRACE(Narrow(c.resource));
        LoadedMenu menu(c);
        ASSERT_NE(menu.shown, nullptr);
        std::vector<std::pair<std::string, std::u16string>> before, after;
        CollectTexts(menu.shown, "", before);
        Scribble(menu.shown, c.keyless);
        ApplyMenuTextTable(menu.shown, TableNamed(c.table));
        CollectTexts(menu.shown, "", after);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_NE(before[i].second, u"") << before[i].first;
            // The table set every text again, and the language's text is the resource's own.
            EXPECT_EQ(after[i].second, before[i].second)
                << before[i].first << ": " << Narrow(before[i].second);
        }
    }
}

struct IconPixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top row first
    std::uint32_t At(double x, double y) const
    {
        return pixels[static_cast<size_t>(y * height) * width + static_cast<size_t>(x * width)];
    }
};

IconPixels Read(HICON icon)
{
    IconPixels out;
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = out.width;
    bi.bmiHeader.biHeight = -out.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(out.height), out.pixels.data(), &bi,
                        DIB_RGB_COLORS),
              out.height);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

int Alpha(std::uint32_t p)
{
    return static_cast<int>(p >> 24);
}
int Red(std::uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
int Green(std::uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(std::uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}

TEST(ProgramIcon, GroupHoldsA16AndA48PixelImage)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(400), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_EQ(SizeofResource(nullptr, found), 6u + 2 * 14u);
    EXPECT_EQ(group[4], 2); // two images
    EXPECT_EQ(group[6], 16);
    EXPECT_EQ(group[6 + 14], 48);
    EXPECT_EQ(group[6 + 6], 32); // 32 bits a pixel
    EXPECT_EQ(group[6 + 14 + 6], 32);
}

TEST(ProgramIcon, DrawsTheFramedLandscapeAtBothSizes)
{
    for (int side : {16, 48})
    {
        SCOPED_TRACE(side);
        HICON icon =
            static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(400), IMAGE_ICON, side, side, 0));
        ASSERT_NE(icon, nullptr);
        IconPixels p = Read(icon);
        EXPECT_TRUE(DestroyIcon(icon));
        ASSERT_EQ(p.width, side);
        ASSERT_EQ(p.height, side);

        EXPECT_EQ(Alpha(p.At(0, 0)), 0); // the rounded corner
        const std::uint32_t frame = p.At(0.5, 0.08), sky = p.At(0.25, 0.22), sun = p.At(0.7, 0.33),
                            meadow = p.At(0.5, 0.8);
        for (std::uint32_t opaque : {frame, sky, sun, meadow})
            EXPECT_EQ(Alpha(opaque), 255);
        EXPECT_GT(Red(frame), Green(frame)); // gold
        EXPECT_GT(Green(frame), Blue(frame));
        EXPECT_GT(Blue(sky), Red(sky));
        EXPECT_GT(Blue(sky), Green(sky));
        EXPECT_GT(Red(sun), 200); // yellow
        EXPECT_GT(Green(sun), 160);
        EXPECT_LT(Blue(sun), 120);
        EXPECT_GT(Green(meadow), Red(meadow));
        EXPECT_GT(Green(meadow), Blue(meadow));
    }
}
} // namespace
