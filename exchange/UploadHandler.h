#pragma once
// The web upload: the prepared files sent one after the other to the upload server through the
// outside library "wexfer64.dll" on a worker thread, while a small dialog shows the progress; the
// returned share link is opened and put on the clipboard, or shared through a webmail page.
#include "base/NString.h"
#include "exchange/wexfer/Portal.h"
#include "platform/winapi.h"
#include "ui/NDialog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The upload's fixed addresses; the share pages' hosts may carry a path. The library folder is the
// program's own unless set (tests). The server and the application key are the program's settings
// (AppSettings.UploadEndpoint, AppSettings.UploadApplicationKey).
struct UploadSettings
{
    NString productAddress = u"https://www.orvanta.com";
    NString yahooHost = u"compose.mail.yahoo.com";
    NString mailRuHost = u"e.mail.ru";
    NString facebookHost = u"www.facebook.com";
    NString twitterHost = u"twitter.com";
    NString gmailHost = u"mail.google.com";
    NString libraryFolder;
    // "EmailFilesWebmailProvider": 1 Yahoo, 2 Mail.Ru, 3 Facebook, 4 Twitter, other Gmail.
    int webmailProvider = 0;
};
UploadSettings& GetUploadSettings();

// The twenty entry points of the upload library, bound by name.
class PortalLibrary
{
public:
    PortalLibrary() = default;
    ~PortalLibrary();
    PortalLibrary(const PortalLibrary&) = delete;
    PortalLibrary& operator=(const PortalLibrary&) = delete;

    // Loads "wexfer64.dll" from the folder (the program's own when empty) when no other account can
    // write there, and binds every entry; false with the box "Error loading wexfer64.dll" otherwise.
    bool Load(const WCHAR* folder = nullptr);
    bool Unload();
    bool IsLoaded() const { return module != nullptr; }

    HMODULE module = nullptr;
    PORTAL_Init_t Init = nullptr;
    PORTAL_CreatePortalByName_t CreatePortalByName = nullptr;
    PORTAL_PortalSetParam_t PortalSetParam = nullptr;
    PORTAL_PortalLogin_t PortalLogin = nullptr;
    PORTAL_ReleaseObject_t ReleaseObject = nullptr;
    PORTAL_ReleaseString_t ReleaseString = nullptr;
    PORTAL_ListGetCount_t ListGetCount = nullptr;
    PORTAL_ListGetAt_t ListGetAt = nullptr;
    PORTAL_AlbumGetName_t AlbumGetName = nullptr;
    PORTAL_AlbumGetId_t AlbumGetId = nullptr;
    PORTAL_PortalSetCallback_t PortalSetCallback = nullptr;
    PORTAL_HttpResponse_getHttpStatusCode_t GetHttpStatusCode = nullptr;
    PORTAL_HttpResponse_getResponseAsString_t GetResponseAsString = nullptr;
    PORTAL_CallbackDataGetType_t CallbackDataGetType = nullptr;
    PORTAL_CallbackDataGetMessage_t CallbackDataGetMessage = nullptr;
    PORTAL_CallbackDataGetTotalBytes_t CallbackDataGetTotalBytes = nullptr;
    PORTAL_CallbackDataGetCurrentBytes_t CallbackDataGetCurrentBytes = nullptr;
    PORTAL_CallbackDataGetCurrentSpeed_t CallbackDataGetCurrentSpeed = nullptr;
    PORTAL_OrvFormPost_isOrvFormPostPortal_t IsOrvFormPostPortal = nullptr;
    PORTAL_OrvFormPost_uploadItem_t UploadItem = nullptr;
};

// What the server's answer to one file means.
enum class UploadAnswer
{
    Link,       // status 200 and an http(s) address
    Refused,    // status 200 and "-1..." (the error text names why), or no address
    BadStatus,  // any other status
};
// The answer: the link, or the error text ("-1c Hash invalid." and the like).
UploadAnswer ReadUploadAnswer(int status, const std::u16string& body, NString& link, NString& error);

// The page that shares the link through the provider, every inserted text percent-encoded.
NString BuildSharePageUrl(int provider, const NString& link, const NString& recipient, const SYSTEMTIME& utc);

class UploadHandler
{
public:
    UploadHandler() = default;
    ~UploadHandler();

    // The result of one upload of a file: false with the message shown for it.
    bool UploadOneFile(void* portal, const NString& path, NString& link, NString& message);
    // The library set up for this handler: init, the form-post portal, the endpoint and the key,
    // the progress callback. Null with the message on failure.
    void* OpenPortal(NString& message);

    // 0 Facebook, 3 upload and copy the link, 4 webmail share, 5 Twitter.
    int mode = 0;
    std::vector<NString> files;
    std::atomic<int> currentIndex{0};
    PortalLibrary library;
    HWND dialog = nullptr;
    HWND clipboardOwner = nullptr;
    std::atomic<bool> cancel{false};
    std::thread worker;

    // Links the worker received, for the dialog's thread to open.
    std::mutex linksLock;
    std::vector<NString> pendingLinks;

    class UploadFilesDlg;
};

// Shows the progress dialog while the worker uploads; true also when there was nothing to upload.
bool RunUploadFilesDialog(UploadHandler& handler);
// The worker: every file of the handler's list, then the files deleted and the dialog told.
unsigned UploadThreadProc(UploadHandler* handler);
// The library's progress: 0 to go on, -1 to abort.
int UploadProgressCallback(void* handler, PortalCallbackData data);
// Opens the link (mode 3: also to the clipboard) or its share page (mode 4) on the caller's thread.
void HandUploadLink(const UploadHandler& handler, const NString& link);

inline constexpr int kUploadDialogResource = 476;
