#pragma once
// An X server of the test's own: Xvfb on a free display number, which it reports itself
// (-displayfd), so that the test waits for the server to be ready, never for a time. The server
// ends with the test process (or when Stop kills it).
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace x11test
{
class TestServer
{
public:
    // Starts the server with one screen of the size given; false (with the reason) when no X server
    // can be started here.
    bool Start(int width, int height, std::string& why)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
        {
            why = "Xvfb is not installed (scripts/install-deps.sh installs it)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0)
        {
            why = "no pipe";
            return false;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            // Its notes about the display numbers it tried are noise here.
            if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, 2);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                  "tcp", "-noreset", "+extension", "RANDR", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (pid_ < 0 || number.empty())
        {
            why = "Xvfb did not start";
            Stop();
            return false;
        }
        name_ = ":" + number;
        return true;
    }

    // Kills the server and waits for it to end.
    void Stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
        pid_ = -1;
    }

    const std::string& Name() const { return name_; }

    // Runs a tool against the server with the input given and waits for it; its exit code and,
    // when asked for, what it wrote (a tool that leaves a child serving in the background must not
    // be asked: the child keeps the output open).
    int Run(const std::vector<std::string>& argv, const std::string& input = {}, std::string* output = nullptr) const
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return -1;
        const pid_t child = Launch(argv, in, output ? out[1] : -1, {out[0], out[1]});
        close(out[1]);
        Feed(in, input);
        if (output)
        {
            char buffer[65536];
            ssize_t n;
            while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0)
                    output->append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts a tool that stays (it ends with the server, or when killed), its input written and
    // closed; its process id.
    pid_t Spawn(const std::vector<std::string>& argv, const std::string& input) const
    {
        int in[2];
        if (pipe(in) != 0)
            return -1;
        const pid_t child = Launch(argv, in, -1, {});
        Feed(in, input);
        return child;
    }

private:
    // Forks the tool on this server: its input the pipe `in`, its output `out` (-1: nowhere), its
    // errors nowhere; the parent's other descriptors given are closed in the child.
    pid_t Launch(const std::vector<std::string>& argv, const int in[2], int out, std::initializer_list<int> others) const
    {
        const pid_t child = fork();
        if (child == 0)
        {
            setenv("DISPLAY", name_.c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(in[0], 0);
            dup2(out >= 0 ? out : quiet, 1);
            dup2(quiet, 2);
            for (int fd : {in[0], in[1], quiet})
                close(fd);
            for (int fd : others)
                close(fd);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        return child;
    }

    // Writes the whole input to the child's pipe and closes it.
    static void Feed(const int in[2], const std::string& input)
    {
        close(in[0]);
        for (size_t at = 0; at < input.size();)
        {
            const ssize_t n = write(in[1], input.data() + at, input.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(in[1]);
    }

    pid_t pid_ = -1;
    std::string name_;
};

} // namespace x11test
