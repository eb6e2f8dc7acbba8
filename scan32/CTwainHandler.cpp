// Saving, joining and announcing the scanned pages.
#include "scan32/CTwainHandler.h"

#include "app/AppMessages.h"
#include "app/ProductNames.h"
#include "app/ScanExchange.h"
#include "base/NLogMessage.h"
#include "formats/NImageFilePDF.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <memory>

namespace
{
// The maker's address in the identity, as the scanner drivers show it.
constexpr char kManufacturer[] = "www.orvanta.com";

// Cuts to at most kIdentityTextLimit bytes; shorter text comes back unchanged.
std::string Fitted(std::string text)
{
    if (text.size() > CTwainHandler::kIdentityTextLimit)
        text.resize(CTwainHandler::kIdentityTextLimit);
    return text;
}

// The extension also picks the file format, because SavePage derives the type from the finished
// name. Both PDF outputs share "pdf": a joined scan is first saved as one PDF per page.
const char* Extension(int outputFormat)
{
    switch (outputFormat)
    {
    case kScanOutputPng:
        return "png";
    case kScanOutputJpeg:
        return "jpg";
    case kScanOutputPdfPerPage:
    case kScanOutputJoinedPdf:
        return "pdf";
    default:
        return "";
    }
}

// Judges by the name alone; the file is not opened. Sound, video, list and unknown types are
// refused, and any other type counts as a picture.
bool IsPictureFile(const std::u16string& path)
{
    switch (FileNameToFileType(path.c_str()))
    {
    case kFileTypeUnknown:
    case kFileTypeSND:
    case kFileTypeVID:
    case kFileTypeQSLLIST:
        return false;
    default:
        return true;
    }
}

bool IsExistingFile(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// There is a single key for the path, so each call replaces the one before. If ScanExchangePath
// fails, nothing is written.
void WriteScannedFile(const std::u16string& path)
{
    WCHAR ini[MAX_PATH];
    if (ScanExchangePath(ini, MAX_PATH))
        WritePrivateProfileStringW(kScanConfigSection, kScannedFileKey, path.c_str(), ini);
}
} // namespace

// Page 7 scanned as PNG on 5 March 2024 at 14:07:09 becomes "TVQ Scan - 2024.03.05 14.07.09 -
// 007.png" in the folder. The counter keeps apart pages that arrive within the same second.
std::u16string ScanFileName(const std::u16string& folder, int outputFormat, const SYSTEMTIME& local, int counter)
{
    char name[96];
    std::snprintf(name, sizeof name, "TVQ Scan - %.2d.%.2d.%.2d %2.2d.%2.2d.%2.2d - %.3d.%s", local.wYear,
                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, counter, Extension(outputFormat));
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    // An empty folder gives an empty path, not a bare name that would land in the current
    // directory.
    if (!path.empty())
        path += Utf8ToUtf16(name);
    return path;
}

CTwainHandler::CTwainHandler() = default;

CTwainHandler::~CTwainHandler() { Close(); }

bool CTwainHandler::Open(HWND window)
{
    openedByHandler = NTwain::Open(window);
    return openedByHandler;
}

void CTwainHandler::Close()
{
    NTwain::Close();
    openedByHandler = false;
}

// Read afresh for every file name and again in OnTransfersDone, so a change between pages affects
// the following pages and whether they are joined.
void CTwainHandler::SetOutput(int format, const std::u16string& folder)
{
    outputFormat = format;
    outputFolder = folder;
}

void CTwainHandler::FillIdentity(TW_IDENTITY& identity)
{
    identity = TW_IDENTITY{};
    identity.Id = 0;
    identity.Version.MajorNum = 1;
    identity.Version.MinorNum = 0;
    identity.Version.Language = 0xFFFF;
    identity.Version.Country = 0xFFFF;
    identity.Version.Info = Fitted("27.0.0");
    identity.ProtocolMajor = 2;
    identity.ProtocolMinor = 1;
    identity.SupportedGroups = 3;
    identity.Manufacturer = Fitted(kManufacturer);
    identity.ProductFamily = Fitted(Utf16ToUtf8(kProductName));
    identity.ProductName = Fitted(Utf16ToUtf8(kProductName));
}

// Each call uses up a number, for the joined file as well as for pages: after pages 1 to 3 the
// joined PDF gets 004.
std::u16string CTwainHandler::MakeScanFileName()
{
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    // If the conversion to local time fails, the name carries UTC, so it still holds a valid date.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = utc;
    return ScanFileName(outputFolder, outputFormat, local, ++pageCounter);
}

// Fills the picture from the page and returns false, after logging, if that cannot be done. Width
// and height must be positive before they are cast to unsigned for the size check, as a negative
// value would turn into a huge one.
bool CTwainHandler::MakePicture(const ScanPage& page, const TW_IMAGEINFO& info, NImage& picture)
{
    // The rows must be what the header says; a disagreeing page is never read.
    const bool consistent = page.bitCount == info.BitsPerPixel && page.width > 0 && page.height > 0 &&
                            page.rows.size() == DibStride(static_cast<uint64_t>(page.width), page.bitCount) *
                                                    static_cast<uint64_t>(page.height);
    BYTE palette[768];
    ScanPalette(info.BitsPerPixel, palette);
    if (!consistent || !picture.CreateFromBits(page.width, page.height, info.BitsPerPixel, page.rows.data(), palette))
    {
        ShowNLogMessage(u"No img Create Scan! %d x %d x %d", page.width, page.height, info.BitsPerPixel);
        return false;
    }
    // The resolution is set only when both axes carry a value above 1; otherwise the picture keeps
    // the one it has.
    if (page.xPelsPerMeter > 1 && page.yPelsPerMeter > 1)
    {
        picture.dpiX = static_cast<uint32_t>(ScanDotsPerInch(page.xPelsPerMeter));
        picture.dpiY = static_cast<uint32_t>(ScanDotsPerInch(page.yPelsPerMeter));
    }
    return true;
}

void CTwainHandler::OnImageReceived(const ScanPage* page, const TW_IMAGEINFO& info)
{
    if (!page)
        return;
    // A compressed page is only logged here and goes on to the checks below, whereas too great a
    // bit depth ends the handling of the page.
    if (info.Compression != 0)
        ShowNLogMessage(u"Scan compression not supported: Compression = %d", info.Compression);
    if (info.BitsPerPixel > 32)
    {
        ShowNLogMessage(u"Bitdepth > 32 not supported! Bpp = %d", info.BitsPerPixel);
        return;
    }
    NImage picture;
    if (!MakePicture(*page, info, picture))
        return;
    SavePage(picture);
}

void CTwainHandler::SavePage(NImage& picture)
{
    const std::u16string path = MakeScanFileName();
    // Listed before it is saved, so the list can name files that were never written;
    // OnTransfersDone filters them out by looking on the disk.
    pageList.push_back(path);
    NImageFileSaveOptions options;
    options.jpegQuality = 85;
    options.pngLevel = 5;
    // The format is the name's: a name without a known extension (an unknown output format, an
    // empty folder) has none to be written in.
    const NImageFileType type = FileNameToFileType(path.c_str());
    const NImageFileResult result = type == kFileTypeUnknown ? kImageFileFormatUnknown
                                                             : SaveImageFile(&picture, path.c_str(), type, &options);
    if (result != 0)
    {
        // The main program is told only of files that hold the page.
        ShowNLogMessage(u"Failed Save Scan: %s - %s", path.c_str(), ImageFileErrorName(result));
        return;
    }
    AnnounceFile(path);
}

// The path must be written first: the posted message carries no data, so the exchange file is
// where the path is found.
void CTwainHandler::AnnounceFile(const std::u16string& path)
{
    WriteScannedFile(path);
    NotifyMainWindow();
}

// Joins the saved single-page PDFs into one file once the scan ends. The page list is not cleared
// here; pages deleted after a complete join drop out of a later run through the existence check.
void CTwainHandler::OnTransfersDone()
{
    if (pageList.empty() || outputFormat != kScanOutputJoinedPdf)
        return;
    std::u16string target = MakeScanFileName();
    // The name already ends in ".pdf" for this format.
    std::vector<std::u16string> present;
    for (const std::u16string& page : pageList)
        if (IsExistingFile(page))
            present.push_back(page);
    if (present.empty())
        return;
    int joined = 0;
    const bool written = JoinScanPages(target, present, joined);
    // Both tests are needed, since JoinScanPages also succeeds when it skipped pages. With 3 pages
    // present and 2 joined, the pages stay and the partial file is still announced below.
    if (written && joined == static_cast<int>(present.size()))
    {
        for (const std::u16string& page : present)
            DeleteFileW(page.c_str());
        AnnounceFile(target);
        return;
    }
    // The pages are the only copy of the scan: they stay unless the joined file holds them all.
    ShowNLogMessage(u"Failed Join Scan: %s - %d of %d pages", target.c_str(), written ? joined : 0,
                    static_cast<int>(present.size()));
    if (written && joined > 0)
        AnnounceFile(target);
    else
        DeleteFileW(target.c_str());
}

// Returns whether the PDF was begun and finished, not whether every page went in; the caller has
// to compare the joined count with the number of pages.
bool CTwainHandler::JoinScanPages(const std::u16string& target, const std::vector<std::u16string>& pages, int& joined)
{
    joined = 0;
    NImage reference;
    NImageFilePDF pdf;
    if (pdf.BeginMultiPage(target.c_str(), &reference) != 0)
        return false;
    for (const std::u16string& page : pages)
    {
        // Only directories are skipped here. A missing file passes this test and drops out when it
        // fails to open.
        const DWORD attributes = GetFileAttributesW(page.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!IsPictureFile(page))
            continue;
        NImageFileLoadOptions options{};
        // Declared inside the loop, so each page's image is released before the next one is
        // loaded.
        std::unique_ptr<NImageFile> file;
        if (OpenImageFile(file, page.c_str(), false, false, &options, kFileTypeUnknown) == 0 && file &&
            pdf.AddPage(&file->image) == 0)
            ++joined;
    }
    return pdf.EndMultiPage() == 0;
}

void CTwainHandler::NotifyMainWindow()
{
    // Looked up by window class alone, whatever the title. Without such a window the scan stays on
    // disk and only a log message appears.
    HWND main = FindWindowW(kMainWindowClass, nullptr);
    if (!main)
    {
        ShowNLogMessage(u"%s", u"no tvq window found!");
        return;
    }
    PostMessageW(main, WM_APP_SCANDONE, 0, 0);
}

void CTwainHandler::HandleSourceMessage(uint16_t message)
{
    // Asked before the base class handles the message, so the answer reflects the state in which
    // the request arrived.
    const bool closing = message == MSG_CLOSEDSREQ && CanCloseOnRequest();
    NTwain::HandleSourceMessage(message);
    // Posted, not sent, so this call returns without waiting for the window to close.
    if (closing)
        PostMessageW(ParentWindow(), WM_CLOSE, 0, 0);
}

void CTwainHandler::OnTransferFailed(const std::string& reason)
{
    // The reason is passed as an argument, not as the format, so a percent sign in it is printed
    // as it stands.
    ShowNLogMessage(u"%s", Utf8ToUtf16(reason).c_str());
}
