// The clipboard calls. One thread has the clipboard open at a time; what it sets between
// EmptyClipboard and CloseClipboard goes to the display at CloseClipboard in the formats other
// programs read. What GetClipboardData makes of another program's data belongs to the clipboard
// and lives until the clipboard is opened again.
#include "platform/user/Clipboard.h"

#include "platform/display/Display.h"
#include "platform/display/PngMemory.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

namespace tvq::user
{
namespace
{
using tvq::display::ClipboardItem;

// A registered format's id is this base plus its index in names, so names may only grow at its
// end.
constexpr UINT kFirstRegistered = 0xC000;
constexpr char kText[] = "UTF8_STRING";
constexpr char kPlainText[] = "text/plain;charset=utf-8";
constexpr char kPng[] = "image/png";
constexpr char kBmp[] = "image/bmp";
constexpr char kUriList[] = "text/uri-list";
// The file managers' cut or copy: "cut" or "copy", then one URI a line.
constexpr char kGnomeCopiedFiles[] = "x-special/gnome-copied-files";
// Upper case because the ids map is keyed by Upper(name); a mixed-case key would never be found.
constexpr char16_t kDropEffectKey[] = u"PREFERRED DROPEFFECT";
constexpr DWORD kDropEffectMove = 2;
constexpr char kPrivatePrefix[] = "application/x-tvq-clipboard-format-";
constexpr int kMaxDibSide = 65535;

// The handles in set are the same ones as in given, and only given owns them: set is cleared
// without freeing, or blocks would be freed twice. The blocks in made are separate and belong to
// the clipboard as well.
struct ClipboardState
{
    std::mutex lock;
    DWORD openThread = 0;
    bool emptied = false;               // EmptyClipboard in this opening: the program owns it now
    std::map<UINT, HANDLE> set;         // what SetClipboardData handed over since
    std::map<UINT, HANDLE> given;       // what the program put on the clipboard, while it holds it
    std::uint64_t givenSerial = ~std::uint64_t{0}; // the display's clipboard serial then
    std::map<UINT, HANDLE> made;        // made for GetClipboardData of another program's data
    std::map<std::u16string, UINT> ids; // registered names, upper case
    std::vector<std::u16string> names;  // by id - kFirstRegistered
};

ClipboardState& State()
{
    static auto* state = new ClipboardState; // never destroyed: other threads may use it at exit
    return *state;
}

std::u16string Upper(std::u16string_view s)
{
    std::u16string out(s);
    // Only ASCII letters are folded; names that differ in the case of other letters remain
    // different formats.
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return out;
}

void FreeBlock(UINT format, HANDLE block)
{
    // A CF_BITMAP handle is a GDI object, the others are global memory, and each kind needs its
    // own release.
    if (format == CF_BITMAP)
        DeleteObject(static_cast<HGDIOBJ>(block));
    else
        GlobalFree(block);
}

void FreeAll(std::map<UINT, HANDLE>& blocks)
{
    for (auto& [format, block] : blocks)
        FreeBlock(format, block);
    blocks.clear();
}

// The caller must hold the state's lock. An openThread of 0 means that no thread has the clipboard
// open.
bool OpenedHere(ClipboardState& s)
{
    if (s.openThread == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

// The caller owns the new block; null means that the allocation failed.
HGLOBAL BlockOf(const void* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    if (void* p = GlobalLock(block))
    {
        std::memcpy(p, data, size);
        GlobalUnlock(block);
    }
    return block;
}

std::vector<BYTE> BytesOf(HANDLE block)
{
    std::vector<BYTE> out;
    // The size is that of the allocation, which may be larger than the data the program put in. A
    // block without a size gives an empty vector.
    const SIZE_T size = GlobalSize(block);
    const void* p = size ? GlobalLock(block) : nullptr;
    if (p)
    {
        out.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
        GlobalUnlock(block);
    }
    return out;
}

// Where the rows of a packed DIB start, checked against its size; 0 for a malformed one.
size_t DibBitsOffset(const BYTE* dib, size_t size)
{
    BITMAPINFOHEADER h;
    if (size < sizeof h)
        return 0;
    // The header is copied out because the bytes may come from any address, such as 14 bytes into
    // a BMP file, and need not be aligned.
    std::memcpy(&h, dib, sizeof h);
    // Widened before the sign is turned, because the smallest 32-bit height has no positive
    // counterpart.
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > kMaxDibSide || height == 0 ||
        height > kMaxDibSide || h.biPlanes != 1)
        return 0;
    const WORD bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    if (h.biClrUsed > 256)
        return 0;
    // No stated count means a full palette up to 8 bits a pixel: 8 bits give 256 colours, so 1024
    // bytes. Deeper pictures then have none.
    size_t colors = h.biClrUsed ? h.biClrUsed : (bpp <= 8 ? (1u << bpp) : 0);
    size_t offset = h.biSize + colors * 4;
    // Three masks of 4 bytes follow a plain 40-byte header, so the rows start at 52. The longer
    // headers hold the masks inside themselves.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h)
        offset += 12;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const size_t stride = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
    // The offset is compared first, so that size - offset cannot wrap below zero.
    if (offset > size || stride * static_cast<size_t>(height) > size - offset)
        return 0;
    return offset;
}

// A packed DIB as a 32-bit top-down picture, through GDI's conversion of every depth.
std::optional<tvq::display::BgraPicture> PictureOfDib(const BYTE* dib, size_t size)
{
    const size_t offset = DibBitsOffset(dib, size);
    if (!offset)
        return std::nullopt;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    // A copy of the header and palette, so that the compression field can be changed without
    // touching the caller's data. The rows are still read from the original.
    std::vector<BYTE> info(dib, dib + offset);
    if (h.biCompression == BI_BITFIELDS)
    {
        // GDI takes only plain rows: the usual 32-bit masks are the same thing.
        // The masks follow a plain header and lie inside the longer ones, at the same place.
        DWORD masks[3] = {};
        // DibBitsOffset accepts 16-bit pictures with masks, but they cannot be converted here.
        // ItemsOf then offers such a picture as BMP without a PNG.
        if (h.biBitCount != 32)
            return std::nullopt;
        std::memcpy(masks, dib + sizeof h, 12);
        if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF)
            return std::nullopt;
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        header->biCompression = BI_RGB;
    }
    tvq::display::BgraPicture picture;
    picture.width = h.biWidth;
    picture.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BITMAPINFO target{};
    target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    target.bmiHeader.biWidth = picture.width;
    // A negative height makes the rows run from the top down, the order in which BgraPicture keeps
    // them. SetDIBits turns a bottom-up source over on the way.
    target.bmiHeader.biHeight = -picture.height;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return std::nullopt;
    const int lines = SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(picture.height), dib + offset,
                                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    // The section's memory goes with the bitmap, so the pixels are copied before DeleteObject.
    if (lines > 0)
        picture.pixels.assign(static_cast<const std::uint32_t*>(bits),
                              static_cast<const std::uint32_t*>(bits) + static_cast<size_t>(picture.width) * picture.height);
    DeleteObject(bitmap);
    if (lines <= 0)
        return std::nullopt;
    return picture;
}

// A 32-bit bottom-up packed DIB of a picture.
std::vector<BYTE> DibOfPicture(const tvq::display::BgraPicture& p)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = p.width;
    h.biHeight = p.height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(static_cast<size_t>(p.width) * p.height * 4);
    std::vector<BYTE> dib(sizeof h + h.biSizeImage);
    std::memcpy(dib.data(), &h, sizeof h);
    // The row order is turned over: of 3 rows, row 0 goes to place 2 and row 2 to place 0. Rows of
    // 32-bit pixels need no padding.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(dib.data() + sizeof h + static_cast<size_t>(p.height - 1 - y) * p.width * 4,
                    p.pixels.data() + static_cast<size_t>(y) * p.width, static_cast<size_t>(p.width) * 4);
    return dib;
}

// Puts the 14-byte file header in front of the DIB: the file size at byte 2, the start of the rows
// at byte 10. For a 32-bit DIB with a plain header that start is 14 + 40 = 54. The DIB must have
// passed DibBitsOffset before.
std::vector<BYTE> BmpOfDib(const std::vector<BYTE>& dib)
{
    const size_t offset = DibBitsOffset(dib.data(), dib.size());
    std::vector<BYTE> bmp(14 + dib.size());
    const DWORD fileSize = static_cast<DWORD>(bmp.size()), bitsAt = static_cast<DWORD>(14 + offset);
    bmp[0] = 'B';
    bmp[1] = 'M';
    std::memcpy(&bmp[2], &fileSize, 4);
    std::memcpy(&bmp[10], &bitsAt, 4);
    std::memcpy(&bmp[14], dib.data(), dib.size());
    return bmp;
}

// Reads a bitmap of whatever depth as 32-bit rows from the top down and leaves it to DibOfPicture
// to turn them over. An object that is no bitmap gives nothing.
std::optional<std::vector<BYTE>> DibOfBitmap(HBITMAP bitmap)
{
    BITMAP b{};
    if (!GetObjectW(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0)
        return std::nullopt;
    tvq::display::BgraPicture p;
    p.width = b.bmWidth;
    p.height = b.bmHeight;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(p.height), p.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0)
        return std::nullopt;
    return DibOfPicture(p);
}

// The caller owns the bitmap and must release it with DeleteObject, as FreeBlock does for
// CF_BITMAP.
HBITMAP BitmapOfPicture(const tvq::display::BgraPicture& p)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits)
        std::memcpy(bits, p.pixels.data(), p.pixels.size() * 4);
    return bitmap;
}

// A registered format goes by its name as first registered. Other numbers get the private prefix,
// so 7 becomes application/x-tvq-clipboard-format-7, which FormatsOfName turns back into 7.
std::string FormatName(UINT format)
{
    ClipboardState& s = State();
    if (format >= kFirstRegistered && format - kFirstRegistered < s.names.size())
        return Utf16ToUtf8(s.names[format - kFirstRegistered]);
    return kPrivatePrefix + std::to_string(format);
}

// The clipboard formats a display format name stands for, in the order EnumClipboardFormats gives.
std::vector<UINT> FormatsOfName(const std::string& name)
{
    if (name == kText || name == kPlainText)
        return {CF_UNICODETEXT};
    if (name == kPng || name == kBmp)
        return {CF_DIB, CF_BITMAP};
    if (name == kUriList)
        return {CF_HDROP};
    if (name == kGnomeCopiedFiles)
    {
        // Its first line is the cut or copy that "Preferred DropEffect" carries here.
        ClipboardState& s = State();
        const auto effect = s.ids.find(kDropEffectKey);
        if (effect == s.ids.end())
            return {CF_HDROP};
        return {CF_HDROP, effect->second};
    }
    if (name.rfind(kPrivatePrefix, 0) == 0)
    {
        const std::string number = name.substr(sizeof kPrivatePrefix - 1);
        // Digits only, and at most five of them, so stoul can neither throw nor overflow.
        if (!number.empty() && number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos)
            return {static_cast<UINT>(std::stoul(number))};
        return {};
    }
    ClipboardState& s = State();
    // A name the program has not registered gives no format; it is not registered on the way.
    auto it = s.ids.find(Upper(Utf8ToUtf16(name)));
    if (it != s.ids.end())
        return {it->second};
    return {};
}

// What the program's block of a format becomes for other programs.
void ItemsOf(UINT format, HANDLE block, std::vector<ClipboardItem>& items)
{
    auto add = [&](const char* name, std::vector<BYTE> data) { items.push_back({name, std::move(data)}); };
    if (format == CF_UNICODETEXT)
    {
        const std::vector<BYTE> bytes = BytesOf(block);
        // An odd last byte is dropped by the division.
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        // The block may be larger than its text, so the text ends at the first zero. Without a
        // zero the whole block counts.
        text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
        std::string utf8 = Utf16ToUtf8(text);
        // Lines end in a line feed alone on this desktop.
        std::string lines;
        // Only a carriage return right before a line feed is dropped; one that stands alone stays
        // in the text.
        for (size_t i = 0; i < utf8.size(); ++i)
            if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n'))
                lines += utf8[i];
        add(kText, std::vector<BYTE>(lines.begin(), lines.end()));
        add(kPlainText, std::vector<BYTE>(lines.begin(), lines.end()));
        return;
    }
    if (format == CF_DIB || format == CF_BITMAP)
    {
        std::optional<std::vector<BYTE>> dib =
            format == CF_BITMAP ? DibOfBitmap(static_cast<HBITMAP>(block)) : std::optional(BytesOf(block));
        if (!dib || !DibBitsOffset(dib->data(), dib->size()))
            return;
        // PNG is offered only if the conversion worked; the BMP below needs no more than a
        // well-formed DIB.
        if (auto picture = PictureOfDib(dib->data(), dib->size()))
            add(kPng, tvq::display::EncodePng(picture->pixels.data(), picture->width, picture->height,
                                              picture->width * 4));
        add(kBmp, BmpOfDib(*dib));
        return;
    }
    if (format == CF_HDROP)
    {
        const std::vector<BYTE> bytes = BytesOf(block);
        if (auto files = FilesOfDropBlock(bytes.data(), bytes.size()))
        {
            const std::string list = UriListOfFiles(*files);
            add(kUriList, std::vector<BYTE>(list.begin(), list.end()));
        }
        return;
    }
    // Other formats go out as raw bytes. That includes the drop effect, which AddCopiedFiles then
    // offers a second time in the file managers' form.
    items.push_back({FormatName(format), BytesOf(block)});
}

// The registered id of "Preferred DropEffect", 0 while the program has not registered it.
UINT DropEffectFormat()
{
    ClipboardState& s = State();
    const auto it = s.ids.find(kDropEffectKey);
    return it == s.ids.end() ? 0 : it->second;
}

// The file managers' form of a file list put on the clipboard with its drop effect.
void AddCopiedFiles(const std::map<UINT, HANDLE>& blocks, std::vector<ClipboardItem>& items)
{
    const UINT effectFormat = DropEffectFormat();
    const auto files = blocks.find(CF_HDROP);
    const auto effect = effectFormat ? blocks.find(effectFormat) : blocks.end();
    // Both the file list and the effect must have been set in this opening. A list alone goes out
    // as plain URIs.
    if (files == blocks.end() || effect == blocks.end())
        return;
    const std::vector<BYTE> effectBytes = BytesOf(effect->second);
    const std::vector<BYTE> listBytes = BytesOf(files->second);
    const auto list = FilesOfDropBlock(listBytes.data(), listBytes.size());
    if (effectBytes.size() < sizeof(DWORD) || !list)
        return;
    DWORD value = 0;
    std::memcpy(&value, effectBytes.data(), sizeof value);
    // The move bit decides: values 2 and 3 give "cut", 1 and 5 give "copy".
    std::string text = value & kDropEffectMove ? "cut" : "copy";
    const std::string uris = UriListOfFiles(*list);
    // Turns CRLF endings into line feeds placed before each URI, so two files give "copy", one
    // line for each of them and no line feed at the end.
    for (size_t start = 0; start < uris.size();)
    {
        size_t end = uris.find("\r\n", start);
        if (end == std::string::npos)
            end = uris.size();
        (text += '\n') += uris.substr(start, end - start);
        start = end + 2;
    }
    items.push_back({kGnomeCopiedFiles, std::vector<BYTE>(text.begin(), text.end())});
}

// The cut or copy and the URI lines of the file managers' form; false for another text.
bool ReadCopiedFiles(const std::vector<std::uint8_t>& data, bool& cut, std::string& uris)
{
    const std::string text(data.begin(), data.end());
    const size_t end = text.find('\n');
    // Without a line feed, end is npos and the whole text is the first line; a lone "cut" is valid
    // and has no URIs.
    std::string first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first != "cut" && first != "copy")
        return false;
    cut = first == "cut";
    uris = end == std::string::npos ? std::string() : text.substr(end + 1);
    return true;
}

// Another program's data, as the reader gives it by name, as the block of a format; null when
// it has none.
HANDLE BlockFromReader(UINT format, const DisplayDataReader& reader)
{
    if (format == CF_UNICODETEXT)
    {
        auto data = reader(kText);
        if (!data)
            data = reader(kPlainText);
        if (!data)
            return nullptr;
        std::u16string text;
        for (char16_t c : Utf8ToUtf16(std::string(data->begin(), data->end())))
        {
            // A line feed gets a carriage return unless it already follows one: "a\nb\r\nc"
            // becomes "a\r\nb\r\nc".
            if (c == u'\n' && (text.empty() || text.back() != u'\r'))
                text += u'\r';
            text += c;
        }
        text += u'\0';
        return BlockOf(text.data(), text.size() * 2);
    }
    if (format == CF_DIB || format == CF_BITMAP)
    {
        std::optional<tvq::display::BgraPicture> picture;
        std::vector<BYTE> dib;
        // BMP is preferred because the DIB can be taken from it as it is, right behind the 14-byte
        // file header. PNG is the fallback when the BMP is absent or malformed.
        if (auto bmp = reader(kBmp);
            bmp && bmp->size() > 14 && (*bmp)[0] == 'B' && (*bmp)[1] == 'M' &&
            DibBitsOffset(bmp->data() + 14, bmp->size() - 14))
            dib.assign(bmp->begin() + 14, bmp->end());
        else if (auto png = reader(kPng))
            if ((picture = tvq::display::DecodePng(png->data(), png->size())))
                dib = DibOfPicture(*picture);
        if (dib.empty())
            return nullptr;
        if (format == CF_DIB)
            return BlockOf(dib.data(), dib.size());
        // A PNG has already been decoded into picture above, so only a BMP still needs converting.
        if (!picture)
            picture = PictureOfDib(dib.data(), dib.size());
        return picture ? BitmapOfPicture(*picture) : nullptr;
    }
    if (format == CF_HDROP)
    {
        // The plain URI list comes first; the file managers' form is read only without it, and its
        // cut or copy word is ignored here.
        auto list = reader(kUriList);
        if (!list)
        {
            bool cut = false;
            std::string uris;
            auto copied = reader(kGnomeCopiedFiles);
            if (!copied || !ReadCopiedFiles(*copied, cut, uris))
                return nullptr;
            list = std::vector<std::uint8_t>(uris.begin(), uris.end());
        }
        const std::vector<std::u16string> files = FilesOfUriList(std::string(list->begin(), list->end()));
        if (files.empty())
            return nullptr; // none of them a file of this machine
        const std::vector<BYTE> block = DropBlockOfFiles(files);
        return BlockOf(block.data(), block.size());
    }
    auto data = reader(FormatName(format));
    // The effect under its own name has priority. Failing that, it is made from the file managers'
    // first line: 2 for a cut, 1 for a copy.
    if (!data && format == DropEffectFormat())
    {
        bool cut = false;
        std::string uris;
        auto copied = reader(kGnomeCopiedFiles);
        if (!copied || !ReadCopiedFiles(*copied, cut, uris))
            return nullptr;
        const DWORD effect = cut ? kDropEffectMove : 1;
        return BlockOf(&effect, sizeof effect);
    }
    return data ? BlockOf(data->data(), data->size()) : nullptr;
}

} // namespace

std::vector<ClipboardItem> DisplayItemsOf(UINT format, HANDLE block)
{
    std::vector<ClipboardItem> items;
    ItemsOf(format, block, items);
    return items;
}

std::vector<UINT> ClipboardFormatsOfName(const std::string& name) { return FormatsOfName(name); }

HANDLE BlockOfDisplayData(UINT format, const DisplayDataReader& reader) { return BlockFromReader(format, reader); }

namespace
{
bool IsUnreserved(unsigned char c)
{
    // The slash is kept so that a path stays readable as one. Bytes from 0x80 up, which make up
    // UTF-8 letters, are not in the set and get escaped.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Tells a malformed block, which gives nullopt, from a well-formed list without files, which gives
// an empty vector.
std::optional<std::vector<std::u16string>> FilesOfDropBlock(const BYTE* block, size_t size)
{
    DROPFILES header;
    if (!block || size < sizeof header)
        return std::nullopt;
    std::memcpy(&header, block, sizeof header);
    // The list must start behind the header and inside the block; a pFiles that points elsewhere
    // is refused before a byte is read.
    if (header.pFiles < sizeof header || header.pFiles >= size)
        return std::nullopt;
    std::vector<std::u16string> files;
    std::u16string current;
    const size_t unit = header.fWide ? 2 : 1;
    for (size_t at = header.pFiles; at + unit <= size; at += unit)
    {
        char16_t c;
        // Copied because pFiles may be odd, which would leave the character unaligned.
        if (header.fWide)
            std::memcpy(&c, block + at, 2);
        else
            c = block[at];
        if (c != 0)
        {
            current += c;
            continue;
        }
        if (current.empty())
            return files; // the second zero ends the list
        files.push_back(header.fWide ? current : Utf8ToUtf16(Utf16ToUtf8(current)));
        current.clear();
    }
    return std::nullopt; // the list never ended inside the block
}

std::vector<BYTE> DropBlockOfFiles(const std::vector<std::u16string>& files)
{
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::u16string list;
    // An empty name is skipped, because its zero right after the previous one would end the list
    // early.
    for (const std::u16string& f : files)
        if (!f.empty())
            (list += f) += u'\0';
    list += u'\0';
    // Names end in a zero and the list in one more: "a" and "b" are stored as a 0 b 0 0. An empty
    // list has only the final zero so far and gets a second one.
    if (list.size() == 1)
        list += u'\0';
    std::vector<BYTE> block(sizeof header + list.size() * 2);
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, list.data(), list.size() * 2);
    return block;
}

std::string UriListOfFiles(const std::vector<std::u16string>& files)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::u16string& file : files)
    {
        const std::string native = tvq::file::NativePath(file.c_str());
        // Only absolute native paths can stand in a file URI; others are left out without failing
        // the list.
        if (native.empty() || native[0] != '/')
            continue;
        list += "file://";
        // Escaping works on the UTF-8 bytes, so a space becomes %20 and U+00E9 becomes %C3%A9. The
        // loop variable is unsigned, or the shift by 4 could give a negative index.
        for (unsigned char c : native)
            if (IsUnreserved(c))
                list += static_cast<char>(c);
            else
            {
                list += '%';
                list += kHex[c >> 4];
                list += kHex[c & 15];
            }
        list += "\r\n";
    }
    return list;
}

std::vector<std::u16string> FilesOfUriList(const std::string& list)
{
    std::vector<std::u16string> files;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // Lines are split at the line feed alone, so the CRLF of a URI list and the bare line
        // feeds of the file managers' form both work.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.rfind("file://", 0) != 0)
            continue;
        // file:///path or file://localhost/path; another host's files are not ours to open.
        std::string rest = line.substr(7);
        // Cuts 9 characters and keeps the slash: "localhost/tmp/a" becomes "/tmp/a". With another
        // host's name the rest does not begin with a slash and is skipped below.
        if (rest.rfind("localhost/", 0) == 0)
            rest = rest.substr(9);
        if (rest.empty() || rest[0] != '/')
            continue;
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i)
        {
            if (rest[i] != '%')
            {
                path += rest[i];
                continue;
            }
            // Both digits must lie inside the line: "/a%41" gives "/aA", while "/a%4" makes the
            // line bad.
            const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
            const int lo = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
            // An escaped zero is refused too, as it would cut the path short. Only this line is
            // dropped; the other files remain.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            {
                bad = true;
                break;
            }
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (!bad)
            files.push_back(tvq::file::FromNative(path));
    }
    return files;
}
} // namespace tvq::user

using namespace tvq::user;

BOOL OpenClipboard(HWND owner)
{
    if (owner && !IsWindow(owner))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    // The thread that has the clipboard open may open it again, but whatever it had set and not
    // yet closed is then not published.
    if (s.openThread && s.openThread != GetCurrentThreadId())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.openThread = GetCurrentThreadId();
    s.emptied = false;
    s.set.clear();
    // Handles that GetClipboardData made in an earlier opening end here, so a program must copy
    // what it wants to keep.
    FreeAll(s.made);
    if (tvq::display::CurrentDisplay().ClipboardSerial() != s.givenSerial)
        FreeAll(s.given); // another program has taken the clipboard since
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = State();
    std::vector<ClipboardItem> items;
    bool publish;
    {
        std::lock_guard guard(s.lock);
        if (!OpenedHere(s))
            return FALSE;
        // Decided by emptied and not by whether there are blocks: EmptyClipboard followed by
        // CloseClipboard publishes an empty clipboard, while an opening that only read publishes
        // nothing.
        publish = s.emptied;
        if (publish)
        {
            // The items are copies of the bytes made under the lock, so the display can be called
            // later without it. They follow the map's order, by ascending format number.
            for (const auto& [format, block] : s.set)
                ItemsOf(format, block, items);
            AddCopiedFiles(s.set, items);
        }
        s.openThread = 0;
        s.emptied = false;
        s.set.clear();
    }
    if (publish)
    {
        auto& display = tvq::display::CurrentDisplay();
        display.SetClipboard(std::move(items));
        std::lock_guard guard(s.lock);
        // Taken after the program's own change, so that this change is not mistaken for another
        // program's and the blocks in given stay valid.
        s.givenSerial = display.ClipboardSerial();
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    if (!OpenedHere(s))
        return FALSE;
    // This also ends handles the program got from GetClipboardData in this opening.
    FreeAll(s.given);
    FreeAll(s.made);
    s.set.clear();
    s.emptied = true;
    return TRUE;
}

// Works only after EmptyClipboard in the same opening. On success the clipboard owns the block and
// the program must not free it; on failure it still belongs to the program.
HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    if (!OpenedHere(s))
        return nullptr;
    // Rendering on request is not offered: the data must come with the call.
    if (!s.emptied || !data || format == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (format != CF_BITMAP && GlobalSize(data) == 0 && GetLastError() == ERROR_INVALID_HANDLE)
        return nullptr;
    // A second block for the same format replaces the first, which is freed. Setting the same
    // handle again must not free it.
    if (auto it = s.given.find(format); it != s.given.end() && it->second != data)
        FreeBlock(format, it->second);
    s.given[format] = data;
    s.set[format] = data;
    return data;
}

// Looks first in the program's own blocks, then in what was already made in this opening, and only
// then asks the display. The handle belongs to the clipboard and the caller must not free it.
HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    {
        std::lock_guard guard(s.lock);
        if (!OpenedHere(s))
            return nullptr;
        // The program's own blocks while it holds the clipboard; other formats are made from
        // what it offers, as another program's would be.
        if (auto it = s.given.find(format);
            it != s.given.end() && tvq::display::CurrentDisplay().ClipboardSerial() == s.givenSerial)
            return it->second;
        // Asking twice in one opening gives the same handle, so an earlier result stays valid.
        if (auto it = s.made.find(format); it != s.made.end())
            return it->second;
    }
    // Made outside the lock: reading another program's data may wait for it.
    HANDLE block = BlockFromReader(
        format, [](const std::string& name) { return tvq::display::CurrentDisplay().ReadClipboard(name); });
    if (!block)
    {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard guard(s.lock);
    if (auto it = s.made.find(format); it != s.made.end())
        FreeBlock(format, it->second);
    s.made[format] = block;
    return block;
}

// Works without opening the clipboard. The lock is there for the registered names that
// FormatsOfName looks up, and it is not held while the display lists its formats.
BOOL IsClipboardFormatAvailable(UINT format)
{
    for (const std::string& name : tvq::display::CurrentDisplay().ClipboardFormats())
    {
        std::lock_guard guard(State().lock);
        const auto formats = FormatsOfName(name);
        if (std::find(formats.begin(), formats.end(), format) != formats.end())
            return TRUE;
    }
    return FALSE;
}

UINT EnumClipboardFormats(UINT format)
{
    {
        ClipboardState& s = State();
        std::lock_guard guard(s.lock);
        if (!OpenedHere(s))
            return 0;
    }
    std::vector<UINT> all;
    for (const std::string& name : tvq::display::CurrentDisplay().ClipboardFormats())
    {
        std::lock_guard guard(State().lock);
        // PNG and BMP both stand for CF_DIB and CF_BITMAP, so repeats are left out. With them the
        // search below would find the first CF_BITMAP again and again, and an enumeration would
        // never end.
        for (UINT f : FormatsOfName(name))
            if (std::find(all.begin(), all.end(), f) == all.end())
                all.push_back(f);
    }
    // A result of 0 means both the end of the list and a failure; the cleared error lets the
    // caller tell them apart.
    SetLastError(NO_ERROR);
    if (format == 0)
        return all.empty() ? 0 : all[0];
    auto it = std::find(all.begin(), all.end(), format);
    // A format that is no longer offered ends the enumeration just as the last one does.
    return it == all.end() || it + 1 == all.end() ? 0 : *(it + 1);
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    const std::u16string_view text = U16View(name);
    if (text.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& s = State();
    std::lock_guard guard(s.lock);
    const std::u16string key = Upper(text);
    // Names that differ only in ASCII case share one id, and the first spelling is the one other
    // programs see.
    if (auto it = s.ids.find(key); it != s.ids.end())
        return it->second;
    // The last id handed out is 0xC000 + 0x3FFE = 0xFFFE, which keeps ids within 16 bits.
    if (s.names.size() >= 0x3FFF)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT id = kFirstRegistered + static_cast<UINT>(s.names.size());
    s.names.emplace_back(text);
    s.ids.emplace(key, id);
    return id;
}
