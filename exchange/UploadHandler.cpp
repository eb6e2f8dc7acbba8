/*
 * Uploads files through functions bound at run time from a portal library, and opens a web page
 * for each link the server returns. A modal dialog starts one worker thread, which opens the
 * portal, sends the files in turn and queues the links under linksLock. The worker reaches the
 * dialog only by posted messages, and the dialog's thread takes the queue and opens the pages.
 * Cancelling sets a flag that the progress callback passes on to the library. The dialog joins the
 * worker before it resets the shared handler, so the handler must outlive both.
 */
#include "exchange/UploadHandler.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "base/TextConversions.h"
#include "exchange/GeocodingClient.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Library.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Clipboard.h"
#include "ui/NWinApp.h"

#include <unistd.h>

#include <cstring>

namespace
{
// Tells the dialog that links are waiting in pendingLinks. The links themselves do not travel in
// the message.
constexpr UINT kUploadLinkMessage = WM_APP + 700;
// Sent once as the worker's last act. wParam is 1 after a normal end, which closes the dialog, and
// 0 when the portal could not be opened.
constexpr UINT kUploadEndedMessage = WM_APP + 701;
constexpr int kProgressBar = 1185, kWaitText = 1400;
constexpr const char16_t kLibraryName[] = u"wexfer64.dll";
constexpr const char16_t kProductName[] = u"Orvanta\u00AE Vistrel";

std::string UploadUtf8(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

// The text becomes UTF-8 first, because percent-encoding works on bytes and not on UTF-16 units.
NString Encoded(const NString& text)
{
    NString encoded;
    Utf8ToNString(PercentEncode(UploadUtf8(text)), encoded);
    return encoded;
}

// The fallback serves both when there is no application object and when the language has no text
// for the key.
NString Text(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// Only a web address is opened: the server must not choose a local file, a program or a scheme.
bool IsWebLink(const std::u16string& text)
{
    const size_t prefix = text.rfind(u"https://", 0) == 0 ? 8 : text.rfind(u"http://", 0) == 0 ? 7 : 0;
    if (prefix == 0 || text.size() == prefix)
        return false;
    // Only printable ASCII passes, without spaces, quotes, angle brackets, backslashes and
    // backticks. An address with other characters has to arrive already encoded.
    for (char16_t c : text)
        if (c <= 0x20 || c >= 0x7F || c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == u'`')
            return false;
    return true;
}

// The scheme and host of the endpoint: "http://host:port".
NString ServerOf(const NString& endpoint)
{
    // An empty setting holds no text at all.
    const WCHAR* chars = endpoint;
    const std::u16string text(chars ? chars : u"");
    const size_t scheme = text.find(u"://");
    const size_t path = scheme == std::u16string::npos ? std::u16string::npos : text.find(u'/', scheme + 3);
    return NString(text.substr(0, path).c_str());
}

void CopyToClipboard(HWND owner, const NString& text)
{
    // The clipboard can be held by another window. The text is then not copied, and the caller is
    // not told.
    if (!OpenClipboard(owner))
        return;
    EmptyClipboard();
    // The terminating null is counted in, since CF_UNICODETEXT requires it: 3 characters take 4
    // units, or 8 bytes.
    const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(WCHAR);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes))
    {
        if (void* target = GlobalLock(memory))
        {
            std::memcpy(target, static_cast<const WCHAR*>(text), bytes);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the memory, and freeing it here would
            // break the clipboard. It is freed only when the call fails.
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        }
        else
        {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void OpenWebPage(const NString& url)
{
    ShellExecuteW(nullptr, u"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace

// One instance serves the whole process, made on the first call. The dialog writes webmailProvider
// here and HandUploadLink reads it from here.
UploadSettings& GetUploadSettings()
{
    static UploadSettings settings;
    return settings;
}

PortalLibrary::~PortalLibrary()
{
    Unload();
}

// Succeeds only with the library loaded and every entry bound, so callers may call the entries
// without testing them. A second call on a loaded library returns at once.
bool PortalLibrary::Load(const WCHAR* folder)
{
    if (module)
        return true;
    // A null or empty folder means the program's own folder.
    NString base = folder && *folder ? NString(folder) : ProgramFolderFromModulePath();
    NString path = base;
    path += u"/";
    path += kLibraryName;
    // Loading a library runs its code: it is taken only from a place no other account can write.
    if (!base.IsEmpty() && IsLibraryLocationTrusted(path))
        module = LoadLibraryW(path);
    if (!module)
    {
        ShowNLogMessage(u"%s", u"Error loading wexfer64.dll");
        return false;
    }
    // Every entry is looked up, the missing ones counted.
    int missing = 0;
    const auto bind = [this, &missing](auto& entry, const char* name) {
        // The cast takes its type from the member passed in, so each entry keeps its own signature
        // and one lambda serves them all.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(module, name));
        missing += entry == nullptr ? 1 : 0;
    };
    bind(Init, "PORTAL_Init");
    bind(CreatePortalByName, "PORTAL_CreatePortalByName");
    bind(PortalSetParam, "PORTAL_PortalSetParam");
    bind(PortalLogin, "PORTAL_PortalLogin");
    bind(ReleaseObject, "PORTAL_ReleaseObject");
    bind(ReleaseString, "PORTAL_ReleaseString");
    bind(ListGetCount, "PORTAL_ListGetCount");
    bind(ListGetAt, "PORTAL_ListGetAt");
    bind(AlbumGetName, "PORTAL_AlbumGetName");
    bind(AlbumGetId, "PORTAL_AlbumGetId");
    bind(PortalSetCallback, "PORTAL_PortalSetCallback");
    bind(GetHttpStatusCode, "PORTAL_HttpResponse_getHttpStatusCode");
    bind(GetResponseAsString, "PORTAL_HttpResponse_getResponseAsString");
    bind(CallbackDataGetType, "PORTAL_CallbackDataGetType");
    bind(CallbackDataGetMessage, "PORTAL_CallbackDataGetMessage");
    bind(CallbackDataGetTotalBytes, "PORTAL_CallbackDataGetTotalBytes");
    bind(CallbackDataGetCurrentBytes, "PORTAL_CallbackDataGetCurrentBytes");
    bind(CallbackDataGetCurrentSpeed, "PORTAL_CallbackDataGetCurrentSpeed");
    bind(IsOrvFormPostPortal, "PORTAL_OrvFormPost_isOrvFormPostPortal");
    bind(UploadItem, "PORTAL_OrvFormPost_uploadItem");
    const bool bound = missing == 0;
    // An entry that is not there is never called: a library without all of them is not used.
    if (!bound)
    {
        ShowNLogMessage(u"%s", u"Error loading wexfer64.dll");
        // Some entries may already be bound at this point, so Unload clears them along with the
        // module.
        Unload();
        return false;
    }
    return true;
}

bool PortalLibrary::Unload()
{
    ReleaseLibraryHandle(module);
    // The entries point into the library's code and would dangle after its release. The worker
    // unloads after each upload, and OpenPortal loads and binds again for the next one.
    Init = nullptr;
    CreatePortalByName = nullptr;
    PortalSetParam = nullptr;
    PortalLogin = nullptr;
    ReleaseObject = nullptr;
    ReleaseString = nullptr;
    ListGetCount = nullptr;
    ListGetAt = nullptr;
    AlbumGetName = nullptr;
    AlbumGetId = nullptr;
    PortalSetCallback = nullptr;
    GetHttpStatusCode = nullptr;
    GetResponseAsString = nullptr;
    CallbackDataGetType = nullptr;
    CallbackDataGetMessage = nullptr;
    CallbackDataGetTotalBytes = nullptr;
    CallbackDataGetCurrentBytes = nullptr;
    CallbackDataGetCurrentSpeed = nullptr;
    IsOrvFormPostPortal = nullptr;
    UploadItem = nullptr;
    return true;
}

// Sorts the server's answer into a link, a refusal or a bad status. Both output strings are
// emptied first, so link holds text only when Link is returned.
UploadAnswer ReadUploadAnswer(int status, const std::u16string& body, NString& link, NString& error)
{
    link.Empty();
    error.Empty();
    if (status != 200)
    {
        error.Format(u"Error: Response: %d", status);
        return UploadAnswer::BadStatus;
    }
    const size_t first = body.find_first_not_of(u" \t\r\n");
    const size_t last = body.find_last_not_of(u" \t\r\n");
    // Cuts white space at both ends: for "  -1d\r\n" first is 2 and last is 4, which gives the 3
    // characters "-1d". A blank body becomes an empty answer, which is refused further down as no
    // link.
    const std::u16string answer = first == std::u16string::npos ? std::u16string() : body.substr(first, last - first + 1);
    if (answer.rfind(u"-1", 0) == 0)
    {
        error = u"-1 Default Error";
        const struct
        {
            const char16_t* code;
            const char16_t* text;
        } codes[] = {{u"-1a", u"-1a File format not supported."},
                     {u"-1b", u"-1b DRM Problem."},
                     {u"-1c", u"-1c Hash invalid."},
                     {u"-1d", u"-1d File too big."}};
        // A plain "-1" matches no code and keeps the default text. The code may stand anywhere in
        // the answer, and with several codes the last one in the table wins.
        for (const auto& code : codes)
            if (answer.find(code.code) != std::u16string::npos)
                error = code.text;
        return UploadAnswer::Refused;
    }
    // A status of 200 alone is not enough: an HTML page, for instance, is refused here and never
    // reaches the browser.
    if (!IsWebLink(answer))
    {
        error = u"-1 Default Error";
        return UploadAnswer::Refused;
    }
    link = answer.c_str();
    return UploadAnswer::Link;
}

// Each provider number has its own address pattern, and any number other than 1 to 4 gets the
// Gmail page. Inserted texts are encoded one by one, so that an "&" in a link cannot start a new
// parameter. The temporaries made by Encoded live until the Format call ends, which keeps their
// pointers valid.
NString BuildSharePageUrl(int provider, const NString& link, const NString& recipient, const SYSTEMTIME& utc)
{
    const UploadSettings& settings = GetUploadSettings();
    NString signature = kProductName;
    signature += u" (";
    signature += settings.productAddress;
    signature += u")";
    NString url;
    switch (provider)
    {
    case 1:
    {
        NString body = u"Hi, Screenshot: ";
        body += link;
        url.Format(u"http://%s/?To=%s&Subj=%s&Body=%s", static_cast<const WCHAR*>(settings.yahooHost),
                   static_cast<const WCHAR*>(Encoded(recipient)), static_cast<const WCHAR*>(Encoded(link)),
                   static_cast<const WCHAR*>(Encoded(body)));
        break;
    }
    // Only this service and the default one add the signature to a mail body; Yahoo gets the link
    // alone.
    case 2:
    {
        NString body = u"Hi, Screenshot: ";
        body += link;
        body += u" - ";
        body += signature;
        url.Format(u"https://%s/cgi-bin/sentmsg?To=%s&Subject=%s&BodyUTF8=%s&accel=1",
                   static_cast<const WCHAR*>(settings.mailRuHost), static_cast<const WCHAR*>(Encoded(recipient)),
                   static_cast<const WCHAR*>(Encoded(link)), static_cast<const WCHAR*>(Encoded(body)));
        break;
    }
    case 3:
    {
        const std::u16string text(static_cast<const WCHAR*>(link));
        const size_t slash = text.rfind(u'/');
        NString image;
        // The picture's address is built from the endpoint's server, the UTC day and the last part
        // of the link. That part keeps its slash, so the pattern has none before it: "/ab12" ends
        // as "/ab12.png". The numbers are padded with zeros, month 3 giving "03".
        image.Format(u"%s/uploads/%4.4d-%2.2d-%2.2d%s.png", static_cast<const WCHAR*>(ServerOf(AppSettings.UploadEndpoint)),
                     utc.wYear, utc.wMonth, utc.wDay,
                     slash == std::u16string::npos ? u"" : text.substr(slash).c_str());
        // A doubled percent sign prints a single one, so "%%5B" comes out as "%5B", an encoded
        // bracket.
        url.Format(u"https://%s/sharer/sharer.php?s=100&p%%5Burl%%5D=%s&p%%5Btitle%%5D=Screenshot:"
                   u"&p%%5Bimages%%5D%%5B0%%5D=%s&p%%5Bsummary%%5D=%s",
                   static_cast<const WCHAR*>(settings.facebookHost), static_cast<const WCHAR*>(Encoded(link)),
                   static_cast<const WCHAR*>(Encoded(image)), static_cast<const WCHAR*>(Encoded(signature)));
        break;
    }
    case 4:
    {
        NString body = u"Screenshot: ";
        body += link;
        body += u" - Sent with ";
        body += signature;
        url.Format(u"https://%s/intent/tweet?text=%s&source=tweetbutton",
                   static_cast<const WCHAR*>(settings.twitterHost), static_cast<const WCHAR*>(Encoded(body)));
        break;
    }
    default:
    {
        // This body is encoded piece by piece, because the line breaks are added in encoded form.
        // Encoding the finished text would turn their "%" into "%25", which is why body goes into
        // the address as it is.
        NString body = Encoded(u"Hi,");
        body += u"%0A%0D%0A%0D";
        body += Encoded(u"Screenshot:");
        body += u"%0A";
        body += Encoded(link);
        for (int i = 0; i < 5; ++i)
            body += u"%0A%0D";
        body += Encoded(signature);
        url.Format(u"https://%s/mail/?view=cm&fs=1&tf=1&su=%s&body=%s", static_cast<const WCHAR*>(settings.gmailHost),
                   static_cast<const WCHAR*>(Encoded(link)), static_cast<const WCHAR*>(body));
        break;
    }
    }
    return url;
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined here.
// The flag is set first to cut a running transfer short.
UploadHandler::~UploadHandler()
{
    cancel = true;
    if (worker.joinable())
        worker.join();
}

// Returns a portal ready for uploads, which the caller must release, or null with the reason in
// message. The library stays loaded after a failed step, and the next call uses it again.
void* UploadHandler::OpenPortal(NString& message)
{
    const UploadSettings& settings = GetUploadSettings();
    if (!library.IsLoaded() && !library.Load(settings.libraryFolder))
    {
        message = u"Error loading wexfer64.dll";
        return nullptr;
    }
    if (!library.Init())
    {
        message = u"Failed handler.m_pInit()";
        return nullptr;
    }
    void* portal = library.CreatePortalByName(u"orvformupload");
    if (!portal)
    {
        message = u"Failed m_pCreatePortalByName()";
        return nullptr;
    }
    // The chain stops at the first step that fails. The portal exists by now, so every failure
    // goes through the one release below.
    const char16_t* failure = nullptr;
    if (!library.PortalSetParam(portal, kPortalParamEndpoint, AppSettings.UploadEndpoint))
        failure = u"Failed m_pSetParam()";
    else if (!library.PortalSetParam(portal, kPortalParamApplicationKey, AppSettings.UploadApplicationKey))
        failure = u"Failed m_pSetParam() PORTAL_PARAM_APPLICATION_KEY";
    else if (!library.PortalSetCallback(portal, &UploadProgressCallback, this))
        failure = u"Failed m_pPortalSetCallback()";
    else if (!library.IsOrvFormPostPortal(portal))
        failure = u"Failed m_pIsOrvFormPostPortal()";
    if (failure)
    {
        library.ReleaseObject(portal);
        message = failure;
        return nullptr;
    }
    return portal;
}

bool UploadHandler::UploadOneFile(void* portal, const NString& path, NString& link, NString& message)
{
    NString item = u"file:///";
    item += path;
    void* response = library.UploadItem(portal, item);
    if (!response)
    {
        message.Format(u"Error: URL: %s", static_cast<const WCHAR*>(AppSettings.UploadEndpoint));
        return false;
    }
    const int status = library.GetHttpStatusCode(response);
    std::u16string body;
    if (status == 200)
    {
        // The text belongs to the library, so it is copied before it is given back. With another
        // status the body is not read at all.
        if (const char16_t* text = library.GetResponseAsString(response))
        {
            body = text;
            library.ReleaseString(text);
        }
    }
    // Status and body have been copied, so the response can go before the answer is judged, and no
    // return path below has to release it.
    library.ReleaseObject(response);
    NString error;
    switch (ReadUploadAnswer(status, body, link, error))
    {
    case UploadAnswer::Link: return true;
    case UploadAnswer::BadStatus:
        message.Format(u"Error: Response: %d - URL: %s", status, static_cast<const WCHAR*>(AppSettings.UploadEndpoint));
        return false;
    case UploadAnswer::Refused:
        // The message quotes the body as received, since the error text names only the known
        // codes.
        message.Format(u"Upload to Orvanta Web failed! Ret: %s - Error: %s - File: %s", body.c_str(),
                       static_cast<const WCHAR*>(error), static_cast<const WCHAR*>(item));
        return false;
    }
    return false;
}

int UploadProgressCallback(void* user, PortalCallbackData data)
{
    auto* handler = static_cast<UploadHandler*>(user);
    if (!handler || !data)
        return 0;
    const PortalLibrary& library = handler->library;
    const int type = library.CallbackDataGetType(data);
    const int64_t total = library.CallbackDataGetTotalBytes(data);
    const int64_t current = library.CallbackDataGetCurrentBytes(data);
    int position = 0;
    // The share is cut to a whole number: 50 of 200 bytes gives 25. The test for total prevents a
    // division by zero. Another kind of event, or an unknown total, sets the bar to 0.
    if (type == kPortalCallbackProgress && total > 0)
        position = static_cast<int>(static_cast<float>(current) / static_cast<float>(total) * 100.0f);
    // Posted, never sent: the dialog may be waiting for this thread to end.
    if (HWND dialog = handler->dialog)
        PostMessageW(GetDlgItem(dialog, kProgressBar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // The return value is how a cancel reaches a running transfer: -1 asks the library to stop, 0
    // lets it go on.
    return handler->cancel ? -1 : 0;
}

// Runs on the worker thread. Only modes 3 and 4 upload; the dialog has turned modes 0 and 5 into 4
// before the thread starts. Another mode goes straight to deleting the files.
unsigned UploadThreadProc(UploadHandler* handler)
{
    const bool uploads = handler->mode == 3 || handler->mode == 4;
    if (uploads)
    {
        NString message;
        void* portal = handler->OpenPortal(message);
        if (!portal)
        {
            ShowNLogMessage(u"%s", static_cast<const WCHAR*>(message));
            // The dialog stays, its files kept, until the user cancels.
            handler->cancel = true;
            // With 0 the dialog joins this thread but stays open, unless Cancel was pressed
            // already.
            PostMessageW(handler->dialog, kUploadEndedMessage, 0, 0);
            return 0;
        }
        for (size_t i = 0; i < handler->files.size(); ++i)
        {
            handler->currentIndex = static_cast<int>(i);
            NString link;
            if (handler->UploadOneFile(portal, handler->files[i], link, message))
            {
                {
                    // The link is queued before the message is posted, so the dialog finds it when
                    // the message arrives. The lock is held for the push only.
                    std::lock_guard<std::mutex> hold(handler->linksLock);
                    handler->pendingLinks.push_back(link);
                }
                PostMessageW(handler->dialog, kUploadLinkMessage, 0, 0);
            }
            else
            {
                // One failed file does not end the run: the reason is logged and the next file is
                // tried.
                ShowNLogMessage(u"%s", static_cast<const WCHAR*>(message));
            }
            // Tested after the file is dealt with, so a link that arrived just before a cancel is
            // still handed over.
            if (handler->cancel)
                break;
        }
        // ReleaseObject is itself a library function, so the portal must be released before the
        // library is unloaded.
        handler->library.ReleaseObject(portal);
        handler->library.Unload();
    }
    // The listed files are removed from disk after the loop, including those that failed or were
    // not reached after a cancel. A failed set-up returns earlier and deletes nothing.
    for (const NString& file : handler->files)
        unlink(UploadUtf8(file).c_str());
    handler->files.clear();
    PostMessageW(handler->dialog, kUploadEndedMessage, 1, 0);
    return 1;
}

// Called on the dialog's thread. Mode 3 opens the link itself and copies it; otherwise the link is
// wrapped in a page of the chosen share service.
void HandUploadLink(const UploadHandler& handler, const NString& link)
{
    if (handler.mode == 3)
    {
        OpenWebPage(link);
        // The dialog serves as clipboard owner when no other window was set.
        CopyToClipboard(handler.clipboardOwner ? handler.clipboardOwner : handler.dialog, link);
        return;
    }
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    const NString recipient = Text(u"Messages", u"EmailCaptureRecipient", u"");
    OpenWebPage(BuildSharePageUrl(GetUploadSettings().webmailProvider, link, recipient, utc));
}

// Owns the worker's life: it starts the thread once the window is set up, hands on the links and
// joins the thread before the window is gone.
class UploadHandler::UploadFilesDlg : public NDialog
{
public:
    explicit UploadFilesDlg(UploadHandler& owner) : NDialog(kUploadDialogResource, nullptr), handler(owner) {}

    void ApplyLanguageTexts() override { SetDlgItemTextW(hwnd, IDCANCEL, Text(u"Messages", u"Cancel", u"Cancel")); }

    BOOL OnInitDialog() override
    {
        // Set before the worker starts, because the worker and the progress callback post to this
        // handle.
        handler.dialog = hwnd;
        UploadSettings& settings = GetUploadSettings();
        const WCHAR* background = u"DlgUploadOVBackground";
        const WCHAR* wait = u"UploadOVWait";
        // Picture and text depend on the original mode, so they are picked before modes 0 and 5
        // are rewritten below.
        if (handler.mode == 5)
        {
            background = u"DlgUploadTWBackground";
            wait = u"UploadTWWait";
        }
        else if (handler.mode == 0)
        {
            background = u"DlgUploadFBBackground";
            wait = u"UploadFBWait";
        }
        LoadBackgroundImage(background, true, false);
        SetDlgItemTextW(hwnd, kWaitText, Text(u"Messages", wait, u"Please Wait.... Uploading Files..."));
        // Modes 0 and 5 are mode 4 with a fixed share service, Facebook (3) and Twitter (4). The
        // worker reads the mode, so this must be done before it starts.
        if (handler.mode == 0)
        {
            handler.mode = 4;
            settings.webmailProvider = 3;
        }
        else if (handler.mode == 5)
        {
            handler.mode = 4;
            settings.webmailProvider = 4;
        }
        // The range matches the 0 to 100 that the progress callback posts.
        SendDlgItemMessageW(hwnd, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendDlgItemMessageW(hwnd, kProgressBar, PBM_SETSTEP, 1, 0);
        RECT work{}, box{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(hwnd, &box);
        // Puts the window in the lower right corner of the work area, clear of the taskbar: with a
        // right edge of 1920 and a width of 400, x is 1520. SWP_NOSIZE makes the two zeros for the
        // size meaningless.
        SetWindowPos(hwnd, HWND_TOPMOST, work.right - (box.right - box.left), work.bottom - (box.bottom - box.top), 0,
                     0, SWP_NOSIZE | SWP_SHOWWINDOW);
        running = true;
        // Started last, since the thread uses the handler's mode and dialog handle at once.
        handler.worker = std::thread([this] { UploadThreadProc(&handler); });
        return TRUE;
    }

    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (window == hwnd && message == kUploadLinkMessage)
        {
            HandPendingLinks();
            return TRUE;
        }
        if (window == hwnd && message == kUploadEndedMessage)
        {
            // After the join no more links can be added, so the call that follows takes all that
            // remain before the dialog may close.
            Join();
            HandPendingLinks();
            // After a failed set-up the dialog waits for Cancel, unless it was pressed already.
            if (wParam)
                EndDialog(IDOK);
            else if (cancelPressed)
                EndDialog(0);
            return TRUE;
        }
        return NDialog::DialogProc(window, message, wParam, lParam);
    }

    // The dialog never ends under a running worker: Cancel aborts the transfer, and the worker's
    // end closes the dialog.
    BOOL OnCancel() override
    {
        if (running)
        {
            // The dialog stays open here. The worker notices the flag, posts its end message, and
            // that message closes the window.
            handler.cancel = true;
            cancelPressed = true;
            return TRUE;
        }
        EndDialog(0);
        return TRUE;
    }

    void OnDestroy() override
    {
        // The flag comes before the join, which would otherwise last as long as the whole
        // transfer. With the worker gone, the handler is put back to its starting state, and
        // cancel is cleared last so that another upload can run.
        handler.cancel = true;
        Join();
        {
            std::lock_guard<std::mutex> hold(handler.linksLock);
            handler.pendingLinks.clear();
        }
        handler.files.clear();
        handler.mode = 0;
        handler.currentIndex = 0;
        handler.cancel = false;
        handler.dialog = nullptr;
        NDialog::OnDestroy();
    }

private:
    void Join()
    {
        // May be called twice, from the end message and from OnDestroy; the second call finds
        // nothing to join.
        if (handler.worker.joinable())
            handler.worker.join();
        running = false;
    }
    void HandPendingLinks()
    {
        std::vector<NString> links;
        {
            std::lock_guard<std::mutex> hold(handler.linksLock);
            // The swap empties the queue in one step, and the pages are opened outside the lock,
            // so the worker is not held up meanwhile. If several links were waiting, the first
            // message takes them all and the later ones find an empty list.
            links.swap(handler.pendingLinks);
        }
        for (const NString& link : links)
            HandUploadLink(handler, link);
    }

    UploadHandler& handler;
    bool running = false;
    // Remembers a Cancel pressed while the worker ran, so that a failed set-up then closes the
    // dialog instead of waiting for another press.
    bool cancelPressed = false;
};

// With no files there is nothing to show and the call succeeds at once. Otherwise it returns when
// the dialog has closed, and true does not mean that the uploads succeeded.
bool RunUploadFilesDialog(UploadHandler& handler)
{
    if (handler.files.empty())
        return true;
    handler.cancel = false;
    UploadHandler::UploadFilesDlg dialog(handler);
    dialog.DoModal();
    return true;
}
