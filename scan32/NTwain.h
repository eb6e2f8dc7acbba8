#pragma once
// The scanning program's session with the scanners. It keeps the TWAIN states and operations the
// program is written against (loaded, manager open, source open, source enabled, transferring) over
// SANE: opening the session is sane_init, the sources are SANE's devices, a source is opened with
// sane_open, and a transfer is sane_start, sane_get_parameters and sane_read per page, repeated on a
// document feeder until it is empty. SANE sources have no user interface of their own: enabling a
// source tells the program's window that images are ready, and once the transfers are done the
// source asks to be closed, as a TWAIN source's dialog does when the user closes it. What to do with
// each image is left to a derived class.
#include "scan32/ScanFrame.h"

#include <cstdint>
#include <string>
#include <vector>

// The TWAIN return codes and source messages the session keeps, with their values.
inline constexpr uint16_t TWRC_SUCCESS = 0;
inline constexpr uint16_t TWRC_FAILURE = 1;
inline constexpr uint16_t TWRC_CHECKSTATUS = 2;
inline constexpr uint16_t TWRC_CANCEL = 3;
inline constexpr uint16_t TWRC_DSEVENT = 4;
inline constexpr uint16_t TWRC_NOTDSEVENT = 5;
inline constexpr uint16_t TWRC_XFERDONE = 6;
inline constexpr uint16_t TWRC_ENDOFLIST = 7;
inline constexpr uint16_t MSG_NULL = 0x0000;
inline constexpr uint16_t MSG_XFERREADY = 0x0101;
inline constexpr uint16_t MSG_CLOSEDSREQ = 0x0102;
inline constexpr uint16_t MSG_CLOSEDSOK = 0x0103;

// An identity: the application's, or a source's (a SANE device: its vendor, model and name).
struct TW_VERSION
{
    uint16_t MajorNum = 0;
    uint16_t MinorNum = 0;
    uint16_t Language = 0;
    uint16_t Country = 0;
    std::string Info;
};
struct TW_IDENTITY
{
    uint32_t Id = 0;
    TW_VERSION Version;
    uint16_t ProtocolMajor = 0;
    uint16_t ProtocolMinor = 0;
    uint32_t SupportedGroups = 0;
    std::string Manufacturer;
    std::string ProductFamily;
    std::string ProductName;
    std::string DeviceName; // the SANE device that is opened
};

// What a source says of the image about to be transferred.
struct TW_IMAGEINFO
{
    int XResolution = 0; // dots per inch, 0 when the source does not tell
    int YResolution = 0;
    int ImageWidth = 0;
    int ImageLength = 0; // -1 when the source cannot know it in advance
    int16_t SamplesPerPixel = 0;
    int16_t BitsPerPixel = 0; // of the page handed on (1, 8 or 24)
    uint16_t Compression = 0;
};

class NTwain
{
public:
    // The message through which a source reports its events to the parent window (wParam the
    // source message); it never leaves the program.
    static constexpr UINT kSourceEventMessage = WM_APP + 603;

    NTwain();
    virtual ~NTwain();
    NTwain(const NTwain&) = delete;
    NTwain& operator=(const NTwain&) = delete;

    bool Open(HWND window);
    void Close();
    // Closes the source and leaves SANE as it is, for a process about to end: a backend's reader
    // thread cancelled in its own exit can leave the loader's locks held, and unloading the
    // backends or running the process's exit handlers then never ends.
    void CloseForExit();
    // The sources in the order SANE lists them; the list is cleared first.
    bool GetSources(std::vector<TW_IDENTITY>& list);
    virtual bool SetSource(const TW_IDENTITY* source);
    bool Acquire();
    // True when the message was the source's and is consumed.
    bool ProcessEvent(const MSG* message);

    bool IsLoaded() const { return loaded; }
    bool IsDsmOpen() const { return loaded && dsmOpen; }
    bool IsSourceOpen() const { return IsDsmOpen() && sourceOpen; }
    bool IsSourceEnabled() const { return IsSourceOpen() && sourceEnabled; }
    bool IsSourceChosen() const { return sourceChosen; }
    uint16_t LastReturnCode() const { return lastReturnCode; }
    // The scanner library's text of the last failure, empty after a success.
    const std::string& LastStatusText() const { return statusText; }
    const TW_IDENTITY& ApplicationIdentity() const { return applicationIdentity; }
    const TW_IDENTITY& SourceIdentity() const { return sourceIdentity; }
    HWND ParentWindow() const { return parentWindow; }

protected:
    virtual void FillIdentity(TW_IDENTITY& identity);
    // SANE has no selection dialog: the first source stands for the user's choice.
    virtual bool SelectSource();
    virtual bool OpenSource();
    // 0 transfers the image, 1 skips it, 2 ends the transfers.
    virtual int DecideTransfer(const TW_IMAGEINFO& info);
    virtual bool DisableSource();
    virtual bool CanCloseOnRequest();
    virtual void HandleSourceMessage(uint16_t message);
    // The page is the caller's; it lives only for the call.
    virtual void OnImageReceived(const ScanPage* page, const TW_IMAGEINFO& info);
    virtual void OnTransfersDone();
    // A frame the scanner delivered that was refused or could not be read, with the reason.
    virtual void OnTransferFailed(const std::string& reason);

    bool GetDefaultSource();
    bool SetTransferCount();
    bool EnableSource(bool showUI);
    bool CloseSource();
    bool CloseDsm();
    void TransferImages();
    bool GetImageInfo(TW_IMAGEINFO& info);
    bool TransferNativeImage(const TW_IMAGEINFO& info);
    bool EndTransfer();
    void ResetTransfers();

private:
    bool Fail(int status);
    bool IsFeederSource() const;
    int SourceResolution() const;
    // Reads the started frame whole: TWRC_XFERDONE with the bytes, TWRC_CANCEL, or TWRC_FAILURE
    // with the reason.
    uint16_t ReadFrame(std::vector<BYTE>& data, std::string& reason);

    TW_IDENTITY applicationIdentity;
    TW_IDENTITY sourceIdentity;
    uint16_t lastReturnCode = TWRC_SUCCESS;
    std::string statusText;
    HWND parentWindow = nullptr;
    void* device = nullptr; // the SANE handle while the source is open
    ScanFrameLayout frame;  // of the started page
    bool loaded = false;
    bool dsmOpen = false;
    bool sourceChosen = false;
    bool sourceOpen = false;
    bool sourceEnabled = false;
    bool started = false; // sane_start succeeded and sane_cancel has not run
    bool feeder = false;  // the started page came from a document feeder
};
