#include "platform/gdi/GdiFontCatalog.h"

#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiFontFace.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Sanitizers.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
constexpr const char* kSans = "Liberation Sans";
constexpr const char* kSerif = "Liberation Serif";
constexpr const char* kMono = "Liberation Mono";
constexpr const char* kWideSans = "DejaVu Sans";

struct Substitute
{
    const char* windowsFace; // lower case
    const char* family;
};

// The faces Windows programs name, by metric-compatible or look-alike faces installed with the program.
constexpr Substitute kSubstitutes[] = {
    {"arial", kSans},
    {"ms shell dlg", kSans},
    {"ms shell dlg 2", kSans},
    {"ms sans serif", kSans},
    {"microsoft sans serif", kSans},
    {"system", kSans},
    {"helvetica", kSans},
    {"times new roman", kSerif},
    {"times", kSerif},
    {"ms serif", kSerif},
    {"courier new", kMono},
    {"courier", kMono},
    {"fixedsys", kMono},
    {"terminal", kMono},
    {"verdana", kWideSans},
    {"tahoma", kWideSans},
    {"segoe ui", kWideSans},
    {"trebuchet ms", kWideSans},
};

std::string ToUtf8(std::u16string_view text)
{
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(std::max(n, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// fontconfig is initialised once; its matching runs under one lock since private files change
// its configuration.
struct Catalog
{
    std::mutex lock;
    bool ready = false;
    std::map<std::string, int> privateFiles; // with the number of times each was added
    std::map<std::tuple<std::string, int, bool>, GdiFontMatch> matches;
};

Catalog& TheCatalog()
{
    static Catalog* catalog = new Catalog;
    std::lock_guard guard(catalog->lock);
    if (!catalog->ready)
        catalog->ready = FcInit() == FcTrue;
    return *catalog;
}

const char* FallbackFamily(BYTE pitchAndFamily)
{
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return kMono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return kSerif;
    return kSans;
}

std::string String(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch ? reinterpret_cast<char*>(value)
                                                                           : "";
}

int Integer(FcPattern* pattern, const char* object, int otherwise)
{
    int value = otherwise;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

// fontconfig's best face for a family, weight and slant; false when nothing can be opened.
bool FcMatchFamily(const std::string& family, int weight, bool italic, GdiFontMatch& out)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    out.file = String(found, FC_FILE);
    out.index = Integer(found, FC_INDEX, 0);
    out.family = FromUtf8(String(found, FC_FAMILY));
    out.weight = FcWeightToOpenType(Integer(found, FC_WEIGHT, FC_WEIGHT_REGULAR));
    out.italic = Integer(found, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    FcPatternDestroy(found);
    return !out.file.empty();
}

std::u16string FaceName(const LOGFONTW& font)
{
    const WCHAR* face = font.lfFaceName;
    size_t length = 0;
    while (length < LF_FACESIZE && face[length])
        ++length;
    return std::u16string(face, length);
}

struct CharSetProbe
{
    BYTE charSet;
    char32_t sample;
};

// A family covers a character set when it has a letter typical of it.
constexpr CharSetProbe kCharSetProbes[] = {
    {ANSI_CHARSET, U'\u00E9'},
    {238, U'\u0141'},
    {204, U'\u0416'},
    {161, U'\u03A9'},
    {162, U'\u011E'},
    {HEBREW_CHARSET, U'\u05D0'},
    {ARABIC_CHARSET, U'\u0627'},
    {186, U'\u0101'},
};
} // namespace

bool FindFontFamily(std::u16string_view face, std::u16string& family)
{
    std::string asked = Lower(ToUtf8(face));
    if (asked.empty())
        return false;
    for (const Substitute& s : kSubstitutes)
        if (asked == s.windowsFace)
        {
            family = FromUtf8(s.family);
            return true;
        }
    GdiFontMatch match;
    if (!FcMatchFamily(ToUtf8(face), FW_NORMAL, false, match) || Lower(ToUtf8(match.family)) != asked)
        return false;
    family = match.family;
    return true;
}

bool MatchFontFace(const LOGFONTW& font, GdiFontMatch& out)
{
    std::u16string face = FaceName(font);
    std::string asked = Lower(ToUtf8(face));
    int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(font.lfWeight, 1000);
    bool italic = font.lfItalic != 0;
    const char* substitute = nullptr;
    for (const Substitute& s : kSubstitutes)
        if (asked == s.windowsFace)
            substitute = s.family;
    std::string fallback = substitute ? substitute : FallbackFamily(font.lfPitchAndFamily);

    auto& catalog = TheCatalog();
    std::lock_guard guard(catalog.lock);
    auto key = std::make_tuple(asked + "\n" + fallback, weight, italic);
    if (auto it = catalog.matches.find(key); it != catalog.matches.end())
    {
        out = it->second;
        return true;
    }
    GdiFontMatch match;
    // fontconfig answers every name with some face; an installed face is one of the name asked.
    bool found = !substitute && !asked.empty() && FcMatchFamily(ToUtf8(face), weight, italic, match) &&
                 Lower(ToUtf8(match.family)) == asked;
    if (!found && !FcMatchFamily(fallback, weight, italic, match))
        return false;
    catalog.matches.emplace(key, match);
    out = match;
    return true;
}

std::vector<GdiFontFamily> ListFontFamilies()
{
    auto& catalog = TheCatalog();
    std::lock_guard guard(catalog.lock);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_SCALABLE, FC_CHARSET,
                                            FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::map<std::u16string, GdiFontFamily> families;
    std::map<std::u16string, int> chosenDistance;
    for (int i = 0; set && i < set->nfont; ++i)
    {
        FcPattern* face = set->fonts[i];
        std::u16string name = FromUtf8(String(face, FC_FAMILY));
        if (name.empty())
            continue;
        // The upright regular face stands for its family.
        int distance = std::abs(Integer(face, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR) +
                       (Integer(face, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN ? 1000 : 0);
        auto [it, added] = families.try_emplace(name);
        GdiFontFamily& family = it->second;
        FcCharSet* chars = nullptr;
        FcPatternGetCharSet(face, FC_CHARSET, 0, &chars);
        for (const CharSetProbe& probe : kCharSetProbes)
            if (chars && FcCharSetHasChar(chars, probe.sample) &&
                std::find(family.charSets.begin(), family.charSets.end(), probe.charSet) ==
                    family.charSets.end())
                family.charSets.push_back(probe.charSet);
        if (added || distance < chosenDistance[name])
        {
            chosenDistance[name] = distance;
            family.name = name;
            family.style = FromUtf8(String(face, FC_STYLE));
            family.file = String(face, FC_FILE);
            family.index = Integer(face, FC_INDEX, 0);
            FcBool scalable = FcTrue;
            FcPatternGetBool(face, FC_SCALABLE, 0, &scalable);
            family.scalable = scalable == FcTrue;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    std::vector<GdiFontFamily> out;
    for (auto& [name, family] : families)
    {
        std::sort(family.charSets.begin(), family.charSets.end());
        out.push_back(std::move(family));
    }
    return out;
}

namespace
{
// fontconfig cannot drop a single application font: drop them all and add back the rest.
void ReloadPrivateFiles(Catalog& catalog)
{
    FcConfigAppFontClear(nullptr);
    for (const auto& [file, count] : catalog.privateFiles)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    catalog.matches.clear();
}
} // namespace

int AddPrivateFontFile(const std::string& file)
{
    GdiFontDesign design;
    if (file.empty() || !ReadFontDesign(file, 0, design))
        return 0;
    auto& catalog = TheCatalog();
    std::lock_guard guard(catalog.lock);
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) != FcTrue)
        return 0;
    ++catalog.privateFiles[file];
    catalog.matches.clear();
    return design.faces;
}

bool RemovePrivateFontFile(const std::string& file)
{
    auto& catalog = TheCatalog();
    std::lock_guard guard(catalog.lock);
    auto it = catalog.privateFiles.find(file);
    if (it == catalog.privateFiles.end())
        return false;
    if (--it->second == 0)
    {
        catalog.privateFiles.erase(it);
        ReloadPrivateFiles(catalog);
    }
    return true;
}

#if TVQ_ASAN
// fontconfig keeps a few blocks of its parsed configuration past its own clean-up, libxml2 2.9
// (under librsvg) the entity values it parsed when it stops at an entity loop, and GStreamer with
// GLib the registry and type tables that live until the process ends, and libsrt (loaded with
// FFmpeg's network protocols) its start-up block, and SANE's test backend a block of its reader
// now and then, and libgphoto2's drivers (with libusb's device lists) the tables they fill while
// they are listed; the leak checker of the sanitised builds is told so here, where every program that uses fonts links.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:xmlParseEntityValue\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libsrt-gnutls.so\n"
           "leak:libsane-test.so\n"
           "leak:/libgphoto2/\n"
           "leak:/libgphoto2_port/\n"
           "leak:libusb-1.0.so\n";
}
#endif
