#pragma once
// The scanning program's side of a scan: the program's identity, each received page made into a
// picture and saved in the output folder, the file recorded in the exchange file and announced to
// the main program, the pages of a feeder scan joined into one PDF when asked, and the program's
// end when the source asks to be closed.
#include "platform/winapi.h"
#include "scan32/NTwain.h"

#include <string>
#include <vector>

class NImage;

// "TVQ Scan - YYYY.MM.DD hh.mm.ss - NNN.ext" in the folder (one "/" between, none added after a
// folder that ends in one, no folder for an empty one); the extension by the output format, none
// after the dot for a format without one.
std::u16string ScanFileName(const std::u16string& folder, int outputFormat, const SYSTEMTIME& local, int counter);

class CTwainHandler : public NTwain
{
public:
    // Texts of a TWAIN identity hold at most 33 characters.
    static constexpr size_t kIdentityTextLimit = 33;

    CTwainHandler();
    ~CTwainHandler() override;

    bool Open(HWND window);
    void Close();
    bool IsOpenedByHandler() const { return openedByHandler; }

    // The output format (0 PNG, 1 JPEG, 2 PDF a page, 3 one PDF of all pages) and folder.
    void SetOutput(int format, const std::u16string& folder);
    // The full path of the next file; each call takes the next counter value.
    std::u16string MakeScanFileName();
    // Writes the pages that are pictures into one PDF; false when the PDF cannot be begun or
    // written. joined tells how many pages it holds.
    bool JoinScanPages(const std::u16string& target, const std::vector<std::u16string>& pages, int& joined);
    void NotifyMainWindow();
    // Every page handed to saving in this run, in order.
    const std::vector<std::u16string>& PageList() const { return pageList; }

    // A page as the source delivers it; public so that a page can be given without a scanner.
    void OnImageReceived(const ScanPage* page, const TW_IMAGEINFO& info) override;
    void OnTransfersDone() override;

protected:
    void FillIdentity(TW_IDENTITY& identity) override;
    void HandleSourceMessage(uint16_t message) override;
    void OnTransferFailed(const std::string& reason) override;

private:
    bool MakePicture(const ScanPage& page, const TW_IMAGEINFO& info, NImage& picture);
    // Saves and, only when the file was written, records and announces it.
    void SavePage(NImage& picture);
    void AnnounceFile(const std::u16string& path);

    int outputFormat = 0;
    std::u16string outputFolder;
    std::vector<std::u16string> pageList;
    int pageCounter = 0;
    bool openedByHandler = false;
};
