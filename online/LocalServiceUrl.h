#pragma once
// The local app service's addresses (request paths of its HTTP API, its own pages and the
// loopback pages shown in the library's forms) and the start of the service.
#include "online/Helpers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta::app
{
struct product_ref
{
    std::string id;      // UTF-8, required by every builder that names the product in a path
    std::string edition; // UTF-8, may be empty
};
// The running product, from the product context.
product_ref CurrentProductRef();

enum class service_mode
{
    standalone = 0,
};

namespace local_service_url
{
query_map base_query(const product_ref& product);
std::string api_path(const product_ref& product, std::string_view path);
std::string ticket_dialog(const product_ref& product);
std::string update_info(const product_ref& product, std::string_view version, bool force);
std::string update(const product_ref& product);
std::string update_snooze(const product_ref& product);
std::string settings_page();
query_map service_query(const product_ref& product, service_mode mode, std::string_view language);
std::string service_url(int port, std::string_view path, const query_map& query);
std::string ticket_page(int port, const product_ref& product, service_mode mode, std::string_view language,
                        std::string_view ticketId);
} // namespace local_service_url

// Starts the service unless its socket answers or a start was made less than 30 s ago.
bool EnsureAppServiceRunning();
// Runs the desktop's handler of "com.orvanta:" addresses with "--hidden"; true when it started.
bool StartAppService();
// The program that a handler's command runs: an absolute path to a regular file, or empty.
std::string ExecutablePathFromCommand(std::string_view command);
// The command ("Exec") of the desktop entry registered for "com.orvanta:" addresses.
std::string SchemeHandlerCommand();
// Whether this library started the service less than 30 s ago, so that its socket may still come.
bool AppServiceStartUnderWay();
// Forgets the last start, as a freshly loaded library; for tests.
void ResetAppServiceStart();
} // namespace orvanta::app
