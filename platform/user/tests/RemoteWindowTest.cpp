// Windows of another process of the program through the real calls: found by FindWindowW,
// WM_COPYDATA sent with SendMessageW and answered (with a send back during the send), plain
// messages posted and sent, WM_CLOSE ending the other window.
#include "WindowTestSupport.h"

#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/user/WindowDirectory.h"

#include <cstring>
#include <string>
#include <utility>

namespace wmtest
{
namespace
{
constexpr UINT kPosted = WM_APP + 1, kAskPosted = WM_APP + 2;
const char kReplyText[] = "thanks";

std::u16string OwnerClass(pid_t testProcess)
{
    return u"TvqRemoteOwner-" + Utf8ToUtf16(std::to_string(testProcess));
}

// The other window's title names the test process too: the search by title alone must not find
// the window of another run of the test at the same time (the directory is the user's).
std::u16string OwnerTitle(pid_t testProcess)
{
    return u"Remote owner " + Utf8ToUtf16(std::to_string(testProcess));
}

LRESULT g_posted = -1;

// The other process's window: it answers WM_COPYDATA with 10000 * the length of the path it
// holds + its byte count + what the sender's window answered to a WM_COPYDATA sent back to it; kAskPosted answers with the
// kPosted message that came (wParam * 100 + lParam), or -1 when none came since the last ask.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_COPYDATA:
    {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        COPYDATASTRUCT reply{data->dwData + 1, sizeof kReplyText, const_cast<char*>(kReplyText)};
        const LRESULT answer = SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA,
                                            reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&reply));
        const auto* path = static_cast<const char16_t*>(data->lpData);
        size_t length = 0;
        while (length < data->cbData / 2 && path[length])
            ++length;
        return static_cast<LRESULT>(10000 * length + data->cbData) + answer;
    }
    case kPosted:
        g_posted = static_cast<LRESULT>(wParam * 100) + lParam;
        return 0;
    case kAskPosted:
    {
        // The post was dispatched already, or it waits behind this send.
        MSG posted;
        if (PeekMessageW(&posted, window, kPosted, kPosted, PM_REMOVE))
            DispatchMessageW(&posted);
        return std::exchange(g_posted, -1);
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The other process: its window is published by being made; the test hears "ready" on the pipe.
TEST(Probe, RemoteWindowOwner)
{
    if (!tvqtest::IsProbe())
        GTEST_SKIP() << "runs as the other process of the remote window tests";
    const std::u16string className = Utf8ToUtf16(tvqtest::ProbeArg(0));
    const int ready = std::stoi(tvqtest::ProbeArg(1));
    const std::u16string title = Utf8ToUtf16(tvqtest::ProbeArg(2));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = className.c_str();
    if (!RegisterClassExW(&wc))
        ::_exit(10);
    HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                  200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!window || ::write(ready, "r", 1) != 1)
        ::_exit(11);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    ::_exit(static_cast<int>(msg.wParam));
}

class RemoteWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        owner_ = tvqtest::SpawnProbe("RemoteWindowOwner",
                                     {Utf16ToUtf8(OwnerClass(::getpid())), std::to_string(pipe[1]),
                                      Utf16ToUtf8(OwnerTitle(::getpid()))});
        ::close(pipe[1]);
        char ready = 0;
        EXPECT_EQ(::read(pipe[0], &ready, 1), 1);
        ::close(pipe[0]);
    }
    void TearDown() override
    {
        if (owner_ > 0)
        {
            ::kill(owner_, SIGKILL);
            OwnerExit();
        }
        WindowTest::TearDown();
    }
    int OwnerExit()
    {
        int status = 0;
        const bool ended = ::waitpid(owner_, &status, 0) == owner_;
        owner_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t owner_ = -1;
};

TEST_F(RemoteWindowTest, FoundByClassAndTitleSentCopyDataAndClosed)
{
    const std::u16string className = OwnerClass(::getpid()), ownerTitle = OwnerTitle(::getpid());
    HWND remote = FindWindowW(className.c_str(), nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(tvq::user::WindowDirectory::IsRemote(remote));
    EXPECT_EQ(FindWindowW(className.c_str(), ownerTitle.c_str()), remote);
    EXPECT_EQ(FindWindowW(nullptr, ownerTitle.c_str()), remote);
    EXPECT_EQ(FindWindowW(className.c_str(), u"Another title"), nullptr);
    char16_t title[64] = {};
    EXPECT_EQ(GetWindowTextW(remote, title, 64), static_cast<int>(ownerTitle.size()));
    EXPECT_EQ(std::u16string(title), ownerTitle);

    // The hand-over block of a second instance; the owner sends back to our window meanwhile.
    HWND mine = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    std::string reply;
    WPARAM replyFrom = 0;
    ULONG_PTR replyId = 0;
    CurrentAnswer() = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        if (window != mine || message != WM_COPYDATA)
            return false;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        reply.assign(static_cast<const char*>(data->lpData), data->cbData);
        replyFrom = wParam;
        replyId = data->dwData;
        result = 7;
        return true;
    };
    char16_t path[260] = {};
    std::memcpy(path, u"/home/user/Pictures/a.jpg", sizeof u"/home/user/Pictures/a.jpg");
    COPYDATASTRUCT block{32, sizeof path, path};
    EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(mine), reinterpret_cast<LPARAM>(&block)),
              10000 * 25 + 520 + 7);
    EXPECT_EQ(reply, std::string(kReplyText, sizeof kReplyText));
    EXPECT_EQ(replyId, 33u);
    EXPECT_EQ(replyFrom, reinterpret_cast<WPARAM>(remote));

    // Plain numbers cross both ways; pointers do not.
    EXPECT_TRUE(PostMessageW(remote, kPosted, 7, 8));
    EXPECT_EQ(SendMessageW(remote, kAskPosted, 0, 0), 708);
    EXPECT_EQ(SendMessageW(remote, kAskPosted, 0, 0), -1);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(PostMessageW(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
    EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, 0), 0);

    // "-exit": WM_CLOSE until no window of the class is left.
    SendMessageW(remote, WM_CLOSE, 0, 0);
    EXPECT_EQ(FindWindowW(className.c_str(), nullptr), nullptr);
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(remote, kPosted, 1, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(OwnerExit(), 0);
}
} // namespace
} // namespace wmtest
