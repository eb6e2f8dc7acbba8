#pragma once
// The clipboard calls, on top of the display's clipboard: Unicode text as UTF8_STRING, pictures
// (CF_DIB, CF_BITMAP) as image/png and image/bmp, file lists (CF_HDROP) as text/uri-list, other
// formats under their registered names or as private targets of the program.
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvq::display
{
struct ClipboardItem;
}

#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_DIB 8u
#define CF_UNICODETEXT 13u
#define CF_HDROP 15u
#define CF_PRIVATEFIRST 0x0200u
#define CF_PRIVATELAST 0x02FFu

// The header of a CF_HDROP block; the file names follow at pFiles, each ended by a zero and the
// list by one more.
struct DROPFILES
{
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the block (a GlobalAlloc handle, or for CF_BITMAP a bitmap); the same
// handle answers, null with an error when the clipboard is not open or the block is unusable.
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block the clipboard owns, valid until the clipboard changes.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
UINT EnumClipboardFormats(UINT format);
UINT RegisterClipboardFormatW(LPCWSTR name);

namespace tvq::user
{
// For the layer's drag and drop: a CF_HDROP block as its file list and back, and the file list
// as text/uri-list; nullopt for a malformed block.
std::optional<std::vector<std::u16string>> FilesOfDropBlock(const BYTE* block, size_t size);
std::vector<BYTE> DropBlockOfFiles(const std::vector<std::u16string>& files);
std::string UriListOfFiles(const std::vector<std::u16string>& files);
std::vector<std::u16string> FilesOfUriList(const std::string& list);
// For drag and drop with other programs: a block of the program's as the formats other programs
// read (CF_HDROP, CF_UNICODETEXT, CF_DIB and CF_BITMAP, registered and private formats), the
// clipboard formats that a format name of theirs stands for, and the block of a format made
// from their data as the reader gives it by name (null when it has none that fits).
std::vector<tvq::display::ClipboardItem> DisplayItemsOf(UINT format, HANDLE block);
std::vector<UINT> ClipboardFormatsOfName(const std::string& name);
using DisplayDataReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)>;
HANDLE BlockOfDisplayData(UINT format, const DisplayDataReader& reader);
} // namespace tvq::user
