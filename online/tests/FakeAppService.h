/*
 * Plays the two peers that the library talks to. A client first asks SocketService, whose reply
 * names a port, and then sends its HTTP requests to HttpServer on that port, where the test's
 * handler turns each request into the raw bytes of an answer. Both derive from Listener, which
 * accepts one client at a time on its own thread until a byte in a pipe ends it. Requests are
 * recorded under a lock, and tests read copies of them. A derived class must stop the thread in
 * its own destructor, before the members that the thread uses are destroyed.
 */
#pragma once
// A local app service of the tests' own: the socket that answers pings and an HTTP server on
// 127.0.0.1, each on a thread that the test starts and stops. Every wait of theirs has a
// time-out, so a fault of the library fails a case instead of hanging it.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fakeservice
{
constexpr int kWaitLimit = 10000; // ms; far beyond any answer of a working peer

// Waits until fd is readable or the stop pipe speaks; false on stop or time-out.
inline bool WaitReadable(int fd, int stopFd, int timeout = kWaitLimit)
{
    pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = poll(entries, 2, timeout);
    // Stop wins over data that is also ready. Its byte is never read from the pipe, so every later
    // wait on that pipe ends at once too. A hang-up counts as readable, so that the following recv
    // sees the end.
    return n > 0 && (entries[1].revents == 0) && (entries[0].revents & (POLLIN | POLLHUP));
}

inline bool ReadExactly(int fd, int stopFd, void* buffer, size_t size)
{
    auto* data = static_cast<char*>(buffer);
    for (size_t got = 0; got < size;)
    {
        // The limit applies to each wait, not to the whole read.
        if (!WaitReadable(fd, stopFd))
            return false;
        ssize_t n = recv(fd, data + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

inline void WriteAll(int fd, std::string_view bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the test program.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// Frames a reply: the little-endian length, then the text.
inline std::string Frame(std::string_view text, uint32_t length)
{
    // A length of 300, which is 0x12C, gives the bytes 2C 01 00 00. As the length is passed apart
    // from the text, a test can announce more or less than it sends.
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    out += text;
    return out;
}
inline std::string Frame(std::string_view text)
{
    return Frame(text, static_cast<uint32_t>(text.size()));
}

// A server thread around one listening socket, ended through a pipe.
class Listener
{
public:
    ~Listener() { Stop(); }
    void Stop()
    {
        // Only a running thread is told to stop and joined, so Stop can be called repeatedly. The
        // descriptors are closed after the join, because the thread still polls them until then.
        if (thread_.joinable())
        {
            char c = 1;
            (void)!write(stop_[1], &c, 1);
            thread_.join();
        }
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        for (int& f : stop_)
            if (f >= 0)
                close(f), f = -1;
    }

protected:
    void Run(int listening, std::function<void(int)> serve)
    {
        // The listener now owns this descriptor. It and the pipe are set before the thread starts,
        // which reads them without a lock.
        fd_ = listening;
        (void)!pipe2(stop_, O_CLOEXEC);
        thread_ = std::thread([this, serve] {
            // Waiting for a client has no limit: only the stop pipe ends it.
            while (WaitReadable(fd_, stop_[0], -1))
            {
                int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                serve(client);
                close(client);
            }
        });
    }
    int StopFd() const { return stop_[0]; }
    int fd_ = -1;

private:
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The service's socket: reads one framed request and answers with `reply`, sent as raw bytes.
class SocketService : public Listener
{
public:
    enum class mode
    {
        answer,
        silent, // reads the request and never answers
    };
    // Listens at path; backlog as given (the busy tests fill it).
    bool Start(const std::string& path, int backlog = 8, bool serve = true)
    {
        // A socket file left at this path would make bind fail.
        unlink(path.c_str());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and its last byte left alone, so the path stays terminated. It has
        // to fit, as a longer one would be cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, backlog) != 0)
        {
            close(fd);
            return false;
        }
        path_ = path;
        // Without serving, nobody accepts: connections wait in the backlog until it is full.
        if (!serve)
        {
            fd_ = fd;
            return true;
        }
        Run(fd, [this](int client) { Serve(client); });
        return true;
    }
    ~SocketService() { Finish(); }
    void Finish()
    {
        Stop();
        if (!path_.empty())
            unlink(path_.c_str());
        path_.clear();
    }
    int ListeningFd() const { return fd_; }

    void SetReply(std::string bytes, mode m = mode::answer)
    {
        std::lock_guard guard(lock_);
        reply_ = std::move(bytes);
        mode_ = m;
    }
    // Port 8080 gives {"port":8080}, 13 characters, so the frame starts with 0D 00 00 00.
    void SetPort(int port) { SetReply(Frame("{\"port\":" + std::to_string(port) + "}")); }
    std::vector<std::string> Requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void Serve(int client)
    {
        unsigned char prefix[4];
        if (!ReadExactly(client, StopFd(), prefix, 4))
            return;
        uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (uint32_t(prefix[3]) << 24);
        // The announced length is capped at 1 MiB, so a wrong prefix cannot claim huge memory.
        std::string body(std::min<uint32_t>(length, 1 << 20), '\0');
        if (!ReadExactly(client, StopFd(), body.data(), body.size()))
            return;
        std::string reply;
        mode m;
        {
            std::lock_guard guard(lock_);
            // The prefix is stored with the body, so a test can check the framing too. The reply
            // is copied under the same lock and sent after it is released.
            requests_.push_back(std::string(reinterpret_cast<char*>(prefix), 4) + body);
            reply = reply_;
            m = mode_;
        }
        if (m == mode::silent)
        {
            char c;
            // Holds the connection until the client sends more or closes, the test stops the
            // service or the time runs out.
            WaitReadable(client, StopFd());
            (void)!recv(client, &c, 1, 0);
            return;
        }
        WriteAll(client, reply);
    }
    std::string path_;
    std::mutex lock_;
    std::string reply_;
    mode mode_ = mode::answer;
    std::vector<std::string> requests_;
};

struct HttpRequest
{
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Raw bytes of a whole answer; an empty text closes without answering, and kSilent holds the
// connection open without a byte.
inline const std::string kSilent = "\x01silent";

inline std::string Answer(int status, std::string_view body, std::string_view type = "application/json")
{
    // Serve looks for this "Connection: close" and then ends the connection; an answer without it
    // keeps the connection open for further requests.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

class HttpServer : public Listener
{
public:
    using handler = std::function<std::string(const HttpRequest&)>;
    ~HttpServer() { Stop(); }
    // Listens on 127.0.0.1 at a free port.
    int Start(handler answer)
    {
        answer_ = std::move(answer);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at 0, so the system picks a free one and getsockname reads it back.
        // The result 0 means failure.
        socklen_t size = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        {
            close(fd);
            return 0;
        }
        port_ = ntohs(address.sin_port);
        Run(fd, [this](int client) { Serve(client); });
        return port_;
    }
    int Port() const { return port_; }
    std::vector<HttpRequest> Requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void Serve(int client)
    {
        // Several requests may come on one kept-alive connection.
        std::string data;
        for (;;)
        {
            size_t end;
            while ((end = data.find("\r\n\r\n")) == std::string::npos)
                if (!More(client, data))
                    return;
            HttpRequest request;
            std::string head = data.substr(0, end);
            // Bytes after the blank line stay in data: they are the start of the body or of the
            // next request.
            data.erase(0, end + 4);
            size_t lineEnd = head.find("\r\n");
            std::string first = head.substr(0, lineEnd);
            request.method = first.substr(0, first.find(' '));
            // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are
            // at 3 and 6, which leaves two characters, "/a".
            request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
            // at stands on the line break before each header, hence the steps of 2.
            for (size_t at = lineEnd; at != std::string::npos && at < head.size();)
            {
                size_t next = head.find("\r\n", at + 2);
                std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                size_t colon = line.find(':');
                if (colon != std::string::npos)
                {
                    std::string name = line.substr(0, colon);
                    for (char& c : name)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    size_t value = line.find_first_not_of(' ', colon + 1);
                    request.headers[name] = value == std::string::npos ? "" : line.substr(value);
                }
                at = next;
            }
            size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
            while (data.size() < length)
                if (!More(client, data))
                    return;
            request.body = data.substr(0, length);
            data.erase(0, length);
            {
                std::lock_guard guard(lock_);
                // Recorded before the handler runs, so a request that gets no answer is still
                // counted.
                requests_.push_back(request);
            }
            std::string reply = answer_(request);
            if (reply == kSilent)
            {
                WaitReadable(client, StopFd());
                return;
            }
            WriteAll(client, reply);
            if (reply.empty() || reply.find("Connection: close") != std::string::npos)
                return;
        }
    }
    bool More(int client, std::string& data)
    {
        char buffer[4096];
        if (!WaitReadable(client, StopFd()))
            return false;
        ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        return true;
    }
    handler answer_;
    int port_ = 0;
    std::mutex lock_;
    std::vector<HttpRequest> requests_;
};
} // namespace fakeservice
