// The media windows' choices and geometry.
#include "media/MediaWindowRules.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "base/NString.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Stdio.h"
#include "platform/kernel/WStr.h"
#include "ui/DpiHelpers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// unique_ptr skips its deleter for a null pointer, so a file that failed to open needs no special
// case.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint32_t LittleEndian32(const unsigned char* b)
{
    // The top byte is widened to unsigned before its shift, since a promoted int would run into
    // the sign bit from 0x80 on.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

bool Contains(const WCHAR* text, const WCHAR* part)
{
    return text && u16str(text, part) != nullptr;
}

NString LanguageText(const WCHAR* section, const WCHAR* key)
{
    // Without an application, or when the language has no text for the key, the key itself is
    // returned, so a message still says something.
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(key) : text;
}

RECT Box(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}
} // namespace

bool AcceptedRenderResult(HRESULT result)
{
    // Not a SUCCEEDED test: a success code outside this list, such as S_FALSE, counts as a
    // refusal.
    switch (result)
    {
    case S_OK:
    case HRESULT(0x4022D): // VFW_S_DUPLICATE_NAME
    case HRESULT(0x40242): // VFW_S_PARTIAL_RENDER
    case HRESULT(0x40254): // VFW_S_MEDIA_TYPE_IGNORED
    case HRESULT(0x40257): // VFW_S_VIDEO_NOT_RENDERED
    case HRESULT(0x40258): // VFW_S_AUDIO_NOT_RENDERED
        return true;
    default:
        return false;
    }
}

void CopyErrorText(WCHAR* out, int capacity, const WCHAR* text)
{
    // The capacity is tested before the cast, which would turn a negative number into a huge size.
    if (out && capacity > 0)
        u16ncpy(out, size_t(capacity), text ? text : u"");
}

NString RenderFailureText(HRESULT result)
{
    constexpr HRESULT kLicenceRequired = HRESULT(0xC00D0BBEL);
    NString text = LanguageText(u"Messages", result == kLicenceRequired ? u"FailedLoadDRM" : u"FailedLoad");
    // At most 13 characters and the terminator: four for " (0x", eight hex digits and the bracket.
    // All are ASCII, so the loop below can widen them one by one.
    char hex[16];
    std::snprintf(hex, sizeof hex, " (0x%x)", unsigned(result));
    for (const char* c = hex; *c; ++c)
        text += WCHAR(*c);
    return text;
}

bool IsAviWithKnownCodec(const WCHAR* path)
{
    File file(path ? _wfopen(path, u"rb") : nullptr);
    if (!file)
        return false;
    // These 32 bytes take in the RIFF header, the header list and the main header chunk's id and
    // size, which is the number at byte 28.
    unsigned char head[32];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head || std::memcmp(head + 8, "AVI ", 4) != 0)
        return false;
    // The main header chunk's size leads to the first stream header, whose handler follows its type.
    const uint32_t headerSize = LittleEndian32(head + 28);
    char handler[5] = {};
    // 56 is the 32 bytes read, 12 for the stream list's header, 8 for the stream header chunk's id
    // and size and 4 for the stream type. A main header of 56 bytes puts the handler at 112. The
    // 64-bit sum cannot wrap, and the limit below keeps it within a 32-bit long for fseek.
    const uint64_t offset = uint64_t(headerSize) + 56;
    if (offset > 0x7FFFFFFF || std::fseek(file.get(), long(offset), SEEK_SET) != 0 ||
        std::fread(handler, 1, 4, file.get()) != 4)
        return false;
    // The conversion gets an explicit length and so writes no terminator; the zeroed fifth element
    // supplies it. A handler that starts with a zero byte has length 0 and is turned down.
    WCHAR code[5] = {};
    const int length = int(std::strlen(handler));
    if (length == 0 || MultiByteToWideChar(CP_ACP, 0, handler, length, code, 4) <= 0)
        return false;
    static constexpr const WCHAR* kKnown[] = {u"div3", u"div4", u"divf", u"divx", u"dx50",
                                              u"dx60", u"xvid", u"div2", u"mpg4", u"mp42",
                                              u"mp43", u"mjpg", u"ffds", u"fmp4", u"h264"};
    for (const WCHAR* known : kKnown)
        if (u16icmp(code, known) == 0)
            return true;
    return false;
}

VideoPlayerKind ChooseVideoPlayer(const WCHAR* path, int preferedDecoder, bool forceDirectShow)
{
    // The setting and the force flag decide before the path is looked at, so a null path is fine
    // here and below, where it leaves the extension empty and ends at DirectShow.
    if (forceDirectShow || preferedDecoder == 1)
        return VideoPlayerKind::kDirectShow;
    // The extension in lower case: what follows the last dot of the name.
    const WCHAR* dot = path ? u16rchr(path, u'.') : nullptr;
    const WCHAR* slash = path ? u16rchr(path, u'/') : nullptr;
    std::u16string lower;
    // A dot before the last '/' belongs to a folder name and gives no extension.
    if (dot && (!slash || dot > slash))
        for (const WCHAR* c = dot + 1; *c; ++c)
            lower += u16tolower(*c);
    const WCHAR* e = lower.c_str();
    // A substring match, so a longer extension such as "mp4v" also counts. The list is lower case,
    // which is why the extension was lowered first.
    for (const WCHAR* container : {u"mp4", u"m4v", u"mts", u"mov", u"mkv", u"wmv"})
        if (Contains(e, container))
            return VideoPlayerKind::kMediaFoundation;
    // Only AVIs are opened to look inside; the other containers are decided by name alone.
    if (Contains(e, u"avi") && IsAviWithKnownCodec(path))
        return VideoPlayerKind::kMediaFoundation;
    return VideoPlayerKind::kDirectShow;
}

int DisplayHeightOf(int width, int height)
{
    struct Correction
    {
        int width, height, shown;
    };
    // Each shown height is three quarters of the width, a 4:3 picture: 480 x 576 gives 360. Only
    // exact sizes match; others keep their height.
    static constexpr Correction kCorrections[] = {{352, 288, 264}, {352, 240, 264}, {176, 144, 132},
                                                  {416, 304, 312}, {480, 480, 360}, {480, 576, 360},
                                                  {352, 576, 264}, {528, 576, 396}, {480, 352, 360}};
    for (const Correction& c : kCorrections)
        if (c.width == width && c.height == height)
            return c.shown;
    return height;
}

int TrackbarSeekValue(int x, int clientWidth)
{
    // Five pixels at each end belong to the thumb; without room between them there is no scale.
    if (clientWidth <= 10)
        return 0;
    // Pixels per hundredth of the scale. At a client width of 210 the step is 2, so a click at 105
    // gives 100 / 2 * 10 = 500.
    const float step = float(clientWidth - 10) / 100.0f;
    const float value = (float(x) - 5.0f) / step * 10.0f;
    if (!(value > 0.0f))
        return 0;
    if (value >= 1000.0f)
        return 1000;
    return int(value);
}

SIZE AudioPanelSize(int displayMode, int buttonHeight, int lineHeight)
{
    // The row counts, six and three, must agree with the rows ComputeAudioPanelLayout places for
    // the same mode.
    if (displayMode == 1)
        return SIZE{ScaleByDpi(240), buttonHeight + ScaleByDpi(32) + 6 * lineHeight};
    return SIZE{ScaleByDpi(450), buttonHeight + ScaleByDpi(32) + 3 * lineHeight};
}

AudioPanelLayout ComputeAudioPanelLayout(const AudioPanelInput& in)
{
    const int w = in.width, h = in.height;
    // The zoomed size serves only to centre the panel; the frame, buttons and trackbar are laid
    // out from the unzoomed width and height.
    const int dw = int(float(w) * in.zoom), dh = int(float(h) * in.zoom);
    const RECT& c = in.client;
    const RECT& m = in.margins;
    int x0, y0;
    if (in.displayMode == 2)
    {
        x0 = (in.monitorWidth - dw) / 2;
        y0 = (in.monitorHeight - dh) / 2;
    }
    else
    {
        // Centred in what the margins leave of the client area. With a client width of 1000, a
        // left margin of 100 and a panel of 400, x0 is 100 + 500 / 2 = 350.
        x0 = m.left + (c.right - m.right - m.left - c.left - dw) / 2;
        y0 = m.top + (c.bottom - m.bottom - m.top - c.top - dh) / 2;
    }
    AudioPanelLayout out;
    out.frame = Box(x0 - 1, y0 - 1, w + 1, h + 1);
    const int bw = in.buttonWidth, bh = in.buttonHeight, y = y0 + 8;
    out.buttons[kButtonPlayPause] = Box(x0 + 6, y, bw, bh);
    out.buttons[kButtonStop] = Box(x0 + 6 + bw, y, bw, bh);
    // Fills the space between the two left and three right buttons, ending 2 pixels before the
    // repeat button. For w = 450 and bw = 30 it runs from x0 + 66 to x0 + 352, and the button
    // starts at x0 + 354.
    out.trackbar = Box(x0 + 6 + 2 * bw, y, w - 5 * bw - 14, bh);
    out.buttons[kButtonRepeat] = Box(x0 + w - 3 * bw - 6, y, bw, bh);
    out.buttons[kButtonInformation] = Box(x0 + w - 2 * bw - 6, y, bw, bh);
    out.buttons[kButtonMute] = Box(x0 + w - bw - 6, y, bw, bh);

    const int a = y0 + bh, fh = in.lineHeight;
    // A field starts one pixel above its label and is two pixels taller, so both share a middle
    // line. Before scaling, label, gap and field take 219 of a column's 220 pixels.
    auto place = [&](AudioTag tag, int column, int row)
    {
        const int x = x0 + 7 + column * ScaleByDpi(220);
        out.labels[tag] = Box(x, a + 29 + row * (fh + 1), ScaleByDpi(42), fh);
        out.fields[tag] = Box(x + ScaleByDpi(44), a + 28 + row * (fh + 1), ScaleByDpi(175), fh + 2);
    };
    if (in.displayMode == 1)
    {
        // Screen order, which differs from the enum's; the rectangles are still stored by tag, so
        // callers index them by AudioTag.
        const AudioTag rows[] = {kTagTitle, kTagAlbum, kTagComment, kTagArtist, kTagYear, kTagGenre};
        for (int k = 0; k < kTagCount; ++k)
            place(rows[k], 0, k);
    }
    else
    {
        const AudioTag left[] = {kTagTitle, kTagAlbum, kTagComment};
        const AudioTag right[] = {kTagArtist, kTagYear, kTagGenre};
        for (int k = 0; k < 3; ++k)
        {
            place(left[k], 0, k);
            place(right[k], 1, k);
        }
    }
    return out;
}

VideoPlacement ComputeVideoPlacement(const VideoPlacementInput& in)
{
    const RECT& c = in.client;
    const RECT& m = in.margins;
    const int aw = c.right - c.left - m.left - m.right;
    const int ah = c.bottom - c.top - m.top - m.bottom;
    // Top of the control bar when it sits above the status bar and thumbnail strip, counted
    // upwards from the client's bottom edge.
    const int y0 = c.bottom - in.barRoom - in.statusBarHeight - (in.thumbnailBarShown ? ScaleByDpi(50) : 0);
    VideoPlacement out;
    out.width = int(double(in.width) * double(in.zoom));
    out.height = int(double(in.height) * double(in.zoom));
    const int dw = out.width, dh = out.height;
    if (in.displayMode == 2)
    {
        // The video is centred on the main window's monitor, while the bar goes to the one under
        // the cursor, in screen coordinates. A client width of 1000 gives a bar of 700 that starts
        // 150 from that monitor's left edge.
        out.origin = POINT{in.pan.x + (in.monitorWidth - dw) / 2, in.pan.y + (in.monitorHeight - dh) / 2};
        const int cw = c.right - c.left;
        out.barWidth = int(double(cw) * 0.7);
        out.bar = POINT{in.cursorMonitor.left + cw / 2 - out.barWidth / 2,
                        in.cursorMonitor.top + c.bottom - in.barHeight - 30};
        out.barOnScreen = true;
    }
    else
    {
        // A video larger than the area makes the halved difference negative and overhangs both
        // sides alike: 1000 in an area of 800 starts 100 pixels left of it.
        out.origin = POINT{m.left + in.pan.x + (aw - dw) / 2, m.top + in.pan.y + (ah - dh) / 2};
        out.barWidth = aw;
        if (in.displayMode == 1 && in.browserViewStyle != 3)
            out.bar = POINT{m.left, c.bottom - m.bottom};
        else
            out.bar = POINT{c.left, y0};
        if (in.displayMode == 1 && in.browserPreviewOrientation == 2)
            out.barWidth += 8;
    }
    // Limits how far a large video can be dragged: the gap it leaves at either side is at most 40
    // pixels. In a client 1000 wide without margins, a video of 1600 keeps its left edge between
    // -640 and 40. An axis without pan skips this and stays centred.
    if (in.pan.x != 0)
    {
        if (out.origin.x + dw < c.right - m.right - 40)
            out.origin.x = c.right - m.right - 40 - dw;
        if (out.origin.x > c.left + m.left + 40)
            out.origin.x = c.left + m.left + 40;
    }
    if (in.pan.y != 0)
    {
        if (out.origin.y + dh < c.bottom - m.bottom - 40)
            out.origin.y = c.bottom - m.bottom - 40 - dh;
        if (out.origin.y > c.top + m.top + 40)
            out.origin.y = c.top + m.top + 40;
    }
    return out;
}
