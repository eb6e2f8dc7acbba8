#pragma once
// A print server of the test's own (cupsd on a socket in the test's folder), never the user's.
// Its queues hand each job to a backend of ours that copies it into the queue's folder as
// "job-N.pdf" beside "job-N.title" (the job's name), so that tests read back what was printed.
#include <cups/cups.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tvqtest
{
class PrivateCups
{
public:
    struct Queue
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> options; // queue defaults, such as media
        bool accepting = true;
        bool isDefault = false;
    };

    explicit PrivateCups(const std::filesystem::path& root) : root_(root)
    {
        namespace fs = std::filesystem;
        for (const char* d : {"state", "cache", "tmp", "spool", "log", "bin/backend", "out"})
            fs::create_directories(root / d);
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* d : {"daemon", "notifier", "filter", "cgi-bin", "monitor", "driver"})
            if (fs::exists(std::string("/usr/lib/cups/") + d))
                fs::create_directory_symlink(std::string("/usr/lib/cups/") + d, root / "bin" / d);
        // The backend: argument-less it lists its device; else it copies the job (a file or its
        // input) into the folder of its device URI, the name first so that a finished job is whole.
        std::ofstream(root / "bin/backend/tofile")
            << "#!/bin/sh\n"
               "[ $# -eq 0 ] && { echo 'direct tofile \"Unknown\" \"Test file device\"'; exit 0; }\n"
               "dir=\"${DEVICE_URI#tofile:}\"\n"
               "part=\"$dir/.job-$1.part\"\n"
               "if [ -n \"$6\" ]; then cat \"$6\" > \"$part\" || exit 1; else cat > \"$part\" || exit 1; fi\n"
               "printf '%s' \"$3\" > \"$dir/job-$1.title\"\n"
               "mv \"$part\" \"$dir/job-$1.pdf\"\n";
        fs::permissions(root / "bin/backend/tofile", fs::perms::owner_all);
        socket_ = (root / "cups.sock").string();
    }
    ~PrivateCups() { Stop(); }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Before Start: a queue and where its jobs land.
    std::filesystem::path AddQueue(const Queue& queue)
    {
        queues_.push_back(queue);
        std::filesystem::path out = root_ / "out" / queue.name;
        std::filesystem::create_directories(out);
        return out;
    }
    std::filesystem::path Folder(const std::string& queue) const { return root_ / "out" / queue; }

    // Starts the server and returns once it takes connections; false when there is no cupsd.
    bool Start()
    {
        if (access("/usr/sbin/cupsd", X_OK) != 0)
            return false;
        WriteConfiguration();
        int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, root_.c_str(), IN_CREATE);
        std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
        char* argv[] = {const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"), conf.data(),
                        const_cast<char*>("-s"), files.data(), nullptr};
        if (posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr, argv, environ) != 0)
        {
            pid_ = -1;
            close(watch);
            return false;
        }
        // The socket appears when the server binds it; the guard only stops a server that never does.
        while (!std::filesystem::exists(socket_))
        {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                break;
            char buffer[4096];
            if (read(watch, buffer, sizeof(buffer)) <= 0)
                break;
        }
        close(watch);
        for (int attempt = 0; attempt < 100000; ++attempt)
        {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_.c_str());
            bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            close(s);
            if (up)
            {
                Use(socket_);
                return true;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
            {
                pid_ = -1;
                return false;
            }
        }
        return false;
    }
    void Stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    const std::string& Socket() const { return socket_; }

    static void Use(const std::string& server)
    {
        setenv("CUPS_SERVER", server.c_str(), 1);
        cupsSetServer(nullptr); // read again from the environment
    }

    // The queue's finished jobs, oldest first.
    std::vector<std::filesystem::path> Jobs(const std::string& queue) const
    {
        std::vector<std::pair<int, std::filesystem::path>> found;
        for (auto& e : std::filesystem::directory_iterator(Folder(queue)))
        {
            std::string n = e.path().filename().string();
            if (n.rfind("job-", 0) == 0 && e.path().extension() == ".pdf")
                found.emplace_back(std::atoi(n.c_str() + 4), e.path());
        }
        std::sort(found.begin(), found.end());
        std::vector<std::filesystem::path> out;
        for (auto& f : found)
            out.push_back(f.second);
        return out;
    }
    // Waits until the queue holds `count` finished jobs (each lands with one rename); the guard
    // only ends a wait for a job that never comes.
    std::vector<std::filesystem::path> WaitForJobs(const std::string& queue, size_t count) const
    {
        int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, Folder(queue).c_str(), IN_MOVED_TO);
        while (Jobs(queue).size() < count)
        {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0)
                break;
            char buffer[4096];
            if (read(watch, buffer, sizeof(buffer)) <= 0)
                break;
        }
        close(watch);
        return Jobs(queue);
    }
    static std::string TitleOf(const std::filesystem::path& job)
    {
        std::filesystem::path t = job;
        t.replace_extension(".title");
        std::ifstream in(t);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void WriteConfiguration()
    {
        std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_
                                            << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                            << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                            << "</Location>\n";
        std::ofstream(root_ / "cups-files.conf")
            << "ServerRoot " << root_.string() << "\nServerBin " << (root_ / "bin").string() << "\nStateDir "
            << (root_ / "state").string() << "\nCacheDir " << (root_ / "cache").string() << "\nTempDir "
            << (root_ / "tmp").string() << "\nRequestRoot " << (root_ / "spool").string() << "\nErrorLog "
            << (root_ / "log/error_log").string() << "\nAccessLog " << (root_ / "log/access_log").string()
            << "\nPageLog " << (root_ / "log/page_log").string() << "\nFileDevice Yes\n";
        std::ofstream printers(root_ / "printers.conf");
        for (const Queue& q : queues_)
        {
            printers << (q.isDefault ? "<DefaultPrinter " : "<Printer ") << q.name << ">\nInfo Test queue\n"
                     << "DeviceURI tofile:" << Folder(q.name).string() << "\nState Idle\nAccepting "
                     << (q.accepting ? "Yes" : "No") << "\nShared No\n";
            for (auto& o : q.options)
                printers << "Option " << o.first << " " << o.second << "\n";
            printers << (q.isDefault ? "</DefaultPrinter>\n" : "</Printer>\n");
        }
    }

    std::filesystem::path root_;
    std::string socket_;
    std::vector<Queue> queues_;
    pid_t pid_ = -1;
};
} // namespace tvqtest
