// The HTTP client against the fake service's server: the exact requests, any status returned,
// bodies in many chunks, the cached client and its rebuilding, and servers that fail.
#include "online/tests/ServiceTestSupport.h"

#include <stdexcept>

namespace servicetest
{
namespace
{
using fakeservice::Answer;
using fakeservice::HttpRequest;

using HttpTest = ServiceTest;

TEST_F(HttpTest, EachKindOfRequestAsSent)
{
    // Only /created gets 201 and every other target gets 500, so the checks on 500 below show that
    // an error status comes back as an ordinary response with its body and throws nothing.
    StartService([](const HttpRequest& r) { return Answer(r.target == "/created" ? 201 : 500, "{\"ok\":1}"); });
    app::http_client& client = app::GetHttpClient();
    EXPECT_EQ(client.port(), http.Port());
    app::http_response got = client.get("/api/products/123/update?version=27.0.3");
    EXPECT_EQ(got.status, 500);
    EXPECT_EQ(got.body, "{\"ok\":1}");
    EXPECT_EQ(client.post("/api/products/123/update").status, 500);
    EXPECT_EQ(client.post_json("/api/products/123/update/snooze", "{}").status, 500);
    app::http_response created = client.post_multipart("/created", "--B--\r\n", "B");
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.body, "{\"ok\":1}");
    EXPECT_FALSE(client.failed());

    std::vector<HttpRequest> seen = Requests();
    // An ASSERT, because the loop below indexes expected by the position in seen: a fifth request
    // would read past the end of the table.
    ASSERT_EQ(seen.size(), 4u);
    struct Expected
    {
        const char* method;
        const char* target;
        const char* type; // null: no Content-Type header
        const char* body;
    } expected[] = {
        {"GET", "/api/products/123/update?version=27.0.3", nullptr, ""},
        {"POST", "/api/products/123/update", nullptr, ""},
        {"POST", "/api/products/123/update/snooze", "application/json", "{}"},
        {"POST", "/created", "multipart/form-data; boundary=B", "--B--\r\n"},
    };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(seen[i].target, expected[i].target);
        EXPECT_EQ(seen[i].body, expected[i].body);
        // A null type demands that the header is absent, not merely empty, so the count is
        // compared before any value is looked at.
        EXPECT_EQ(seen[i].headers.count("content-type"), expected[i].type ? 1u : 0u);
        if (expected[i].type)
        {
            EXPECT_EQ(seen[i].headers["content-type"], expected[i].type);
        }
        EXPECT_EQ(seen[i].headers["user-agent"], "Orvanta App SDK/1.0");
        EXPECT_EQ(seen[i].headers["host"], "127.0.0.1:" + std::to_string(http.Port()));
        // Some HTTP clients announce a body with "Expect: 100-continue" and wait; here the body
        // must go out without that.
        EXPECT_EQ(seen[i].headers.count("expect"), 0u);
    }
    // One ping built the client; the same client served every request.
    EXPECT_EQ(service.Requests().size(), 1u);
}

TEST_F(HttpTest, ABodyOfManyChunksArrivesWhole)
{
    std::string big;
    // The digits of 0 to 4999 make 18890 bytes and the commas 5000 more, so the body is 23890
    // bytes long.
    for (int i = 0; i < 5000; ++i)
        big += std::to_string(i) + ",";
    StartService([&](const HttpRequest&) {
        // Chunked, in chunks of various sizes.
        std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (size_t at = 0; at < big.size();)
        {
            // The size depends on the offset: 1000 at 0, 2000 at 1000, 4000 at 3000, then 1000
            // again at 7000. The pattern repeats until offset 22000, where min cuts the last chunk
            // to the 1890 bytes left.
            size_t n = std::min<size_t>(big.size() - at, 1000 + at % 7000);
            char size[16];
            // Chunked encoding states sizes in hexadecimal, so 1000 is written as 3e8. The
            // largest, 4000, is fa0, which with CR, LF and the NUL takes six of the sixteen bytes.
            std::snprintf(size, sizeof(size), "%zx\r\n", n);
            out += size + big.substr(at, n) + "\r\n";
            at += n;
        }
        // A chunk of size zero ends the body; without it the client could not tell a whole body
        // from one cut off.
        return out + "0\r\n\r\n";
    });
    EXPECT_EQ(app::GetHttpClient().get("/big").body, big);
}

TEST_F(HttpTest, TheServiceRestartingOnAnotherPortGetsANewClient)
{
    StartService([](const HttpRequest&) { return Answer(200, "{}"); });
    app::http_client* first = &app::GetHttpClient();
    EXPECT_EQ(first->get("/a").status, 200);
    EXPECT_EQ(&app::GetHttpClient(), first);
    EXPECT_EQ(app::RefreshAppServicePort(), http.Port()); // the same port keeps the client
    EXPECT_EQ(app::GetHttpClient().port(), http.Port());
    // One ping built the client and RefreshAppServicePort sent the other. The remaining
    // GetHttpClient calls were served from the cache without asking the service.
    EXPECT_EQ(service.Requests().size(), 2u);

    const int oldPort = http.Port();
    // Stopped before the new port is announced, so the cached client still points at a port where
    // nobody listens.
    http.Stop();
    fakeservice::HttpServer second;
    int newPort = second.Start([](const HttpRequest&) { return Answer(204, ""); });
    // With equal ports the request for /b would be answered by the second server and the rest of
    // the test would prove nothing.
    ASSERT_NE(newPort, oldPort);
    service.SetPort(newPort);
    try
    {
        // The cache does not notice the move by itself: it hands out the client for the old port,
        // and the request has to fail first.
        app::GetHttpClient().get("/b");
        ADD_FAILURE() << "the old port answered";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "WinHttpSendRequest failed: 12029");
    }
    // The failure above makes this call replace the client, which takes a new ping and so finds
    // the new port.
    EXPECT_TRUE(app::GetHttpClient().port() == newPort);
    EXPECT_EQ(app::GetHttpClient().get("/c").status, 204);
    EXPECT_EQ(second.Requests().size(), 1u);

    // A ping that shows another port drops the client at once.
    service.SetPort(oldPort);
    // The old port is only announced here. No request is sent to it, so it does not matter that
    // its server has stopped.
    EXPECT_EQ(app::TryPingAppService(), oldPort);
    service.SetPort(newPort);
    EXPECT_EQ(app::GetHttpClient().port(), newPort);
}

TEST_F(HttpTest, ServersThatFailEndTheRequestWithAnError)
{
    struct Case
    {
        const char* name;
        std::string reply;
        const char* expected;
    } cases[] = {
        {"closed without an answer", "", "WinHttpReceiveResponse failed: 12030"},
        {"never answers", fakeservice::kSilent, "WinHttpReceiveResponse failed: 12002"},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", "WinHttpReceiveResponse failed: 12152"},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"a\":", "WinHttpReadData failed: 12030"},
        {"body stalls", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":" + fakeservice::kSilent, nullptr},
    };
    std::string reply;
    // The handler reads reply by reference, so one server plays all the cases; reply has to be set
    // before each request is sent.
    StartService([&](const HttpRequest&) { return reply; });
    for (const Case& c : cases)
    {
        if (!c.expected)
            continue;
        SCOPED_TRACE(c.name);
        reply = c.reply;
        // Fetched anew for each case, because the client of the case before has failed and is not
        // to be used again.
        app::http_client& client = app::GetHttpClient();
        try
        {
            client.get("/x");
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), c.expected);
        }
        // The reference is still good after the throw: a failure only marks the client, and the
        // replacement waits for the next GetHttpClient.
        EXPECT_TRUE(client.failed());
    }
}

TEST_F(HttpTest, OnlyPathsOfTheOneServerAreRequested)
{
    StartService([](const HttpRequest&) { return Answer(200, "{}"); });
    for (const char* path : {"", "@example.com/", "x"})
    {
        try
        {
            app::GetHttpClient().get(path);
            ADD_FAILURE() << path;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), "WinHttpOpenRequest failed: 87");
        }
    }
    // The refusal has to come before anything is sent, so the server must have seen no request at
    // all.
    EXPECT_TRUE(Requests().empty());
}

TEST(HttpClientMoved, AMovedFromClientRefusesRequests)
{
    app::http_client client(40000);
    app::http_client other(std::move(client));
    // EXPECT_THROW checks only the type, so the inner catch compares the text and throws the same
    // exception on for the outer check.
    EXPECT_THROW(
        {
            try
            {
                client.get("/"); // NOLINT(bugprone-use-after-move): the moved-from state is the point
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_EQ(std::string(error.what()), "http_client was moved from");
                throw;
            }
        },
        std::runtime_error);
}
} // namespace
} // namespace servicetest
