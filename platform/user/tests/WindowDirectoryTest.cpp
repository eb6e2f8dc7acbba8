// The per-user directory of top-level windows between two processes: finding, WM_COPYDATA,
// posts, processes that ended, peers of other users and hostile requests.
#include "platform/user/WindowDirectory.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

using tvq::user::WindowDirectory;
using Result = WindowDirectory::Result;

namespace
{
constexpr UINT kWmClose = 0x0010, kWmSetText = 0x000C, kWmCopyData = 0x004A, kWmApp = 0x8000;
const HWND kMainWindow = reinterpret_cast<HWND>(0x10005);
const HWND kScannerWindow = reinterpret_cast<HWND>(0x20007);

HWND Handle(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

// Another process with a directory of its own in the folder, two windows published, driven by
// one-letter commands; its handler reports every message as a line and answers a send with
// 1000 + dwData + the byte count.
class DirectoryChild
{
public:
    explicit DirectoryChild(const std::string& folder, bool blockSends = false)
    {
        int commands[2], reports[2], gate[2];
        EXPECT_EQ(::pipe(commands), 0);
        EXPECT_EQ(::pipe(reports), 0);
        EXPECT_EQ(::pipe(gate), 0);
        pid_ = tvqtest::SpawnProbe("DirectoryChild", {folder, std::to_string(commands[0]), std::to_string(reports[1]),
                                             std::to_string(blockSends ? gate[0] : -1)});
        ::close(commands[0]);
        ::close(reports[1]);
        ::close(gate[0]);
        commands_ = commands[1];
        gate_ = gate[1];
        reports_ = ::fdopen(reports[0], "r");
        EXPECT_EQ(ReadLine(), "ready");
    }
    ~DirectoryChild()
    {
        if (pid_ > 0)
        {
            Command('q');
            Wait();
        }
        ::close(commands_);
        ::close(gate_);
        std::fclose(reports_);
    }

    // Lets a send held by a blocking child go on.
    void Release()
    {
        EXPECT_EQ(::write(gate_, "g", 1), 1);
    }

    pid_t Pid() const { return pid_; }
    void Command(char c)
    {
        EXPECT_EQ(::write(commands_, &c, 1), 1);
    }
    std::string ReadLine()
    {
        char line[256];
        if (!std::fgets(line, sizeof line, reports_))
            return "(none)";
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Wait();
    }

    [[noreturn]] static void RunChild(const std::string& folder, int commands, int reports, int gate);

private:
    void Wait()
    {
        int status;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int gate_ = -1;
    std::FILE* reports_ = nullptr;
};

void DirectoryChild::RunChild(const std::string& folder, int commands, int reports, int gate)
{
    auto report = [reports](const std::string& line)
    {
        const std::string text = line + "\n";
        if (::write(reports, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ::_exit(3);
    };
    {
        WindowDirectory directory(folder);
        directory.SetIncomingHandler(
            [&](const WindowDirectory::IncomingMessage& m) -> LRESULT
            {
                char line[200];
                if (m.sent)
                {
                    unsigned sum = 0;
                    for (unsigned char b : m.bytes)
                        sum = sum * 31 + b;
                    std::snprintf(line, sizeof line, "send %lx %u %zu %u %d", reinterpret_cast<unsigned long>(m.target),
                                  m.message, m.bytes.size(), sum, WindowDirectory::IsRemote(Handle(m.wParam)) ? 1 : 0);
                    report(line);
                    char go;
                    if (gate >= 0 && ::read(gate, &go, 1) != 1)
                        ::_exit(4);
                    // Answer the sender's own window, as a single-instance hand-over does.
                    if (m.wParam)
                        directory.Post(Handle(m.wParam), kWmApp + 1, 11, 12);
                    return static_cast<LRESULT>(1000 + m.copyDataId + m.bytes.size());
                }
                std::snprintf(line, sizeof line, "post %lx %u %lu %ld", reinterpret_cast<unsigned long>(m.target),
                              m.message, static_cast<unsigned long>(m.wParam), static_cast<long>(m.lParam));
                report(line);
                return 0;
            });
        directory.Publish(kMainWindow, u"TVQ27Class", u"Orvanta Main", true);
        directory.Publish(kScannerWindow, u"TVQScan32Class", u"Scanner", false);
        report("ready");
        for (char c; ::read(commands, &c, 1) == 1 && c != 'q';)
        {
            if (c == 'w')
                directory.Withdraw(kMainWindow);
            if (c == 't')
                directory.Update(kScannerWindow, u"Scanning", true);
            report("done");
        }
    }
    ::_exit(0);
}

// The child's side, run only when this program is started as a DirectoryChild.
TEST(Probe, DirectoryChild)
{
    if (!tvqtest::IsProbe())
        GTEST_SKIP() << "runs as the other process of the directory tests";
    DirectoryChild::RunChild(tvqtest::ProbeArg(0), std::stoi(tvqtest::ProbeArg(1)), std::stoi(tvqtest::ProbeArg(2)),
                             std::stoi(tvqtest::ProbeArg(3)));
}

class WindowDirectoryTest : public ::testing::Test
{
protected:
    std::vector<WindowDirectory::RemoteWindow> Find(const char16_t* className, const char16_t* title)
    {
        std::u16string c = className ? className : u"", t = title ? title : u"";
        return directory.Find(className ? &c : nullptr, title ? &t : nullptr);
    }
    size_t SocketCount()
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            count += entry.path().extension() == ".sock";
        return count;
    }

    tvqtest::TestFolder folder;
    WindowDirectory directory{folder.Native()};
};

TEST_F(WindowDirectoryTest, FindsTheWindowsOfAnotherProcessByClassAndTitle)
{
    directory.Publish(Handle(0x30001), u"TVQ27Class", u"Orvanta Main", true); // this process's own
    DirectoryChild child(folder.Native());

    auto main = Find(u"tvq27class", nullptr);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].title, u"Orvanta Main");
    EXPECT_EQ(main[0].pid, child.Pid());
    EXPECT_TRUE(main[0].visible);
    EXPECT_TRUE(WindowDirectory::IsRemote(main[0].handle));
    EXPECT_FALSE(WindowDirectory::IsRemote(kMainWindow));
    EXPECT_FALSE(WindowDirectory::IsRemote(nullptr));

    auto scanner = Find(nullptr, u"SCANNER");
    ASSERT_EQ(scanner.size(), 1u);
    EXPECT_EQ(scanner[0].className, u"TVQScan32Class");
    EXPECT_FALSE(scanner[0].visible);
    EXPECT_NE(scanner[0].handle, main[0].handle);
    EXPECT_TRUE(Find(u"TVQ27Class", u"Orvanta").empty());
    EXPECT_EQ(Find(nullptr, nullptr).size(), 2u);
    EXPECT_EQ(Find(u"TVQ27Class", nullptr)[0].handle, main[0].handle); // one handle per window

    child.Command('t');
    EXPECT_EQ(child.ReadLine(), "done");
    WindowDirectory::RemoteWindow described;
    ASSERT_TRUE(directory.Describe(scanner[0].handle, described));
    EXPECT_EQ(described.title, u"Scanning");
    EXPECT_TRUE(described.visible);

    child.Command('w');
    EXPECT_EQ(child.ReadLine(), "done");
    EXPECT_TRUE(Find(u"TVQ27Class", nullptr).empty());
    EXPECT_FALSE(directory.Describe(main[0].handle, described));
    LRESULT result = 0;
    EXPECT_EQ(directory.SendCopyData(main[0].handle, nullptr, 1, "x", 1, INFINITE, result), Result::NoWindow);
}

TEST_F(WindowDirectoryTest, CopyDataArrivesWithItsIdAndTheAnswerComesBack)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<WindowDirectory::IncomingMessage> received;
    directory.SetIncomingHandler(
        [&](const WindowDirectory::IncomingMessage& m) -> LRESULT
        {
            std::lock_guard guard(lock);
            received.push_back(m);
            arrived.notify_all();
            return 0;
        });
    const HWND mine = Handle(0x30001);
    directory.Publish(mine, u"TVQ27Class", u"Second instance", false);
    DirectoryChild child(folder.Native());
    auto main = Find(u"TVQ27Class", u"Orvanta Main");
    ASSERT_EQ(main.size(), 1u);

    std::string block(520, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    unsigned sum = 0;
    for (unsigned char b : block)
        sum = sum * 31 + b;
    LRESULT result = 0;
    ASSERT_EQ(directory.SendCopyData(main[0].handle, mine, 0x1234, block.data(), block.size(), INFINITE, result),
              Result::Delivered);
    EXPECT_EQ(result, 1000 + 0x1234 + 520);
    EXPECT_EQ(child.ReadLine(), "send 10005 74 520 " + std::to_string(sum) + " 1");

    // The receiver answered through the sender's handle it was given.
    std::unique_lock wait(lock);
    arrived.wait(wait, [&] { return !received.empty(); });
    EXPECT_EQ(received[0].target, mine);
    EXPECT_EQ(received[0].message, kWmApp + 1);
    EXPECT_EQ(received[0].wParam, 11u);
    EXPECT_EQ(received[0].lParam, 12);
    EXPECT_FALSE(received[0].sent);
}

TEST_F(WindowDirectoryTest, PlainPostsArriveAndPointerMessagesAreRefused)
{
    DirectoryChild child(folder.Native());
    auto scanner = Find(u"TVQScan32Class", nullptr);
    ASSERT_EQ(scanner.size(), 1u);
    EXPECT_EQ(directory.Post(scanner[0].handle, kWmApp + 629, 7, -8), Result::Delivered);
    EXPECT_EQ(child.ReadLine(), "post 20007 33397 7 -8");
    EXPECT_EQ(directory.Post(scanner[0].handle, kWmClose, 0, 0), Result::Delivered);
    EXPECT_EQ(child.ReadLine(), "post 20007 16 0 0");

    LRESULT answer = 0;
    EXPECT_EQ(directory.Send(scanner[0].handle, kWmClose, 3, 4, INFINITE, answer), Result::Delivered);
    EXPECT_EQ(answer, 1000);
    EXPECT_EQ(child.ReadLine(), "send 20007 16 0 0 0");

    EXPECT_EQ(directory.Send(scanner[0].handle, kWmSetText, 0, 0x1000, INFINITE, answer), Result::Refused);
    EXPECT_EQ(directory.Post(scanner[0].handle, kWmSetText, 0, 0x1000), Result::Refused);
    EXPECT_EQ(directory.Post(scanner[0].handle, kWmCopyData, 0, 0x1000), Result::Refused);
    EXPECT_EQ(directory.Post(Handle(0x10005), kWmClose, 0, 0), Result::NoWindow); // not a remote handle
    EXPECT_EQ(directory.Post(Handle(WindowDirectory::kRemoteTag | 999), kWmClose, 0, 0), Result::NoWindow);
    LRESULT result;
    EXPECT_EQ(directory.SendCopyData(scanner[0].handle, nullptr, 0, nullptr, WindowDirectory::kMaxCopyDataBytes + 1,
                                     INFINITE, result),
              Result::Refused);
    EXPECT_EQ(directory.SendCopyData(scanner[0].handle, nullptr, 5, nullptr, 0, INFINITE, result), Result::Delivered);
    EXPECT_EQ(result, 1005);
    EXPECT_EQ(child.ReadLine(), "send 20007 74 0 0 0");
}

TEST_F(WindowDirectoryTest, ASendTimesOutWhileTheReceiverDoesNotAnswer)
{
    DirectoryChild child(folder.Native(), true);
    auto main = Find(u"TVQ27Class", nullptr);
    ASSERT_EQ(main.size(), 1u);
    LRESULT result = 0;
    EXPECT_EQ(directory.SendCopyData(main[0].handle, nullptr, 1, "abc", 3, 1, result), Result::TimedOut);
    EXPECT_EQ(child.ReadLine(), "send 10005 74 3 " + std::to_string((97u * 31 + 98) * 31 + 99) + " 0");
    child.Release();
}

TEST_F(WindowDirectoryTest, SocketsOfProcessesThatEndedAreSkippedAndRemoved)
{
    std::vector<WindowDirectory::RemoteWindow> before;
    {
        DirectoryChild crashed(folder.Native());
        before = Find(u"TVQ27Class", nullptr);
        ASSERT_EQ(before.size(), 1u);
        crashed.Kill();
    }
    // A socket left by a process whose id now belongs to a live process (here the first one).
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder.Native("1.sock");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    tvqtest::WriteBytes(folder.Native("notes.txt"), "not a socket");
    EXPECT_EQ(SocketCount(), 2u);

    DirectoryChild alive(folder.Native());
    auto found = Find(u"TVQ27Class", nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, alive.Pid());
    EXPECT_EQ(SocketCount(), 1u);
    EXPECT_EQ(directory.Post(before[0].handle, kWmClose, 0, 0), Result::NoWindow);
}

TEST_F(WindowDirectoryTest, HostileRequestsAreSurvived)
{
    DirectoryChild child(folder.Native());
    const std::string path = folder.Native(std::to_string(child.Pid()) + ".sock");
    const std::string requests[] = {
        std::string("\xff\xff\xff\xff", 4),                        // a frame longer than any
        std::string("\x05\x00\x00\x00\x02\x05\x00", 7),            // cut short
        std::string("\x01\x00\x00\x00\x09", 5),                    // unknown request
        std::string("\x0d\x00\x00\x00\x02", 5) + std::string(8, '\x05') + std::string("\xff\xff\xff\x7f", 4),
        std::string("\x01\x00\x00\x00\x03", 5),                    // a post without its fields
    };
    for (const std::string& request : requests)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ::shutdown(fd, SHUT_WR);
        char answer[64];
        while (::recv(fd, answer, sizeof answer, 0) > 0)
        {
        }
        ::close(fd);
    }
    EXPECT_EQ(Find(nullptr, nullptr).size(), 2u);
}

TEST(WindowDirectoryPeers, OnlyTheSameUserCounts)
{
    ucred same{1, ::geteuid(), ::getegid()};
    ucred other{1, ::geteuid() + 1, ::getegid()};
    EXPECT_TRUE(WindowDirectory::IsSameUser(same));
    EXPECT_FALSE(WindowDirectory::IsSameUser(other));
}

// The other user's process: it publishes a window and finds none of this user's.
TEST(Probe, ForeignUser)
{
    if (!tvqtest::IsProbe())
        GTEST_SKIP() << "runs as the other user's process of the directory tests";
    const int ready = std::stoi(tvqtest::ProbeArg(1)), go = std::stoi(tvqtest::ProbeArg(2));
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(10);
    int verdict = 0;
    {
        WindowDirectory theirs(tvqtest::ProbeArg(0));
        theirs.Publish(Handle(0x40001), u"TVQ27Class", u"Theirs", true);
        std::u16string cls = u"TVQ27Class";
        if (!theirs.Find(&cls, nullptr).empty())
            verdict = 11; // the test process's listener answered another user
        char c = 'r';
        if (::write(ready, &c, 1) != 1 || ::read(go, &c, 1) != 1)
            verdict = 12;
    }
    ::_exit(verdict);
}

TEST_F(WindowDirectoryTest, PeersOfAnotherUserAreNeitherServedNorAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run a process as another user";
    // Opened to everyone only so that the other user's process can reach the sockets at all.
    ASSERT_EQ(::chmod(folder.Native().c_str(), 0777), 0);
    directory.Publish(Handle(0x30001), u"TVQ27Class", u"Mine", true);
    ASSERT_EQ(::chmod(folder.Native(std::to_string(::getpid()) + ".sock").c_str(), 0777), 0);
    bool served = false;
    directory.SetIncomingHandler([&](const WindowDirectory::IncomingMessage&) -> LRESULT
                                 { return served = true; });
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t foreign = tvqtest::SpawnProbe("ForeignUser", {folder.Native(), std::to_string(ready[1]), std::to_string(go[0])});
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::u16string cls = u"TVQ27Class";
    EXPECT_TRUE(directory.Find(&cls, nullptr).empty()); // the other user's listener is not asked
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(foreign, &status, 0), foreign);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(served);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}
} // namespace
