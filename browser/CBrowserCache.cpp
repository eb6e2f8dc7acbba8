// The thumbnail cache: the catalogue "TVQ.DBC" read whole and written whole, the store "TVQ.DBT"
// appended to and read one entry at a time, and the rewriting of the store without freed entries.
#include "browser/CBrowserCache.h"

#include "app/AppLog.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "base/NRegistry.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "platform/user/Message.h"
#include "ui/NDialog.h"
#include "ui/NWinApp.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <jpeglib.h>

namespace browsercache
{
// A picture of more pixels than this is refused wherever a size is read.
constexpr uint64_t kMostPixels = uint64_t{1} << 28;
// The shortest record the catalogue can hold: every text empty.
constexpr size_t kShortestRecord = 94;
// No deflate stream inflates by more than this factor, nor a baseline JPEG stream.
constexpr uint64_t kMostInflation = 1032;
constexpr uint64_t kMostJpegInflation = 2048;
// An entry is read in one piece; none the cache writes comes near this.
constexpr uint64_t kLongestEntryRead = uint64_t{1} << 30;

constexpr int kDialogId = 444;
constexpr int kDialogText = 1362;
constexpr int kDialogProgress = 1185;

const std::array<BYTE, 256>& Permutation()
{
    static const std::array<BYTE, 256> table = []
    {
        std::array<BYTE, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<size_t>(i)] = NRegistry::ScrambleByte(static_cast<BYTE>(i));
        return t;
    }();
    return table;
}

// The permutation is its own inverse, so one pass permutes and one undoes.
void Permute(BYTE* data, size_t count)
{
    const std::array<BYTE, 256>& table = Permutation();
    for (size_t i = 0; i < count; ++i)
        data[i] = table[data[i]];
}

// The bytes of a raw payload of this size that pass through the permutation.
size_t RawPermutedBytes(size_t size)
{
    return size >= CBrowserCache::kPermutedBytes ? size - CBrowserCache::kPermutedBytes : size;
}

bool IsFreePath(const WCHAR* path)
{
    return path && NString(path).CompareNoCase(CBrowserCache::kFreeRecordPath) == 0;
}

std::u16string Key(const WCHAR* path)
{
    return path ? std::u16string(path) : std::u16string();
}

// The row size and the whole size of a 24-bit picture, when it is within the limits.
bool RowsSize(uint64_t width, uint64_t height, uint64_t& rowSize, uint64_t& size)
{
    if (width < 1 || height < 1 || width * height > kMostPixels)
        return false;
    rowSize = ((width * 24 + 31) / 32) * 4;
    size = rowSize * height;
    return size <= std::numeric_limits<uint32_t>::max();
}

class Writer
{
public:
    explicit Writer(std::vector<BYTE>& out) : out(out) {}
    void Byte(BYTE v) { out.push_back(v); }
    void Word(WORD v)
    {
        Byte(static_cast<BYTE>(v));
        Byte(static_cast<BYTE>(v >> 8));
    }
    void Dword(DWORD v)
    {
        Word(static_cast<WORD>(v));
        Word(static_cast<WORD>(v >> 16));
    }
    void Qword(ULONGLONG v)
    {
        Dword(static_cast<DWORD>(v));
        Dword(static_cast<DWORD>(v >> 32));
    }
    void Time(const FILETIME& t)
    {
        Dword(t.dwLowDateTime);
        Dword(t.dwHighDateTime);
    }
    bool Text(const WCHAR* text, bool permuted)
    {
        const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
        if (length > 0xFFFF)
            return false;
        Word(static_cast<WORD>(length));
        const std::array<BYTE, 256>& table = Permutation();
        for (size_t i = 0; i < length; ++i)
        {
            const BYTE low = static_cast<BYTE>(text[i]);
            const BYTE high = static_cast<BYTE>(text[i] >> 8);
            Byte(permuted ? table[low] : low);
            Byte(permuted ? table[high] : high);
        }
        return true;
    }
    void Units(const WCHAR* text)
    {
        for (; *text; ++text)
            Word(static_cast<WORD>(*text));
    }

private:
    std::vector<BYTE>& out;
};

// Reads within the bytes it was given; a read past their end fails and reads nothing.
class Reader
{
public:
    Reader(const BYTE* data, size_t size) : data(data), size(size) {}
    size_t Left() const { return size - at; }
    bool Bytes(void* out, size_t count)
    {
        if (count > Left())
            return false;
        if (count)
            std::memcpy(out, data + at, count);
        at += count;
        return true;
    }
    bool Byte(BYTE& v) { return Bytes(&v, 1); }
    bool Word(WORD& v)
    {
        BYTE b[2];
        if (!Bytes(b, 2))
            return false;
        v = static_cast<WORD>(b[0] | (b[1] << 8));
        return true;
    }
    bool Dword(DWORD& v)
    {
        BYTE b[4];
        if (!Bytes(b, 4))
            return false;
        v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
            (static_cast<DWORD>(b[3]) << 24);
        return true;
    }
    bool Qword(ULONGLONG& v)
    {
        DWORD low = 0, high = 0;
        if (!Dword(low) || !Dword(high))
            return false;
        v = (static_cast<ULONGLONG>(high) << 32) | low;
        return true;
    }
    bool Time(FILETIME& t) { return Dword(t.dwLowDateTime) && Dword(t.dwHighDateTime); }
    bool Text(NString& text, bool permuted)
    {
        WORD length = 0;
        if (!Word(length) || static_cast<size_t>(length) * 2 > Left())
            return false;
        const std::array<BYTE, 256>& table = Permutation();
        WCHAR* units = text.GetBufferSetLength(length);
        if (!units)
            return false;
        for (WORD i = 0; i < length; ++i)
        {
            BYTE low = data[at++];
            BYTE high = data[at++];
            if (permuted)
            {
                low = table[low];
                high = table[high];
            }
            units[i] = static_cast<WCHAR>(low | (high << 8));
        }
        units[length] = 0;
        return true;
    }

private:
    const BYTE* data;
    size_t size;
    size_t at = 0;
};

bool ReadRecord(Reader& in, CacheRecord& r)
{
    return in.Text(r.Path, true) && in.Time(r.LastWriteTime) && in.Qword(r.FileSize) && in.Qword(r.EntryOffset) &&
           in.Dword(r.EntryLength) && in.Dword(r.Width) && in.Dword(r.Height) && in.Byte(r.BitsPerPixel) &&
           in.Text(r.FormatName, false) && in.Byte(r.InfoKind) && in.Text(r.InfoText, false) &&
           in.Word(r.PlayCount) && in.Time(r.Date) && in.Byte(r.Rating) && in.Text(r.LocationText, false) &&
           in.Qword(r.AverageHash) && in.Qword(r.DifferenceHash) && in.Qword(r.HistogramImageHash) &&
           in.Qword(r.LumaHistogramHash) && in.Dword(r.FileCrc32) && in.Byte(r.PhotoContentClass);
}

void MakeFree(CacheRecord& r, ULONGLONG size, const FILETIME& time)
{
    r.Path = CBrowserCache::kFreeRecordPath;
    r.FileSize = size;
    r.LastWriteTime = time;
    r.Date = time;
}

// Whether a record read from the catalogue can stand beside a store of this length: its entry
// lies inside the store and holds at least an entry's head, and its picture is of a size the
// program can have.
bool RecordFits(const CacheRecord& r, ULONGLONG storeLength)
{
    return r.EntryLength >= CBrowserCache::kEntryHeadBytes && r.EntryOffset <= storeLength &&
           r.EntryLength <= storeLength - r.EntryOffset &&
           static_cast<uint64_t>(r.Width) * r.Height <= kMostPixels;
}

NString LanguageString(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString(key);
    return text.IsEmpty() ? NString(key) : text;
}

NString Joined(const NString& folder, const WCHAR* name)
{
    NString path = folder;
    if (path.GetLength() == 0 || path.GetAt(path.GetLength() - 1) != u'/')
        path += u"/";
    path += name;
    return path;
}

NString CacheFolderUnder(const WCHAR* base)
{
    NString folder = base ? base : u"";
    while (folder.GetLength() > 1 && folder.GetAt(folder.GetLength() - 1) == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return Joined(Joined(Joined(folder, u"Orvanta"), u"Orvanta Vistrel Quelt 27"), u"Cache");
}

bool FileExists(const WCHAR* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// ---- the codecs ----

struct JpegTrap
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ThumbnailJpegErrorExit(j_common_ptr info)
{
    JpegTrap* trap = reinterpret_cast<JpegTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// A stream with damage decodes to a picture that is not the one stored: a warning fails it.
void ThumbnailJpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ThumbnailJpegErrorExit(info);
}

// Nothing with a destructor lives in the two functions below: the error exit jumps across them.
bool CompressJpegRows(const BYTE* rows, int width, int height, unsigned char** out, unsigned long* outSize)
{
    jpeg_compress_struct info;
    JpegTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ThumbnailJpegErrorExit;
    if (setjmp(trap.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rows + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool DecompressJpegRows(const BYTE* data, size_t size, int width, int height, BYTE* rows, size_t stride)
{
    jpeg_decompress_struct info;
    JpegTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ThumbnailJpegErrorExit;
    trap.manager.emit_message = ThumbnailJpegMessage;
    if (setjmp(trap.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The store holds baseline streams; a stream of many scans is nothing the cache wrote.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.progressive_mode ||
        info.image_width != static_cast<JDIMENSION>(width) || info.image_height != static_cast<JDIMENSION>(height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    if (info.output_width != static_cast<JDIMENSION>(width) ||
        info.output_height != static_cast<JDIMENSION>(height) || info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rows + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct Compressor
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    ~Compressor()
    {
        if (c)
            libdeflate_free_compressor(c);
    }
};

struct Decompressor
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor()
    {
        if (d)
            libdeflate_free_decompressor(d);
    }
};

// ---- the dialog's progress ----

void DispatchOneMessage()
{
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            // The loop that owns the thread ends the program; it is told again.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace browsercache

using namespace browsercache;

class CBrowserCache::OptimizeDatabaseDlg : public NDialog
{
public:
    OptimizeDatabaseDlg(HWND owner, unsigned range) : NDialog(kDialogId, owner), range(range) {}

    BOOL OnInitDialog() override
    {
        NDialog::OnInitDialog();
        SetItemText(kDialogText, LanguageString(u"Dlg_DBMaintenance", u"OptimizeDBMessage"));
        if (HWND bar = GetDlgItem(hwnd, kDialogProgress))
        {
            SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, range));
            SendMessageW(bar, PBM_SETSTEP, 1, 0);
        }
        return TRUE;
    }

    void Step()
    {
        if (!hwnd)
            return;
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (HWND bar = GetDlgItem(hwnd, kDialogProgress))
            SendMessageW(bar, PBM_STEPIT, 0, 0);
    }

    void Close()
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        hwnd = nullptr;
    }

private:
    unsigned range;
};

// ---- free functions ----

bool ParseCacheCatalog(const BYTE* data, size_t size, std::vector<CacheRecord>& records, NString* found)
{
    records.clear();
    Reader in(data, size);
    WCHAR header[7] = {};
    BYTE bytes[CBrowserCache::kCatalogHeaderBytes] = {};
    const size_t got = std::min<size_t>(size, sizeof bytes);
    in.Bytes(bytes, got);
    for (size_t i = 0; i < got / 2; ++i)
        header[i] = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (got < sizeof bytes || NString(header).CompareNoCase(CBrowserCache::kCatalogHeader) != 0)
    {
        if (found)
            *found = header;
        return false;
    }
    DWORD count = 0;
    if (!in.Dword(count))
        return true;
    // The count is only a claim: room is made for what the bytes can hold.
    records.reserve(std::min<size_t>(count, in.Left() / kShortestRecord));
    for (DWORD i = 0; i < count && in.Left() >= kShortestRecord; ++i)
    {
        CacheRecord record;
        if (!ReadRecord(in, record))
            break;
        records.push_back(std::move(record));
    }
    return true;
}

bool SerializeCacheRecord(const CacheRecord& r, std::vector<BYTE>& out)
{
    Writer w(out);
    if (!w.Text(r.Path, true))
        return false;
    w.Time(r.LastWriteTime);
    w.Qword(r.FileSize);
    w.Qword(r.EntryOffset);
    w.Dword(r.EntryLength);
    w.Dword(r.Width);
    w.Dword(r.Height);
    w.Byte(r.BitsPerPixel);
    if (!w.Text(r.FormatName, false))
        return false;
    w.Byte(r.InfoKind);
    if (!w.Text(r.InfoText, false))
        return false;
    w.Word(r.PlayCount);
    w.Time(r.Date);
    w.Byte(r.Rating);
    if (!w.Text(r.LocationText, false))
        return false;
    w.Qword(r.AverageHash);
    w.Qword(r.DifferenceHash);
    w.Qword(r.HistogramImageHash);
    w.Qword(r.LumaHistogramHash);
    w.Dword(r.FileCrc32);
    w.Byte(r.PhotoContentClass);
    return true;
}

CacheEntryResult DecodeCacheEntry(BYTE* data, size_t size, NImage& image, CacheThumbnailEntry* head)
{
    if (!data || size < CBrowserCache::kEntryHeadBytes)
        return size < CBrowserCache::kEntryTagBytes ? kCacheEntryWrongTag : kCacheEntryBad;
    WCHAR tag[9] = {};
    for (int i = 0; i < 8; ++i)
        tag[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    if (NString(tag).CompareNoCase(CBrowserCache::kEntryTag) != 0)
        return kCacheEntryWrongTag;
    Reader in(data + CBrowserCache::kEntryTagBytes, size - CBrowserCache::kEntryTagBytes);
    DWORD width = 0, height = 0, kind = 0;
    in.Dword(width);
    in.Dword(height);
    in.Dword(kind);
    if (head)
        *head = CacheThumbnailEntry{width, height, kind};
    uint64_t rowSize = 0, rowsSize = 0;
    if (!RowsSize(width, height, rowSize, rowsSize))
        return kCacheEntryBad;
    BYTE* payload = data + CBrowserCache::kEntryHeadBytes;
    const size_t payloadSize = size - CBrowserCache::kEntryHeadBytes;
    try
    {
        switch (kind)
        {
        case kCachePayloadRaw:
            if (payloadSize < rowsSize)
                return kCacheEntryBad;
            Permute(payload, RawPermutedBytes(rowsSize));
            return image.CreateFromBits(static_cast<int>(width), static_cast<int>(height), 24, payload, nullptr)
                       ? kCacheEntryRead
                       : kCacheEntryBad;
        case kCachePayloadJpeg:
        case kCachePayloadZlib:
        {
            DWORD length = 0;
            if (!in.Dword(length) || length > payloadSize - 4 || length == 0)
                return kCacheEntryBad;
            BYTE* stream = payload + 4;
            const uint64_t most = kind == kCachePayloadJpeg ? kMostJpegInflation : kMostInflation;
            // Rows that the stream cannot hold are not made room for.
            if (rowsSize > (static_cast<uint64_t>(length) + 64) * most)
                return kCacheEntryBad;
            Permute(stream, std::min<size_t>(length, CBrowserCache::kPermutedBytes));
            std::vector<BYTE> rows(static_cast<size_t>(rowsSize));
            if (kind == kCachePayloadJpeg)
            {
                if (!DecompressThumbnailJpeg(stream, length, static_cast<int>(width), static_cast<int>(height), rows))
                    return kCacheEntryBad;
            }
            else
            {
                thread_local Decompressor inflater;
                size_t actual = 0;
                if (!inflater.d ||
                    libdeflate_zlib_decompress(inflater.d, stream, length, rows.data(), rows.size(), &actual) !=
                        LIBDEFLATE_SUCCESS ||
                    actual != rows.size())
                    return kCacheEntryBad;
            }
            return image.CreateFromBits(static_cast<int>(width), static_cast<int>(height), 24, rows.data(), nullptr)
                       ? kCacheEntryRead
                       : kCacheEntryBad;
        }
        default:
            return kCacheEntryBad;
        }
    }
    catch (const std::bad_alloc&)
    {
        return kCacheEntryBad;
    }
}

std::vector<BYTE> CompressThumbnailJpeg(const BYTE* rows, int width, int height)
{
    std::vector<BYTE> result;
    uint64_t rowSize = 0, size = 0;
    if (!rows || !RowsSize(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0)),
                           rowSize, size))
        return result;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool made = CompressJpegRows(rows, width, height, &out, &outSize);
    if (made && out && outSize)
        result.assign(out, out + outSize);
    std::free(out);
    return result;
}

bool DecompressThumbnailJpeg(const BYTE* data, size_t size, int width, int height, std::vector<BYTE>& rows)
{
    uint64_t rowSize = 0, total = 0;
    if (!data || size == 0 || size > std::numeric_limits<unsigned long>::max() ||
        !RowsSize(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0)), rowSize,
                  total))
    {
        rows.clear();
        return false;
    }
    rows.assign(static_cast<size_t>(total), 0);
    if (!DecompressJpegRows(data, size, width, height, rows.data(), static_cast<size_t>(rowSize)))
    {
        rows.clear();
        return false;
    }
    return true;
}

bool DeleteCacheFiles()
{
    const NString folder = CBrowserCache::CacheFolder();
    DeleteFileW(Joined(folder, u"TVQ.DBT"));
    DeleteFileW(Joined(folder, u"TVQ.DBC"));
    return true;
}

// ---- CBrowserCache ----

CBrowserCache::CBrowserCache() = default;

CBrowserCache::~CBrowserCache() = default;

NString CBrowserCache::CacheFolder()
{
    return CacheFolderUnder(AppSettings.BrowserCacheBaseFolder);
}

NString CBrowserCache::Folder() const
{
    return baseFolder.IsEmpty() ? CacheFolder() : CacheFolderUnder(baseFolder);
}

NString CBrowserCache::StorePath() const
{
    return Joined(Folder(), u"TVQ.DBT");
}

bool CBrowserCache::Open()
{
    return OpenFiles(0);
}

bool CBrowserCache::OpenFiles(int depth)
{
    Records.clear();
    PathIndex.clear();
    if (open)
    {
        thumbnailFile.Close();
        open = false;
    }
    NString base = baseFolder.IsEmpty() ? NString(AppSettings.BrowserCacheBaseFolder) : baseFolder;
    const NString maker = Joined(base, u"Orvanta");
    const NString program = Joined(maker, u"Orvanta Vistrel Quelt 27");
    const NString folder = Joined(program, u"Cache");
    // The base too may be missing ($XDG_CONFIG_HOME on a new account): each missing folder of the
    // path is made in turn.
    for (int at = 1; at < folder.GetLength(); ++at)
        if (folder.GetAt(at) == u'/')
            CreateDirectoryW(folder.Left(at), nullptr);
    CreateDirectoryW(folder, nullptr);
    const NString store = Joined(folder, u"TVQ.DBT");
    const NString catalog = Joined(folder, u"TVQ.DBC");
    if (!FileExists(store))
    {
        // A store made anew goes with an empty catalogue, so the two never disagree.
        NFile made;
        if (made.Open(store, NFile::kWrite | NFile::kCreate))
            made.Close();
        std::vector<BYTE> empty;
        Writer w(empty);
        w.Units(kCatalogHeader);
        w.Dword(0);
        NFile::SaveFileSafely(catalog, empty.data(), empty.size());
    }
    if (!thumbnailFile.Open(store, NFile::kReadWrite | NFile::kShareReadWrite))
    {
        ShowInfoMessage(u"Unable to open DBT File: %s", static_cast<const WCHAR*>(store));
        return false;
    }
    catalogPath = catalog;
    open = true;
    LoadCatalogFile(depth);
    return open;
}

bool CBrowserCache::Close()
{
    if (!open)
        return false;
    SaveCatalog();
    thumbnailFile.Close();
    Records.clear();
    PathIndex.clear();
    open = false;
    return true;
}

bool CBrowserCache::LoadCatalog()
{
    return LoadCatalogFile(0);
}

bool CBrowserCache::LoadCatalogFile(int depth)
{
    if (!open)
        return false;
    if (!catalogFile.Open(catalogPath, NFile::kRead | NFile::kShareReadWrite))
    {
        ShowInfoMessage(u"Unable to open DBC File for directory: %s", static_cast<const WCHAR*>(catalogPath));
        return false;
    }
    std::vector<BYTE> bytes;
    bool whole = true;
    try
    {
        const ULONGLONG length = catalogFile.GetLength();
        bytes.resize(static_cast<size_t>(std::min<ULONGLONG>(length, std::numeric_limits<DWORD>::max())));
        bytes.resize(catalogFile.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
    }
    catch (const std::bad_alloc&)
    {
        whole = false;
    }
    catalogFile.Close();
    if (!whole)
        return false;

    std::vector<CacheRecord> read;
    NString found;
    if (!ParseCacheCatalog(bytes.data(), bytes.size(), read, &found))
    {
        thumbnailFile.Close();
        open = false;
        ShowInfoMessage(u"Invalid cache file found! Recreation follows. ID: Found: %s / Required: %s",
                        static_cast<const WCHAR*>(found), kCatalogHeader);
        DeleteFileW(StorePath());
        DeleteFileW(catalogPath);
        // The files made anew hold a good header; a second bad one means they cannot be made.
        return depth == 0 && OpenFiles(depth + 1);
    }
    Records = std::move(read);
    PathIndex.clear();
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    for (size_t i = 0; i < Records.size(); ++i)
    {
        CacheRecord& record = Records[i];
        if (!IsFreePath(record.Path) && !RecordFits(record, storeLength))
            MakeFree(record, 0, FILETIME{});
        PathIndex.emplace(Key(record.Path), static_cast<int>(i));
    }
    return true;
}

bool CBrowserCache::SaveCatalog()
{
    if (!open)
        return false;
    if (!catalogFile.OpenForSafeSave(catalogPath))
    {
        ShowInfoMessage(u"Unable to open DBC File for directory: %s", static_cast<const WCHAR*>(catalogPath));
        return false;
    }
    std::vector<BYTE> head;
    Writer w(head);
    w.Units(kCatalogHeader);
    w.Dword(static_cast<DWORD>(Records.size()));
    bool ok = catalogFile.Write(head.data(), static_cast<DWORD>(head.size()));
    for (size_t i = 0; ok && i < Records.size(); ++i)
        ok = WriteCatalogRecord(catalogFile, Records[i]);
    if (!ok)
    {
        // The old catalogue stays as it was.
        catalogFile.Abort();
        return false;
    }
    return catalogFile.Commit();
}

bool CBrowserCache::WriteCatalogRecord(NFile& file, const CacheRecord& record)
{
    std::vector<BYTE> bytes;
    bytes.reserve(kShortestRecord + 2 * static_cast<size_t>(record.Path.GetLength()));
    return SerializeCacheRecord(record, bytes) && file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CBrowserCache::FindRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int& record)
{
    if (!path)
        return false;
    const auto found = PathIndex.find(Key(path));
    if (found == PathIndex.end())
        return false;
    const int r = found->second;
    if (r < 0 || r >= RecordCount())
    {
        PathIndex.erase(found);
        return false;
    }
    CacheRecord& current = Records[static_cast<size_t>(r)];
    if (current.FileSize == size && current.LastWriteTime.dwLowDateTime == lastWrite.dwLowDateTime &&
        current.LastWriteTime.dwHighDateTime == lastWrite.dwHighDateTime)
    {
        record = r;
        return true;
    }
    PathIndex.erase(found);
    MakeFree(current, 0, FILETIME{});
    return false;
}

bool CBrowserCache::AddRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, const NImage& thumbnail,
                              int width, int height, int bitsPerPixel, int payloadKind, const WCHAR* formatName,
                              int infoKind, const WCHAR* infoText, const WCHAR* locationText, const FILETIME& date,
                              int rating, ULONGLONG averageHash, ULONGLONG differenceHash,
                              ULONGLONG histogramImageHash, ULONGLONG lumaHistogramHash, DWORD fileCrc32,
                              int photoContentClass, int oldRecord)
{
    if (!path || !*path || !open || !thumbnail.valid || thumbnail.width < 1 || thumbnail.height < 1)
        return false;
    uint64_t rowSize = 0, rowsSize = 0;
    if (!RowsSize(static_cast<uint64_t>(thumbnail.width), static_cast<uint64_t>(thumbnail.height), rowSize, rowsSize))
        return false;
    try
    {
        CacheRecord record;
        record.Path = path;
        record.LastWriteTime = lastWrite;
        record.FileSize = size;
        record.Width = static_cast<DWORD>(width);
        record.Height = static_cast<DWORD>(height);
        record.BitsPerPixel = static_cast<BYTE>(bitsPerPixel);
        record.FormatName = formatName ? formatName : u"";
        record.InfoKind = static_cast<BYTE>(infoKind);
        record.InfoText = infoText ? infoText : u"";
        record.Date = date;
        record.LocationText = locationText ? locationText : u"";
        record.AverageHash = averageHash;
        record.DifferenceHash = differenceHash;
        record.HistogramImageHash = histogramImageHash;
        record.LumaHistogramHash = lumaHistogramHash;
        record.FileCrc32 = fileCrc32;
        record.PhotoContentClass = static_cast<BYTE>(photoContentClass);
        if (oldRecord >= 0 && oldRecord < RecordCount())
        {
            record.PlayCount = Records[static_cast<size_t>(oldRecord)].PlayCount;
            record.Rating = Records[static_cast<size_t>(oldRecord)].Rating;
        }
        else
        {
            record.Rating = static_cast<BYTE>(rating);
        }
        // A record the catalogue could not hold is not made.
        std::vector<BYTE> probe;
        if (!SerializeCacheRecord(record, probe))
            return false;

        // The whole entry is made before anything is appended, so a payload that cannot be made
        // leaves the store as it was.
        const BYTE* rows = thumbnail.pixels;
        std::unique_ptr<BYTE[]> converted;
        if (thumbnail.bitCount != 24 || thumbnail.stride != rowSize)
        {
            converted.reset(thumbnail.CopyPixelsAs(24));
            rows = converted.get();
        }
        if (!rows)
            return false;
        std::vector<BYTE> entry;
        Writer w(entry);
        w.Units(kEntryTag);
        w.Dword(static_cast<DWORD>(thumbnail.width));
        w.Dword(static_cast<DWORD>(thumbnail.height));
        w.Dword(static_cast<DWORD>(payloadKind));
        std::vector<BYTE> payload;
        switch (payloadKind)
        {
        case kCachePayloadRaw:
            entry.insert(entry.end(), rows, rows + rowsSize);
            Permute(entry.data() + kEntryHeadBytes, RawPermutedBytes(rowsSize));
            break;
        case kCachePayloadJpeg:
        case kCachePayloadZlib:
        {
            const bool made = payloadKind == kCachePayloadJpeg
                                  ? CompressJpegPayload(rows, thumbnail.width, thumbnail.height, payload)
                                  : CompressZlibPayload(rows, static_cast<size_t>(rowsSize), payload);
            if (!made || payload.empty() || payload.size() > std::numeric_limits<DWORD>::max() - kEntryHeadBytes - 4)
                return false;
            Permute(payload.data(), std::min<size_t>(payload.size(), kPermutedBytes));
            w.Dword(static_cast<DWORD>(payload.size()));
            entry.insert(entry.end(), payload.begin(), payload.end());
            break;
        }
        default:
            return false;
        }
        if (entry.size() > std::numeric_limits<DWORD>::max())
            return false;

        thumbnailFile.Flush();
        thumbnailFile.SeekToEnd();
        const ULONGLONG offset = thumbnailFile.GetPosition();
        if (!thumbnailFile.Write(entry.data(), static_cast<DWORD>(entry.size())))
        {
            // A part written is cut off again: the next entry starts where this one would have.
            thumbnailFile.SetLength(offset);
            return false;
        }
        record.EntryOffset = offset;
        record.EntryLength = static_cast<DWORD>(thumbnailFile.GetPosition() - offset);

        // The path's current record gives way: one record a path, always the indexed one.
        const std::u16string key = Key(path);
        if (const auto found = PathIndex.find(key); found != PathIndex.end())
        {
            const int previous = found->second;
            PathIndex.erase(found);
            if (previous >= 0 && previous < RecordCount())
                MakeFree(Records[static_cast<size_t>(previous)], 0, FILETIME{});
        }
        Records.push_back(std::move(record));
        PathIndex.emplace(key, RecordCount() - 1);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool CBrowserCache::CompressJpegPayload(const BYTE* rows, int width, int height, std::vector<BYTE>& out)
{
    out = CompressThumbnailJpeg(rows, width, height);
    return !out.empty();
}

bool CBrowserCache::CompressZlibPayload(const BYTE* rows, size_t size, std::vector<BYTE>& out)
{
    thread_local Compressor deflater;
    out.clear();
    if (!deflater.c)
        return false;
    out.resize(libdeflate_zlib_compress_bound(deflater.c, size));
    const size_t made = libdeflate_zlib_compress(deflater.c, rows, size, out.data(), out.size());
    out.resize(made);
    return made != 0;
}

bool CBrowserCache::ReadThumbnail(NImage& image, int record)
{
    CacheThumbnailEntry head;
    return ReadThumbnail(image, record, head);
}

bool CBrowserCache::ReadThumbnail(NImage& image, int record, CacheThumbnailEntry& head)
{
    head = CacheThumbnailEntry{};
    if (!open || record < 0 || record >= RecordCount())
        return false;
    const CacheRecord& r = Records[static_cast<size_t>(record)];
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    // An entry that does not lie whole inside the store is read as a failed seek.
    if (r.EntryLength < kEntryTagBytes || r.EntryOffset > storeLength || r.EntryLength > storeLength - r.EntryOffset ||
        r.EntryLength > kLongestEntryRead ||
        (thumbnailFile.Seek(static_cast<LONGLONG>(r.EntryOffset), 0) != r.EntryOffset))
    {
        WriteAppLog(u"seek to content failed!");
        return false;
    }
    try
    {
        if (entryBuffer.size() < r.EntryLength)
            entryBuffer.resize(r.EntryLength);
    }
    catch (const std::bad_alloc&)
    {
        WriteAppLog(u"dstbuffer == NULL File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    }
    if (thumbnailFile.Read(entryBuffer.data(), r.EntryLength) != r.EntryLength)
    {
        WriteAppLog(u"seek to content failed!");
        return false;
    }
    switch (DecodeCacheEntry(entryBuffer.data(), r.EntryLength, image, &head))
    {
    case kCacheEntryRead:
        return true;
    case kCacheEntryWrongTag:
        WriteAppLog(u"Wrong imageid!?! File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    default:
        WriteAppLog(u"dstbuffer == NULL File: %s", static_cast<const WCHAR*>(r.Path));
        return false;
    }
}

bool CBrowserCache::InvalidateRecord(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size, int record)
{
    if (record < 0 || record >= RecordCount())
        return false;
    CacheRecord& r = Records[static_cast<size_t>(record)];
    // Only an index entry that names this record goes: another record of the path stays found.
    for (const WCHAR* key : {path, static_cast<const WCHAR*>(r.Path)})
    {
        if (!key)
            continue;
        const auto found = PathIndex.find(Key(key));
        if (found != PathIndex.end() && found->second == record)
            PathIndex.erase(found);
    }
    MakeFree(r, size, lastWrite);
    return true;
}

bool CBrowserCache::InvalidatePath(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size)
{
    int record = -1;
    if (!FindRecord(path, lastWrite, size, record))
        return false;
    return InvalidateRecord(path, FILETIME{}, 0, record);
}

bool CBrowserCache::NeedsOptimize() const
{
    if (Records.size() <= 4999)
        return false;
    int free = 0;
    for (const CacheRecord& record : Records)
        if (IsFreePath(record.Path) && ++free > 1000)
            return true;
    return false;
}

bool CBrowserCache::Optimize(HWND owner)
{
    int removed = 0;
    return Optimize(removed, owner);
}

bool CBrowserCache::Optimize(int& removed, HWND owner)
{
    removed = 0;
    if (!open)
        return false;
    // The workers read and write records and the store: none runs while the records are looked
    // at and replaced.
    if (workers)
        workers->StopWorkers();
    struct Restart
    {
        CacheWorkerControl* workers;
        ~Restart()
        {
            if (workers)
                workers->RestartWorkers();
        }
    } restart{workers};
    if (Records.empty() ||
        std::none_of(Records.begin(), Records.end(), [](const CacheRecord& r) { return IsFreePath(r.Path); }))
        return false;

    const size_t count = Records.size();
    OptimizeDatabaseDlg dialog(owner, static_cast<unsigned>(std::min<size_t>(count / 2, 0xFFFF)));
    dialog.DoModeless(kDialogId, owner);
    if (owner)
        EnableWindow(owner, FALSE);
    const auto finish = [&]
    {
        dialog.Close();
        if (owner)
            EnableWindow(owner, TRUE);
    };

    // The rewritten store is made beside the old one and takes its place in one step, so a
    // failure at any point leaves the cache as it was.
    const NString folder = Folder();
    WCHAR temporary[MAX_PATH] = {};
    NFile rewritten;
    if (!GetTempFileNameW(folder, u"gor", 0, temporary) || !rewritten.Open(temporary, NFile::kWrite | NFile::kCreate))
    {
        ShowInfoMessage(u"Failed create tmp file! %s", temporary);
        if (temporary[0])
            DeleteFileW(temporary);
        finish();
        return false;
    }

    std::vector<CacheRecord> kept;
    bool written = true;
    const ULONGLONG storeLength = thumbnailFile.GetLength();
    std::vector<BYTE> buffer;
    for (size_t j = 0; j < count && written; ++j)
    {
        const CacheRecord& r = Records[j];
        if (r.Path.GetLength() > 2 && r.EntryLength >= 1 && r.EntryLength <= kLargestEntry && !IsFreePath(r.Path) &&
            r.EntryOffset <= storeLength && r.EntryLength <= storeLength - r.EntryOffset)
        {
            try
            {
                buffer.resize(r.EntryLength);
                thumbnailFile.Flush();
                if (thumbnailFile.Seek(static_cast<LONGLONG>(r.EntryOffset), 0) == r.EntryOffset &&
                    thumbnailFile.Read(buffer.data(), r.EntryLength) == r.EntryLength)
                {
                    const ULONGLONG offset = rewritten.GetPosition();
                    written = rewritten.Write(buffer.data(), r.EntryLength);
                    kept.push_back(r);
                    kept.back().EntryOffset = offset;
                }
            }
            catch (const std::bad_alloc&)
            {
                WriteNLogMessage(u"Failed buffer: %d - %s", static_cast<int>(j), static_cast<const WCHAR*>(r.Path));
            }
        }
        if (j % 2 == 0)
            dialog.Step();
        DispatchOneMessage();
    }
    written = written && rewritten.Flush();
    written = rewritten.Close() && written;
    finish();
    // The store's own handle does not share deletion, so it is closed while the new store takes
    // its place, and the old one is opened again when that fails.
    const NString store = StorePath();
    thumbnailFile.Close();
    if (!written || !ReplaceStore(temporary, store))
    {
        DeleteFileW(temporary);
        if (!thumbnailFile.Open(store, NFile::kReadWrite | NFile::kShareReadWrite))
        {
            ShowInfoMessage(u"Unable to open DBT File: %s", static_cast<const WCHAR*>(store));
            Records.clear();
            PathIndex.clear();
            open = false;
        }
        return false;
    }

    removed = static_cast<int>(count - kept.size());
    Records = std::move(kept);
    SaveCatalog();
    Records.clear();
    PathIndex.clear();
    open = false;
    Open();
    return true;
}

bool CBrowserCache::ReplaceStore(const WCHAR* rewritten, const WCHAR* store)
{
    return MoveFileExW(rewritten, store, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool CBrowserCache::LookupMemoryThumbnail(NImage&, int)
{
    return false;
}

bool CBrowserCache::StoreMemoryThumbnail(const NImage&, int)
{
    return false;
}

FILETIME CBrowserCache::GetRecordDate(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].Date : FILETIME{};
}

BYTE CBrowserCache::GetRecordRating(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].Rating : 0;
}

void CBrowserCache::SetRecordRating(int record, BYTE rating)
{
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].Rating = rating;
}

WORD CBrowserCache::GetRecordPlayCount(int record) const
{
    return record >= 0 && record < RecordCount() ? Records[static_cast<size_t>(record)].PlayCount : 0;
}

void CBrowserCache::SetRecordPlayCount(int record, WORD count)
{
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].PlayCount = count;
}

NString CBrowserCache::GetRecordLocation(int record) const
{
    if (record >= 0 && record < RecordCount() && !Records[static_cast<size_t>(record)].LocationText.IsEmpty())
        return Records[static_cast<size_t>(record)].LocationText;
    return NString(u"");
}

void CBrowserCache::SetRecordLocation(int record, const WCHAR* text)
{
    if (record >= 0 && record < RecordCount())
        Records[static_cast<size_t>(record)].LocationText = text ? text : u"";
}
