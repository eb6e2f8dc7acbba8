/*
 * Turns the facts about the current image into rows of label and value. The row builders end in
 * AddFileInfoText, which writes to the one target held in file-wide state: a list control or a
 * vector of rows. A target has to be set first, or the rows are dropped. ListFileInfoRows goes
 * through file facts, picture facts, EXIF, IPTC, comment and XMP, then sound or video details,
 * which arrive through the registered sink. FillFileInfoRows wraps this for the dialog, and
 * ReadFileInfoRows with FileInfoRowsText leads back from the list to plain text.
 */
#include "fileinfo/FileInfoRows.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "base/TextConversions.h"
#include "fileinfo/MediaDates.h"
#include "fileinfo/XmpListing.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/ExifTagLabels.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NXmpFile.h"
#include "media/FileInfoRowSink.h"
#include "media/MediaInformation.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/WFormat.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-tag.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exempi/xmp.h>

namespace
{
// The longest text of a cell without its closing zero; the EXIF text buffer below is one larger
// for that reason.
constexpr int kCellCharacters = 2047;

// The current target. The setters leave at most one of the two pointers set, and the counter gives
// the index at which the next list item is inserted.
HWND g_list = nullptr;
std::vector<FileInfoRow>* g_rows = nullptr;
int g_counter = 0;

// The sound and video information texts write through this into the same target.
struct ListSink final : FileInfoRowSink
{
    void AddRow(const WCHAR* label, const WCHAR* value) override { AddFileInfoText(label, value); }
};
ListSink g_sink;

// Null while there is no application; the label look-ups then give empty texts.
const NLanguage* RowLanguage()
{
    NAppServices* app = NGetApp();
    return app ? &app->GetLanguage() : nullptr;
}

// A null text counts as empty, so callers may pass one for either cell.
NString Cut(const WCHAR* text)
{
    NString result(text ? text : u"");
    if (result.GetLength() > kCellCharacters)
        result = result.Left(kCellCharacters);
    return result;
}

// The limit counts bytes, not characters. One UTF-16 unit per byte is room enough for the result,
// and a length of 0 skips the conversion because MultiByteToWideChar treats it as an error.
NString RowAnsiText(const char* bytes, size_t length, size_t limit)
{
    length = std::min(length, limit);
    std::u16string wide(length, u'\0');
    const int converted = length == 0 ? 0
                                      : MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), wide.data(),
                                                            static_cast<int>(length));
    NString text;
    text.AssignCopy(converted, wide.data());
    return text;
}

// An empty text counts as blank too.
bool IsBlank(const NString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
    {
        const WCHAR c = text.GetAt(i);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// Row label i of the dialog's list; an empty one where the language list is shorter.
NString RowLabel(int index)
{
    std::vector<NString> labels;
    // A language without the list gives empty labels (the list's own look-up would report it for
    // every row).
    const NLanguage* language = RowLanguage();
    if (language && !language->GetText(u"Dlg_FileInfo", u"RowLabels", true).IsEmpty())
        language->GetTextList(u"Dlg_FileInfo", u"RowLabels", labels);
    return index < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(index)] : NString();
}

NString LanguageText(const WCHAR* section, const WCHAR* key)
{
    const NLanguage* language = RowLanguage();
    return language ? language->GetText(section, key, true) : NString();
}

void EmptyRow()
{
    AddFileInfoText(u"", u"");
}

// A tag number together with the directory it is looked up in, since a tag is found only in its
// own directory.
struct ExifTagName
{
    int tag;
    int ifd;
};

// The order in these tables is the order of the rows. The camera tags need no directory of their
// own because AddExifGroupRows looks all of them up in the Exif directory.
constexpr ExifTagName kCommonTags[] = {
    {306, kIfd0},      {36867, kIfdExif}, {36868, kIfdExif}, {34858, kIfdExif}, {270, kIfd0},
    {37510, kIfdExif}, {315, kIfd0},      {33432, kIfd0},    {271, kIfd0},      {272, kIfd0},
    {305, kIfd0},      {40964, kIfdExif}, {269, kIfd0},      {42016, kIfdExif}, {37500, kIfdExif},
    {40091, kIfd0},    {40092, kIfd0},    {40093, kIfd0},    {40094, kIfd0},    {40095, kIfd0}};
constexpr int kCameraTags[] = {34850, 33434, 37380, 41493, 41986, 33437, 34852, 34855, 37377, 37378,
                               37381, 37379, 37383, 37384, 37385, 41483, 37386, 41484, 41486, 41487,
                               41488, 41495, 41729, 41985, 41987, 41988, 41990, 41991, 41992, 41993,
                               42240, 41994, 33423, 41995, 37396, 37382, 41492, 41996};
constexpr ExifTagName kImageTags[] = {{40962, kIfdExif}, {40963, kIfdExif}, {256, kIfd0}, {257, kIfd0},
                                      {258, kIfd0},      {277, kIfd0},      {259, kIfd0}, {262, kIfd0},
                                      {266, kIfd0},      {274, kIfd0},      {282, kIfd0}, {283, kIfd0},
                                      {296, kIfd0}};

// Does nothing for a null list, which is what callers pass on while rows go to a vector.
void SizeColumns(HWND list)
{
    if (!list)
        return;
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
}
} // namespace

// The counter starts at 0, so the list is expected to be empty or to be cleared before the first
// row, as FillFileInfoRows does. A null list also takes the sink away from the sound and video
// texts.
void SetFileInfoList(HWND list)
{
    g_list = list;
    g_rows = nullptr;
    g_counter = 0;
    SetFileInfoRowSink(list ? &g_sink : nullptr);
}

// New rows are appended to those already there. Only the pointer is kept, so the vector has to
// live until another target is set.
void SetFileInfoRowList(std::vector<FileInfoRow>* rows)
{
    g_list = nullptr;
    g_rows = rows;
    g_counter = rows ? static_cast<int>(rows->size()) : 0;
    SetFileInfoRowSink(rows ? &g_sink : nullptr);
}

HWND GetFileInfoList()
{
    return g_list;
}

// Redirects the rows to a vector for the life of this object. The member initialisers save the
// former target before the body replaces it, so scopes can be nested and each puts back what it
// found. The sink's registration is not touched.
FileInfoRowScope::FileInfoRowScope(std::vector<FileInfoRow>& target) : list(g_list), rows(g_rows), counter(g_counter)
{
    g_list = nullptr;
    g_rows = &target;
    g_counter = static_cast<int>(target.size());
}

FileInfoRowScope::~FileInfoRowScope()
{
    g_list = list;
    g_rows = rows;
    g_counter = counter;
}

// Each row passes through here. Both cells are cut to kCellCharacters; a vector takes precedence
// over a list, and with neither the row is dropped.
void AddFileInfoText(const WCHAR* label, const WCHAR* value)
{
    NString labelText = Cut(label), valueText = Cut(value);
    if (g_rows)
    {
        g_rows->push_back({labelText, valueText});
        ++g_counter;
        return;
    }
    if (!g_list)
        return;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = g_counter;
    // pszText is a pointer to writable text, hence the copy, which has to outlive the message.
    std::u16string labelCopy(static_cast<const WCHAR*>(labelText));
    item.pszText = labelCopy.data();
    const int at = static_cast<int>(SendMessageW(g_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The counter moves only for a row that was really inserted, so a failure leaves no gap in the
    // indexes.
    if (at < 0)
        return;
    std::u16string valueCopy(static_cast<const WCHAR*>(valueText));
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = valueCopy.data();
    // Inserting an item fills just its first column; the value follows as a sub-item at the index
    // the list returned.
    SendMessageW(g_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    ++g_counter;
}

// The formatted text has no fixed buffer here; it is shortened only when AddFileInfoText cuts the
// cell. A null format gives an empty value.
void AddFileInfoRow(const WCHAR* label, const WCHAR* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::u16string value = U16VFormat(format ? format : u"", arguments);
    va_end(arguments);
    AddFileInfoText(label, value.c_str());
}

// Adds one row if the tag is there, has a label and has a value that is not blank; otherwise
// returns false and adds nothing. The group lists can therefore try each tag of their tables
// without asking first.
bool AddExifTagRow(const NExifBlock& exif, int tag, int ifd)
{
    if (!exif.data || ifd < 0 || ifd >= EXIF_IFD_COUNT || !exif.data->ifd[ifd])
        return false;
    ExifEntry* entry = exif_content_get_entry(exif.data->ifd[ifd], static_cast<ExifTag>(tag));
    if (!entry)
        return false;
    NString label;
    if (!GetExifTagLabel(label, tag, RowLanguage()))
        return false;
    label.Append(u":");

    NString value;
    if (tag >= 40091 && tag <= 40095)
    {
        // Windows keeps these as UTF-16; some writers put UTF-8 there instead.
        const size_t size = entry->data ? std::min<size_t>(entry->size, 2046) : 0;
        const char* bytes = reinterpret_cast<const char*>(entry->data);
        const size_t narrow = bytes ? strnlen(bytes, size) : 0;
        if (narrow > 0 && IsValidUtf8(bytes, narrow))
            Utf8ToNString(std::string(bytes, narrow), value);
        else
        {
            std::u16string wide;
            // An odd byte at the end is ignored, and a zero unit ends the text.
            for (size_t i = 0; i + 1 < size; i += 2)
            {
                // The low byte comes first, whatever the machine's own order: 0x3D 0x04 gives
                // 0x043D.
                const char16_t unit = static_cast<char16_t>(entry->data[i] | (entry->data[i + 1] << 8));
                if (unit == 0)
                    break;
                wide.push_back(unit);
            }
            value = NString(wide.c_str());
        }
    }
    else
    {
        char text[kCellCharacters + 1] = {};
        exif_entry_get_value(entry, text, sizeof text);
        text[kCellCharacters] = 0;
        const size_t length = std::strlen(text);
        if (length == 0)
            return false;
        // EXIF text carries no mark of its encoding, so valid UTF-8 is taken as such and anything
        // else is read in the system code page, up to 1023 bytes.
        if (IsValidUtf8(text, length))
            Utf8ToNString(text, value);
        else
            value = RowAnsiText(text, length, 1023);
    }
    // Values made up of padding alone would only add an empty-looking row.
    if (IsBlank(value))
        return false;
    AddFileInfoText(label, value);
    return true;
}

// Lists the four groups, each under its title even when none of its tags is present. The flag
// decides where the empty rows go: if set, one stands before each title but the first, three in
// all with none at the end; if not, one follows each group, four in all.
void AddExifGroupRows(const NExifBlock& exif, bool spacerBefore, const NString& gpsAddress)
{
    auto title = [spacerBefore](const WCHAR* key, bool first)
    {
        if (spacerBefore && !first)
            EmptyRow();
        AddFileInfoText(LanguageText(u"EXIF", key), u"");
    };
    auto end = [spacerBefore]
    {
        if (!spacerBefore)
            EmptyRow();
    };
    title(u"TitleCommon", true);
    for (const ExifTagName& t : kCommonTags)
        AddExifTagRow(exif, t.tag, t.ifd);
    end();
    title(u"TitleCamera", false);
    for (int tag : kCameraTags)
        AddExifTagRow(exif, tag, kIfdExif);
    end();
    title(u"TitleGPS", false);
    // An address of two characters or fewer counts as none; ListExifIptcRows passes an empty one.
    if (gpsAddress.GetLength() > 2)
    {
        NString label = LanguageText(u"EXIF", u"GPSAddress");
        label.Append(u":");
        AddFileInfoText(label, gpsAddress);
    }
    for (int tag = 0; tag <= 30; ++tag)
        AddExifTagRow(exif, tag, kIfdGps);
    end();
    title(u"TitleImage", false);
    for (const ExifTagName& t : kImageTags)
        AddExifTagRow(exif, t.tag, t.ifd);
    end();
}

// Adds the EXIF groups, the IPTC datasets and the comment, each only if present. The result says
// that there was a file to look at, not that rows were added.
bool ListExifIptcRows(const NImageFile* file)
{
    if (!file)
        return false;
    const NImageMetadata& meta = file->metadata;
    if (meta.exif.present && meta.exif.data)
    {
        AddFileInfoText(u"---------------- EXIF ----------------", u"");
        EmptyRow();
        AddExifGroupRows(meta.exif, false, NString());
    }
    if (meta.iptc.present && meta.iptc.data)
    {
        AddFileInfoText(u"---------------- IPTC ----------------", u"");
        // In the order of the records; within a record as stored, so that each of several
        // keywords shows its own text.
        std::vector<unsigned int> order(meta.iptc.data->count);
        for (unsigned int i = 0; i < order.size(); ++i)
            order[i] = i;
        IptcDataSet** sets = meta.iptc.data->datasets;
        // Positions are sorted rather than the library's own array, which stays untouched. Records
        // 2, 1, 2 give the order 1, 0, 2: the stable sort keeps the two datasets of record 2 as
        // stored.
        std::stable_sort(order.begin(), order.end(),
                         [sets](unsigned int a, unsigned int b) { return sets[a]->record < sets[b]->record; });
        for (unsigned int index : order)
        {
            const IptcDataSet* set = sets[index];
            const char* title = iptc_tag_get_title(static_cast<IptcRecord>(set->record), static_cast<IptcTag>(set->tag));
            // A dataset the library has no title for is still listed, with an empty label.
            const NString label = title ? RowAnsiText(title, std::strlen(title), 259) : NString();
            WCHAR value[1024];
            // The index is the stored position, not the place in the sorted order, so each
            // repeated dataset yields its own text.
            if (meta.iptc.GetTextAt(index, value, 1024))
                AddFileInfoText(label, value);
        }
        EmptyRow();
    }
    // A comment of one character counts as none.
    if (meta.comment.GetLength() > 1)
    {
        AddFileInfoText(u"Comment:", meta.comment);
        EmptyRow();
    }
    // Without a list as target this has no effect.
    SizeColumns(g_list);
    return true;
}

// Adds a single property, and returns false without a row when its text cannot be had.
bool AddXmpPropertyRow(XmpPtr meta, const char* space, const char* name)
{
    NString value;
    if (!GetXmpPropertyText(meta, space, name, value))
        return false;
    AddFileInfoText(XmpPropertyLabel(RowLanguage(), name), value);
    return true;
}

// A packet of size 10 or less counts as missing. True means that the packet was examined, even if
// it yielded no rows.
bool ListXmpRows(const NImageFile* file)
{
    if (!file || file->metadata.xmp.size() <= 10 || !XmpToolkitReady())
        return false;
    const std::vector<XmpListingRow> rows = ListXmpProperties(file->metadata.xmp, RowLanguage());
    // A packet that is no XMP lists nothing.
    if (!rows.empty())
    {
        AddFileInfoText(u"---------------- XMP ----------------", u"");
        EmptyRow();
        for (const XmpListingRow& row : rows)
            AddFileInfoText(row.label, row.value);
        EmptyRow();
    }
    SizeColumns(g_list);
    return true;
}

// The type, picture data and metadata come from CurrentImage, while size, dates and media details
// are read through the path, so both must stand for the same file. Without a current image no row
// is added.
void ListFileInfoRows(const WCHAR* path)
{
    const NImageFile* file = CurrentImage;
    if (!file)
        return;
    const NImageFileType type = file->GetFileType();
    // The rows about the file itself appear only while a file list is loaded.
    if (FileList && FileCount > 0)
    {
        AddFileInfoText(RowLabel(0), path);
        if (type != kFileTypeSND && type != kFileTypeVID)
        {
            WCHAR name[128] = {};
            GetFileTypeDisplayName(name, 128, type);
            AddFileInfoText(RowLabel(1), name);
        }
        // If the file cannot be opened, just the size and date rows are missing; the rest is
        // listed all the same.
        HANDLE handle = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        if (handle != INVALID_HANDLE_VALUE)
        {
            LARGE_INTEGER size{};
            FILETIME creation{}, access{}, write{};
            const bool sized = GetFileSizeEx(handle, &size) != FALSE;
            const bool timed = GetFileTime(handle, &creation, &access, &write) != FALSE;
            // Size and times are already copied, so the handle is released before ReadMediaDate
            // works on the same path.
            CloseHandle(handle);
            WCHAR text[256];
            if (sized && FormatFileSize(text, 256, static_cast<double>(size.QuadPart)))
                AddFileInfoText(RowLabel(2), text);
            // Of the three times only the last write is shown.
            if (timed && FormatFileTimeLong(&write, text, 256, false, true))
                AddFileInfoText(RowLabel(3), text);
            FILETIME taken{};
            if ((type == kFileTypeJPG || type == kFileTypePNG) && ReadMediaDate(path, taken, nullptr) &&
                FormatFileTimeLong(&taken, text, 256, false, false))
            {
                const NString dateLabel = RowLabel(3);
                // The date label is used again with a prefix: a label "Date:" becomes "EXIF
                // Date:".
                const std::u16string label = U16Format(u"EXIF %s", static_cast<const WCHAR*>(dateLabel));
                AddFileInfoText(label.c_str(), text);
            }
        }
        EmptyRow();
    }

    const NImage& image = file->image;
    // The metadata is listed inside this block as well, so a file without picture dimensions shows
    // no EXIF, IPTC or XMP rows.
    if (image.width > 0 && image.height > 0 && image.bitCount > 0 && type != 0 && type != kFileTypeSND)
    {
        AddFileInfoRow(RowLabel(4), u"%d Pixels", image.width);
        AddFileInfoRow(RowLabel(5), u"%d Pixels", image.height);
        // At 4000 by 3000 this reads "24 Bit (12.0 megapixels)". The cast comes before the
        // product, so the multiplication is done in double and cannot overflow an int.
        if (image.bitCount == 24)
            AddFileInfoRow(RowLabel(6), u"%d Bit (%0.1f megapixels)", 24,
                           static_cast<double>(image.width) * image.height / 1000000.0);
        else
            AddFileInfoRow(RowLabel(6), u"%d Bit", static_cast<int>(image.bitCount));
        WCHAR memory[256];
        // This is the size of the pixels in memory, not of the file: a stride of 12000 bytes and
        // 3000 lines make 36,000,000 bytes.
        const uint32_t bytes = image.stride * static_cast<uint32_t>(image.height);
        if (FormatFileSize(memory, 256, static_cast<double>(bytes)))
            AddFileInfoText(RowLabel(7), memory);
        AddFileInfoText(RowLabel(8), AspectRatioText(image.width, image.height).c_str());
        if (type != kFileTypeVID)
            AddFileInfoRow(u"DPI:", u"%dx%d", static_cast<int>(image.dpiX), static_cast<int>(image.dpiY));
        EmptyRow();
        ListExifIptcRows(file);
        ListXmpRows(file);
    }
    // On success the details have been added through the sink, so only a failure needs a row here.
    if (type == kFileTypeSND && !GetAudioInfoText(path, kAudioInfoRows, nullptr, 0))
    {
        AddFileInfoText(u"Audio:", u"Unknown/Unavailable");
        EmptyRow();
    }
    if (type == kFileTypeVID && !GetVideoInfoText(path, true, nullptr, 0))
    {
        AddFileInfoText(u"Video:", u"Unknown/Unavailable");
        EmptyRow();
    }
}

std::u16string AspectRatioText(int width, int height)
{
    if (height == 0)
        return std::u16string();
    // The division is kept in float on purpose of the tests below: 1920 by 1200 rounds to about
    // 1.60000002, which is above 1.6. In double it would equal 1.6 and fail the 16:10 test. 1.25
    // is exact in float, so 5:4 can be compared directly.
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const double r = ratio;
    std::u16string text = U16Format(u"%2.8f", r);
    if (r > 1.3333 && r < 1.4)
        text += u" (4:3)";
    else if (r > 1.7777 && r < 1.8)
        text += u" (16:9)";
    else if (r > 1.6 && r < 1.6001)
        text += u" (16:10)";
    else if (ratio == 1.25f)
        text += u" (5:4)";
    return text;
}

// Refills the dialog's list from scratch. Setting the target resets the row counter, which has to
// go with the emptying of the list, or new rows would be inserted at old indexes.
void FillFileInfoRows(HWND dialog, const WCHAR* path)
{
    HWND list = dialog ? GetDlgItem(dialog, 1089) : nullptr;
    if (!list)
        return;
    SetFileInfoList(list);
    // Drawing is off while the rows change, to avoid flicker and repeated painting; it has to be
    // turned on again before the list is invalidated.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    ListFileInfoRows(path);
    SizeColumns(list);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::u16string FileInfoRowsText(const std::vector<FileInfoRow>& rows)
{
    std::u16string text;
    for (const FileInfoRow& row : rows)
    {
        // The same limit as in ReadFileInfoRows, so rows from a vector come out no longer than
        // rows read from the list.
        const NString label = row.label.GetLength() > 259 ? row.label.Left(259) : row.label;
        const NString value = row.value.GetLength() > 259 ? row.value.Left(259) : row.value;
        const int length = label.GetLength();
        // The value starts at column 40 with tab stops every 8 columns.
        const int tabs = 1 + (length <= 7) + (length < 16) + (length < 24) + (length < 32);
        text += static_cast<const WCHAR*>(label);
        text.append(static_cast<size_t>(tabs), u'\t');
        text += static_cast<const WCHAR*>(value);
        text += u"\r\n";
    }
    return text;
}

// Reads both columns of each item back from the control; a null list gives no rows.
std::vector<FileInfoRow> ReadFileInfoRows(HWND list)
{
    std::vector<FileInfoRow> rows;
    if (!list)
        return rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        FileInfoRow row;
        for (int column = 0; column < 2; ++column)
        {
            // Room for 259 characters and the closing zero; longer cells arrive shortened. The
            // buffer is cleared for each cell, so one the list leaves unfilled reads as empty
            // instead of repeating the text before it.
            WCHAR text[260] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 260;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            (column == 0 ? row.label : row.value) = NString(text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
