#pragma once
// What the tests of the service's channel and HTTP client share: a private runtime folder with
// the fake service in it, and a clock that moves only when the library sleeps.
#include "online/AppServiceChannel.h"
#include "online/HttpClient.h"
#include "online/LocalServiceUrl.h"
#include "online/tests/FakeAppService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace servicetest
{
namespace app = orvanta::app;
namespace platform = orvanta::app::platform;

// Time in ms that advances by each sleep of the library; a hook sees every sleep.
struct FakeClock
{
    uint64_t now = 0;
    std::vector<uint32_t> sleeps;
    std::function<void(uint64_t)> onSleep;
    platform::service_clock Clock()
    {
        return {[this] { return now; }, [this](uint32_t ms) {
                    sleeps.push_back(ms);
                    now += ms;
                    if (onSleep)
                        onSleep(now);
                }};
    }
};

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tvq-online-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        socketPath = (folder / "orvanta_app_service").string();
        platform::ServiceChannelSettings() = {socketPath, clock.Clock(), 2000};
        platform::HttpSettings().timeoutMilliseconds = 1000;
        app::ResetHttpClientCache();
        app::ResetAppServiceStart();
    }
    void TearDown() override
    {
        http.Stop();
        service.Finish();
        app::ResetHttpClientCache();
        platform::ServiceChannelSettings() = {};
        platform::HttpSettings() = {};
        std::filesystem::remove_all(folder);
    }
    // The service on its socket, announcing the HTTP server's port.
    void StartService(fakeservice::HttpServer::handler answer)
    {
        int port = http.Start(std::move(answer));
        ASSERT_NE(port, 0);
        ASSERT_TRUE(service.Start(socketPath));
        service.SetPort(port);
    }
    std::vector<fakeservice::HttpRequest> Requests() { return http.Requests(); }

    std::filesystem::path folder;
    std::string socketPath;
    FakeClock clock;
    fakeservice::SocketService service;
    fakeservice::HttpServer http;
};
} // namespace servicetest
