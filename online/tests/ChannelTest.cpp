// The service's channel against the fake service: the ping's bytes, the reply's framing and
// limits, the retry schedule and the busy path on the test's clock, and a peer that misbehaves.
#include "online/tests/ServiceTestSupport.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>

namespace servicetest
{
namespace
{
using fakeservice::Frame;
using fakeservice::SocketService;

// Turns the outcome into text, so a ping that unexpectedly succeeds fails the comparison with a
// readable "no error" instead of an exception.
std::string PingError()
{
    try
    {
        platform::PingAppService();
        return "no error";
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

using ChannelTest = ServiceTest;

TEST_F(ChannelTest, ThePingIsEighteenBytesAndTheReplyGivesThePort)
{
    ASSERT_TRUE(service.Start(socketPath));
    service.SetReply(Frame(R"({"version":"2.1","port":52100,"extra":[1,2]})"));
    EXPECT_EQ(platform::PingAppService(), 52100);
    ASSERT_EQ(service.Requests().size(), 1u);
    // Four length bytes, low byte first, come before the 14 characters of JSON: 0x0E is 14, and 4
    // + 14 = 18. The explicit size is needed because the literal contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(service.Requests()[0], std::string("\x0E\x00\x00\x00{\"cmd\":\"ping\"}", 18));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ChannelTest, RepliesAndTheirOutcomes)
{
    // The object takes 13 characters, so the spaces bring the body to exactly 65536 bytes, the
    // largest accepted. Trailing blanks are valid JSON.
    const std::string padded = R"({"port":4711})" + std::string(65536 - 13, ' ');
    // A second argument to Frame announces a length different from the body's: 65537 with no body
    // shows that the limit is tested on the length alone, and 14 with four bytes sent breaks off
    // inside the body. Port 117636 is 65536 + 52100, so cutting it to 16 bits would pass as a
    // plausible port; the test demands an error instead.
    struct Case
    {
        const char* name;
        std::string reply;
        std::string expected; // the port in decimal or the error text's beginning
    } cases[] = {
        {"integer", Frame(R"({"port":52100})"), "52100"},
        {"floating value truncated", Frame(R"({"port":52100.9})"), "52100"},
        {"true reads as 1", Frame(R"({"port":true})"), "1"},
        {"exactly 65536 bytes", Frame(padded), "4711"},
        {"65537 bytes refused before the body", Frame("", 65537), "Ping reply too large: 65537 bytes"},
        {"empty reply", Frame(""), "Failed to parse ping response: [json.exception.parse_error"},
        {"port as text", Frame(R"({"port":"52100"})"), "Failed to parse ping response: type must be number"},
        {"no port", Frame(R"({"name":"x"})"), "Failed to parse ping response: [json.exception.out_of_range"},
        {"top level array", Frame(R"([52100])"), "Failed to parse ping response: [json.exception.type_error"},
        {"null port", Frame(R"({"port":null})"), "Failed to parse ping response: type must be number"},
        {"invalid UTF-8", Frame("{\"port\":1,\"n\":\"\xC3\x28\"}"), "Failed to parse ping response: [json.exception.parse_error"},
        {"port 0", Frame(R"({"port":0})"), "Failed to parse ping response: port 0 is not a TCP port"},
        {"port past 16 bits", Frame(R"({"port":117636})"), "Failed to parse ping response: port 117636"},
        {"huge floating port", Frame(R"({"port":1e300})"), "Failed to parse ping response: port"},
        {"closed inside the length", std::string("\x05\x00", 2), "Pipe disconnected during read"},
        {"closed inside the body", Frame("{\"po", 14), "Pipe disconnected during read"},
        {"closed without a byte", "", "Pipe disconnected during read"},
    };
    ASSERT_TRUE(service.Start(socketPath));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        service.SetReply(c.reply);
        std::string outcome;
        try
        {
            outcome = std::to_string(platform::PingAppService());
        }
        catch (const std::runtime_error& error)
        {
            outcome = error.what();
        }
        // The expected text is compared as a beginning because the JSON library's own wording
        // follows it; the full outcome is printed on failure.
        EXPECT_EQ(outcome.substr(0, c.expected.size()), c.expected) << outcome;
    }
}

TEST_F(ChannelTest, AServiceThatNeverAnswersEndsTheReadAfterItsTimeOut)
{
    // The limit is shortened so that the test waits about 100 ms for the silent service.
    platform::ServiceChannelSettings().ioTimeoutMilliseconds = 100;
    ASSERT_TRUE(service.Start(socketPath));
    service.SetReply("", SocketService::mode::silent);
    EXPECT_EQ(PingError(), "Pipe read failed: 121");
}

TEST_F(ChannelTest, WithoutTheServiceTheRetriesRunFiveSecondsOnTheClock)
{
    std::vector<uint64_t> attempts;
    EXPECT_EQ(PingError(), "Service not available: pipe not found");
    // The pause doubles from 100 and is capped at 500: 100 + 200 + 400 + 9 * 500 = 5200. Eleven
    // pauses reach 4700, still under five seconds, and the twelfth goes past them.
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 200, 400, 500, 500, 500, 500, 500, 500, 500, 500, 500}));
    EXPECT_EQ(clock.now, 5200u);
    EXPECT_FALSE(platform::IsAppServicePipePresent());
    EXPECT_FALSE(app::TryPingAppService().has_value());
}

TEST_F(ChannelTest, AServiceAppearingAfter250MillisecondsIsReachedOnTheThirdAttempt)
{
    // Attempts fall at 0, 100 and 300 on the test's clock. The hook sees 100 after the first pause
    // and 300 after the second, so the service starts just before the third attempt; the presence
    // test keeps it from being started twice.
    clock.onSleep = [&](uint64_t now) {
        if (now >= 250 && !platform::IsAppServicePipePresent())
        {
            ASSERT_TRUE(service.Start(socketPath));
            service.SetReply(Frame(R"({"port":8080})"));
        }
    };
    EXPECT_EQ(platform::PingAppService(), 8080);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 200}));
}

TEST_F(ChannelTest, AStaleSocketFileCountsAsNoService)
{
    ASSERT_TRUE(service.Start(socketPath, 8, false));
    // Closing the listener leaves its socket file on disk, so the path exists but nothing accepts
    // a connection there.
    close(service.ListeningFd());
    EXPECT_FALSE(platform::IsAppServicePipePresent());
    EXPECT_EQ(PingError(), "Service not available: pipe not found");
}

TEST_F(ChannelTest, AServiceOfAnotherUserIsRefused)
{
    // Changing to another user id in the child needs root, so the test is skipped for other users.
    if (geteuid() != 0)
        GTEST_SKIP() << "only the administrator can play another user's service";
    // A folder where another user may put a socket, and that user's service in it.
    char pattern[] = "/tmp/tvq-online-shared-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path open = pattern;
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const std::string path = (open / "orvanta_app_service").string();
    platform::ServiceChannelSettings().socketPath = path;
    // Through this pipe the child reports that its service listens and has its reply set; without
    // it the parent might ping too early and see no service.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0)
    {
        SocketService other;
        // The child leaves through _exit on its paths so that it does not run the test program's
        // own cleanup a second time.
        if (setuid(65534) != 0)
            _exit(1);
        if (!other.Start(path))
            _exit(2);
        other.SetReply(Frame(R"({"port":4444})"));
        (void)!write(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early ends the poll at once: the read
    // then returns 0 and the assertion fails without the full wait.
    close(ready[1]);
    char c = 0;
    pollfd entry{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, fakeservice::kWaitLimit), 1);
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(PingError(), "Failed to open pipe: 5");
    kill(child, SIGKILL);
    // The child is reaped before its folder is removed, so no process is left behind and none
    // still uses the socket.
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(open);
}

// A service that never accepts: its queue fills, and further connections are busy.
class BusyTest : public ChannelTest
{
protected:
    void Fill()
    {
        ASSERT_TRUE(service.Start(socketPath, 0, false));
        // Even a backlog of 0 lets a connection or so wait, so connections are added until a
        // non-blocking connect reports EAGAIN, the sign of a full queue. Eight tries bound the
        // loop.
        for (int i = 0; i < 8; ++i)
        {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
            int made = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            if (made != 0 && errno == EAGAIN)
            {
                close(fd);
                break;
            }
            // The descriptor stays open because closing it would give up its connection; TearDown
            // closes them all.
            queued.push_back(fd);
        }
        ASSERT_FALSE(queued.empty());
    }
    void TearDown() override
    {
        for (int fd : queued)
            close(fd);
        ChannelTest::TearDown();
    }
    std::vector<int> queued;
};

TEST_F(BusyTest, ABusyServiceIsWaitedForTwentySecondsThenFails)
{
    Fill();
    EXPECT_TRUE(platform::IsAppServicePipePresent());
    EXPECT_EQ(PingError(), "WaitNamedPipeW failed: 121");
    // The whole wait runs on the test's clock, so the twenty seconds cost almost no real time.
    EXPECT_EQ(clock.now, 20000u);
}

TEST_F(BusyTest, APlaceFreedDuringTheWaitIsTaken)
{
    Fill();
    int accepted = -1;
    clock.onSleep = [&](uint64_t now) {
        if (now >= 3000 && accepted < 0)
        {
            // The service takes the waiting connections off its queue, which frees it.
            fcntl(service.ListeningFd(), F_SETFL, O_NONBLOCK);
            // The listener was made non-blocking so that this loop ends with -1 once the queue is
            // empty. The accepted ends are kept with the others to be closed in TearDown.
            while ((accepted = accept4(service.ListeningFd(), nullptr, nullptr, SOCK_NONBLOCK)) >= 0)
                queued.push_back(accepted);
            // The loop leaves a negative value, so a positive one is set to stop later pauses from
            // draining the queue again.
            accepted = 1;
        }
    };
    std::unique_ptr<platform::ipc_channel> channel = platform::OpenAppServiceChannel();
    EXPECT_NE(channel, nullptr);
    // Bounds are used instead of an exact time: the channel must open after the queue was freed at
    // 3000 or later, but before the twenty-second limit.
    EXPECT_GE(clock.now, 3000u);
    EXPECT_LT(clock.now, 20000u);
}
} // namespace
} // namespace servicetest
