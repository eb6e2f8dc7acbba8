// The upload library: a form-post portal that sends one file as multipart/form-data with the
// application key to its endpoint over libcurl, and answers the status and the body.
#include "exchange/wexfer/Portal.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <string>

// C linkage keeps the names unmangled and default visibility puts them in the dynamic symbol
// table; a lookup by name needs both.
#define PORTAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Connecting may take 15 seconds and the whole transfer ten minutes, the sending of the file
// included.
constexpr long kConnectTimeoutMilliseconds = 15000;
constexpr long kTotalTimeoutMilliseconds = 600000;
constexpr size_t kMaxAnswerBytes = 65536;

// Handles arrive as void*, so this tag is what an entry point checks before it casts down to the
// derived type.
enum class Kind
{
    Portal,
    Response
};

// The common start of what the library hands out. A pointer is turned into Object* before it
// becomes void*, and is turned back to Object* first; the virtual destructor then lets one release
// function delete either kind.
struct Object
{
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
};

// Keeps its settings from one upload to the next. An empty endpoint means none was set, and
// uploads are then refused. The user data is handed back to the callback as it came and is not
// owned.
struct Portal : Object
{
    Portal() : Object(Kind::Portal) {}
    std::string endpoint;
    std::string key;
    PortalCallback callback = nullptr;
    void* userData = nullptr;
};

struct Response : Object
{
    Response() : Object(Kind::Response) {}
    int status = 0;
    std::u16string body;
};

// Lives on the stack of Progress for the length of one callback.
struct CallbackData
{
    int type = kPortalCallbackProgress;
    int64_t total = 0, current = 0, speed = 0;
};

// Null gives empty text. The unit after a high surrogate can be read without a length, as it is at
// worst the terminator. The pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600 and is
// written as F0 9F 98 80.
std::string Utf8(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
    {
        char32_t c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// The answer as text: bytes outside ASCII become U+FFFD, which no link or error code holds.
std::u16string Text(const std::string& bytes)
{
    std::u16string text;
    for (unsigned char c : bytes)
        text += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
    return text;
}

// Copies the terminator too. The array form of new has to match the delete[] in
// PORTAL_ReleaseString.
char16_t* CopyText(const std::u16string& text)
{
    char16_t* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

// Reports every byte as taken even when some are dropped, since libcurl treats a smaller count as
// a write error and would fail the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target)
{
    std::string& answer = *static_cast<std::string*>(target);
    const size_t bytes = size * count;
    // With 65000 bytes held, a block of 1000 adds 536 and the rest is dropped. The inner minimum
    // keeps the unsigned subtraction from wrapping.
    answer.append(data, std::min(bytes, kMaxAnswerBytes - std::min(answer.size(), kMaxAnswerBytes)));
    return bytes;
}

struct Transfer
{
    Portal* portal;
    std::chrono::steady_clock::time_point start;
};

// The two unnamed values are the download's; only the upload's are reported. A non-zero result
// makes libcurl end the transfer with an error, and the upload then returns null.
int Progress(void* target, curl_off_t, curl_off_t, curl_off_t total, curl_off_t current)
{
    const Transfer& transfer = *static_cast<Transfer*>(target);
    if (!transfer.portal->callback)
        return 0;
    CallbackData data;
    data.total = total;
    data.current = current;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - transfer.start).count();
    // An average since the start and not the momentary speed: 1000000 bytes after 2 seconds give
    // 500000.
    data.speed = seconds > 0 ? static_cast<int64_t>(static_cast<double>(current) / seconds) : 0;
    // -1 from the program aborts the transfer.
    return transfer.portal->callback(transfer.portal->userData, &data) == -1 ? 1 : 0;
}

// The local path of a "file://" item; empty for anything else.
std::string ItemPath(const std::string& item)
{
    const std::string scheme = "file://";
    if (item.compare(0, scheme.size(), scheme) != 0)
        return std::string();
    std::string path = item.substr(scheme.size());
    // "file:///" followed by an absolute path names it with one slash too many.
    while (path.size() > 1 && path[0] == '/' && path[1] == '/')
        path.erase(0, 1);
    return path;
}
} // namespace

// Turns libcurl's zero for success into 1. It belongs before other calls, as it sets up libcurl
// for the whole process.
PORTAL_EXPORT int PORTAL_Init()
{
    return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

// The name must match exactly. The caller owns the portal and gives it back through
// PORTAL_ReleaseObject.
PORTAL_EXPORT PortalObject PORTAL_CreatePortalByName(const char16_t* name)
{
    if (Utf8(name) != "orvformupload")
        return nullptr;
    return static_cast<Object*>(new Portal);
}

// Answers 1 when the value was taken and 0 for a wrong handle, a null value or an unknown
// parameter. A refused endpoint leaves the earlier one in place.
PORTAL_EXPORT int PORTAL_PortalSetParam(PortalObject object, int parameter, const char16_t* value)
{
    auto* base = static_cast<Object*>(object);
    if (!base || base->kind != Kind::Portal || !value)
        return 0;
    auto* portal = static_cast<Portal*>(base);
    if (parameter == kPortalParamEndpoint)
    {
        const std::string endpoint = Utf8(value);
        if (endpoint.rfind("http://", 0) != 0 && endpoint.rfind("https://", 0) != 0)
            return 0;
        portal->endpoint = endpoint;
        return 1;
    }
    if (parameter == kPortalParamApplicationKey)
    {
        portal->key = Utf8(value);
        return 1;
    }
    return 0;
}

PORTAL_EXPORT int PORTAL_PortalLogin(PortalObject)
{
    return 0;
}

// Null does nothing. A handle may be released only once, and a portal not while it is uploading.
PORTAL_EXPORT void PORTAL_ReleaseObject(void* object)
{
    delete static_cast<Object*>(object);
}

PORTAL_EXPORT void PORTAL_ReleaseString(const char16_t* text)
{
    delete[] text;
}

// No lists or albums exist here, so these four entries answer zero or null whatever they are
// given.
PORTAL_EXPORT int PORTAL_ListGetCount(void*)
{
    return 0;
}

PORTAL_EXPORT void* PORTAL_ListGetAt(void*, int)
{
    return nullptr;
}

PORTAL_EXPORT const char16_t* PORTAL_AlbumGetName(void*)
{
    return nullptr;
}

PORTAL_EXPORT const char16_t* PORTAL_AlbumGetId(void*)
{
    return nullptr;
}

// A null callback turns reports off. The user data has to stay valid for as long as uploads run
// with it.
PORTAL_EXPORT int PORTAL_PortalSetCallback(PortalObject object, PortalCallback callback, void* userData)
{
    auto* base = static_cast<Object*>(object);
    if (!base || base->kind != Kind::Portal)
        return 0;
    auto* portal = static_cast<Portal*>(base);
    portal->callback = callback;
    portal->userData = userData;
    return 1;
}

PORTAL_EXPORT int PORTAL_HttpResponse_getHttpStatusCode(void* object)
{
    auto* base = static_cast<Object*>(object);
    return base && base->kind == Kind::Response ? static_cast<Response*>(base)->status : 0;
}

// Each call makes a new copy for the caller to release. The copy stays valid after the response
// itself is released.
PORTAL_EXPORT const char16_t* PORTAL_HttpResponse_getResponseAsString(void* object)
{
    auto* base = static_cast<Object*>(object);
    if (!base || base->kind != Kind::Response)
        return nullptr;
    return CopyText(static_cast<Response*>(base)->body);
}

PORTAL_EXPORT int PORTAL_CallbackDataGetType(PortalCallbackData data)
{
    return data ? static_cast<CallbackData*>(data)->type : 0;
}

PORTAL_EXPORT const char16_t* PORTAL_CallbackDataGetMessage(PortalCallbackData)
{
    return nullptr;
}

PORTAL_EXPORT int64_t PORTAL_CallbackDataGetTotalBytes(PortalCallbackData data)
{
    return data ? static_cast<CallbackData*>(data)->total : 0;
}

PORTAL_EXPORT int64_t PORTAL_CallbackDataGetCurrentBytes(PortalCallbackData data)
{
    return data ? static_cast<CallbackData*>(data)->current : 0;
}

PORTAL_EXPORT int64_t PORTAL_CallbackDataGetCurrentSpeed(PortalCallbackData data)
{
    return data ? static_cast<CallbackData*>(data)->speed : 0;
}

PORTAL_EXPORT int PORTAL_OrvFormPost_isOrvFormPostPortal(PortalObject object)
{
    auto* base = static_cast<Object*>(object);
    return base && base->kind == Kind::Portal;
}

// Blocks until the transfer ends and calls the callback on the calling thread. Null means that no
// answer was obtained: wrong handle, no endpoint, an item that is not a file, or a failed or
// aborted transfer. An HTTP error such as 500 still gives a response, so the caller must check its
// status.
PORTAL_EXPORT void* PORTAL_OrvFormPost_uploadItem(PortalObject object, const char16_t* item)
{
    auto* base = static_cast<Object*>(object);
    if (!base || base->kind != Kind::Portal)
        return nullptr;
    auto* portal = static_cast<Portal*>(base);
    const std::string path = ItemPath(Utf8(item));
    if (path.empty() || portal->endpoint.empty())
        return nullptr;
    CURL* curl = curl_easy_init();
    if (!curl)
        return nullptr;
    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* key = curl_mime_addpart(form);
    curl_mime_name(key, "key");
    curl_mime_data(key, portal->key.c_str(), CURL_ZERO_TERMINATED);
    curl_mimepart* file = curl_mime_addpart(form);
    curl_mime_name(file, "file");
    // Also sends the last part of the path as the file name, and fails when the file can't be
    // read.
    if (curl_mime_filedata(file, path.c_str()) != CURLE_OK)
    {
        curl_mime_free(form);
        curl_easy_cleanup(curl);
        return nullptr;
    }
    std::string answer;
    // libcurl keeps only pointers to these locals, so they must outlive the perform call.
    Transfer transfer{portal, std::chrono::steady_clock::now()};
    // A header name without a value removes the header. Otherwise libcurl may ask for a "100
    // Continue" on larger posts and wait for it before sending the body.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, portal->endpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // libcurl calls the progress function only when this is switched to 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Keeps libcurl from using signals for its timeouts, which would be a hazard when the upload
    // runs on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMilliseconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMilliseconds);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    // Tested only after everything is freed, so a failed transfer releases the same things as a
    // good one.
    if (result != CURLE_OK)
        return nullptr;
    auto* response = new Response;
    response->status = static_cast<int>(status);
    response->body = Text(answer);
    return static_cast<Object*>(response);
}
