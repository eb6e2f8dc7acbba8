/*
 * Sends HTTP requests to the local app service through libcurl and keeps one client for the
 * library. GetHttpClient pings the service for its port and builds a client on a curl transport;
 * later calls hand out the same client until one of its requests has failed or a ping reports
 * another port. Transport errors are thrown as std::runtime_error whose text names the stage and
 * carries a code. A reference from GetHttpClient lasts only until the cache is emptied or rebuilt.
 */
#include "online/HttpClient.h"

#include "online/AppServiceChannel.h"
#include "online/LocalServiceUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace orvanta::app::platform
{
namespace
{
// The codes the messages carry, as the system's HTTP services name them.
constexpr int kTimeout = 12002;
constexpr int kCannotConnect = 12029;
constexpr int kConnectionError = 12030;
constexpr int kInvalidResponse = 12152;
constexpr int kInvalidParameter = 87;

// Both a connect that takes too long and a stalled transfer arrive as CURLE_OPERATION_TIMEDOUT and
// become 12002. Anything not listed, such as a reset connection, counts as 12030.
int FailureCode(CURLcode code)
{
    switch (code)
    {
    case CURLE_OPERATION_TIMEDOUT: return kTimeout;
    case CURLE_COULDNT_CONNECT: return kCannotConnect;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING: return kInvalidResponse;
    default: return kConnectionError;
    }
}

// The number is joined straight to the text, so the texts bring their own separator: a refused
// connection reads "WinHttpSendRequest failed: 12029".
[[noreturn]] void Fail(const char* text, int code)
{
    throw std::runtime_error(std::string(text) + std::to_string(code));
}

// curl calls this for each received piece; a return other than the full byte count would make it
// abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

class curl_transport final : public http_transport
{
public:
    explicit curl_transport(int port) : base_("http://127.0.0.1:" + std::to_string(port))
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        curl_ = curl_easy_init();
        if (!curl_)
            Fail("WinHttpOpen failed: ", kConnectionError);
    }
    ~curl_transport() override { curl_easy_cleanup(curl_); }
    curl_transport(const curl_transport&) = delete;
    curl_transport& operator=(const curl_transport&) = delete;

    http_response send(std::string_view method, std::string_view path, const void* body, size_t size,
                       std::string_view contentType) override
    {
        // The path and query of the one server; anything else could name another host.
        if (path.empty() || path[0] != '/')
            Fail("WinHttpOpenRequest failed: ", kInvalidParameter);
        // Without the leading slash checked above, a path would run into the port digits: port
        // 5000 and "1/x" would address port 50001.
        const std::string url = base_ + std::string(path);
        const std::string verb(method);
        http_response response;
        // Drops the options of the previous request, among them pointers to a body and response
        // that may be gone, but keeps the open connection for reuse.
        curl_easy_reset(curl_);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Orvanta App SDK/1.0");
        const long timeout = HttpSettings().timeoutMilliseconds;
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        // A server that stops sending for the time-out ends the request.
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded up: 1500 ms gives 2, 30000 gives 30. The minimum of 1 matters
        // because 0 would switch curl's check off.
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeout + 999) / 1000));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response.body);

        // An empty value removes the header; otherwise curl may announce a larger body with
        // Expect: 100-continue and wait for the server's consent.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        // Only a request with a body names its type; curl's own form type is never sent.
        const std::string type = size != 0 ? "Content-Type: " + std::string(contentType) : "Content-Type:";
        headers = curl_slist_append(headers, type.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        if (verb == "GET")
        {
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        }
        else
        {
            curl_easy_setopt(curl_, CURLOPT_POST, 1L);
            // curl does not copy the body, so it must stay alive until the transfer ends. A null
            // pointer would make curl fetch the body from its read callback, hence the empty
            // string.
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, size != 0 ? body : "");
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            if (verb != "POST")
                curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, verb.c_str());
        }
        CURLcode result = curl_easy_perform(curl_);
        // Freed before the checks below, which leave by exception.
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK)
        {
            // A body cut short is a failure too, not a shorter answer.
            if (status != 0)
                Fail("WinHttpReadData failed: ", FailureCode(result));
            // No status arrived, so the bytes sent decide the stage: a refused connection has sent
            // none and is a send failure, a server that stays silent after the request is a
            // receive failure.
            long sent = 0;
            curl_easy_getinfo(curl_, CURLINFO_REQUEST_SIZE, &sent);
            if (sent > 0 && result != CURLE_SEND_ERROR)
                Fail("WinHttpReceiveResponse failed: ", FailureCode(result));
            Fail("WinHttpSendRequest failed: ", FailureCode(result));
        }
        response.status = static_cast<int>(status);
        return response;
    }

private:
    std::string base_;
    CURL* curl_ = nullptr;
};
} // namespace

http_settings& HttpSettings()
{
    static http_settings settings;
    return settings;
}

std::unique_ptr<http_transport> make_curl_transport(int port)
{
    return std::make_unique<curl_transport>(port);
}
} // namespace orvanta::app::platform

namespace orvanta::app
{
http_client::http_client(int port) : http_client(platform::make_curl_transport(port), port)
{
}

http_client::http_client(std::unique_ptr<platform::http_transport> transport, int port)
    : transport_(std::move(transport)), port_(port)
{
}

// The source is left without a transport, and its request throws until another client is moved in.
http_client::http_client(http_client&& other) noexcept
    : transport_(std::move(other.transport_)), port_(other.port_), failed_(other.failed_)
{
}

http_client& http_client::operator=(http_client&& other) noexcept
{
    transport_ = std::move(other.transport_);
    port_ = other.port_;
    failed_ = other.failed_;
    return *this;
}

// A transport failure marks the client, and no later success clears the mark; GetHttpClient
// replaces the client instead. A status such as 500 is a normal answer and sets no mark.
http_response http_client::request(std::string_view method, std::string_view path, const void* body, size_t size,
                                   std::string_view contentType)
{
    if (!transport_)
        throw std::runtime_error("http_client was moved from");
    try
    {
        return transport_->send(method, path, body, size, contentType);
    }
    catch (const std::runtime_error&)
    {
        failed_ = true;
        throw;
    }
}

http_response http_client::get(std::string_view path)
{
    return request("GET", path, nullptr, 0, "application/json");
}

http_response http_client::post(std::string_view path)
{
    return request("POST", path, nullptr, 0, "application/json");
}

http_response http_client::post_json(std::string_view path, std::string_view body)
{
    return request("POST", path, body.data(), body.size(), "application/json");
}

http_response http_client::post_multipart(std::string_view path, std::string_view body, std::string_view boundary)
{
    return request("POST", path, body.data(), body.size(),
                   "multipart/form-data; boundary=" + std::string(boundary));
}

namespace
{
struct client_cache
{
    int port = 0;
    bool valid = false;
    std::optional<http_client> client;
};

client_cache& Cache()
{
    static client_cache cache;
    return cache;
}
} // namespace

http_client& GetHttpClient()
{
    client_cache& cache = Cache();
    if (cache.client && cache.client->failed())
    {
        cache.client.reset();
        cache.valid = false;
    }
    else if (cache.valid && cache.client)
    {
        return *cache.client;
    }
    // Cleared before the steps that can throw, so a failed ping leaves the cache marked empty and
    // the next call tries again.
    cache.valid = false;
    // Without a service and no start of one under way there is nothing to wait for: the channel's
    // wait for the socket is for a service that is still coming up, and would otherwise hold the
    // caller (the program's start) for seconds wherever the maker's service is not installed.
    if (!AppServiceStartUnderWay() && !platform::IsAppServicePipePresent())
        throw std::runtime_error("Service not available: pipe not found");
    int port = platform::PingAppService();
    cache.client.reset();
    cache.client.emplace(port);
    cache.port = port;
    cache.valid = true;
    return *cache.client;
}

// Pings on each call and only drops a client whose port is outdated, say cached 5000 against an
// announced 5001; the next GetHttpClient builds the new one. If the ping throws, the cache stays
// as it was.
int RefreshAppServicePort()
{
    int port = platform::PingAppService();
    client_cache& cache = Cache();
    if (cache.valid && port != cache.port)
    {
        cache.client.reset();
        cache.valid = false;
    }
    return port;
}

std::optional<int> TryPingAppService()
{
    try
    {
        return RefreshAppServicePort();
    }
    catch (...)
    {
        return std::nullopt;
    }
}

// Destroys the cached client, so references handed out earlier become invalid.
void ResetHttpClientCache()
{
    Cache() = client_cache{};
}
} // namespace orvanta::app
