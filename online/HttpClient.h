#pragma once
// Plain HTTP to the local app service on 127.0.0.1, at the port the service announced on its
// channel, and the library's one cached client of it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::app::platform
{
struct http_response
{
    int status = 0;
    std::string body;
};

class http_transport
{
public:
    virtual ~http_transport() = default;
    // Any status is returned; a transport failure is a std::runtime_error.
    virtual http_response send(std::string_view method, std::string_view path, const void* body, size_t size,
                               std::string_view contentType) = 0;
};

// How long a request may wait to connect, and how long for each further byte; tests shorten it.
struct http_settings
{
    int timeoutMilliseconds = 30000;
};
http_settings& HttpSettings();

// Bound to 127.0.0.1:port; no proxy, no redirect, only http.
std::unique_ptr<http_transport> make_curl_transport(int port);
} // namespace orvanta::app::platform

namespace orvanta::app
{
using platform::http_response;

class http_client
{
public:
    explicit http_client(int port);
    http_client(std::unique_ptr<platform::http_transport> transport, int port);
    http_client(http_client&& other) noexcept;
    http_client& operator=(http_client&& other) noexcept;

    http_response request(std::string_view method, std::string_view path, const void* body, size_t size,
                          std::string_view contentType);
    http_response get(std::string_view path);
    http_response post(std::string_view path);
    http_response post_json(std::string_view path, std::string_view body);
    http_response post_multipart(std::string_view path, std::string_view body, std::string_view boundary);

    int port() const { return port_; }
    bool failed() const { return failed_; }

private:
    std::unique_ptr<platform::http_transport> transport_;
    int port_ = 0;
    bool failed_ = false;
};

// The cached client: built after a ping, rebuilt after a failed request or a port change.
http_client& GetHttpClient();
int RefreshAppServicePort();
std::optional<int> TryPingAppService();
// Back to the state of a freshly loaded library, for tests.
void ResetHttpClientCache();
} // namespace orvanta::app
