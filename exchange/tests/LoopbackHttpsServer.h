#pragma once
// A one-thread HTTPS server on 127.0.0.1 with a self-signed certificate made at start, for the
// tests of the web clients: it answers every request with the scripted body and keeps the request
// heads it received.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpsServer
{
public:
    enum class Mode
    {
        Answer,     // status 200 with the body
        NeverAnswer // accepts and reads, then waits until the server stops
    };

    // The certificate and its key are written into folder (cert.pem, key.pem); without tls the
    // server speaks plain HTTP.
    explicit LoopbackHttpsServer(const std::filesystem::path& folder, bool tls = true);
    ~LoopbackHttpsServer();

    void SetAnswer(std::string body, Mode mode = Mode::Answer, int status = 200);
    int Port() const { return port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string Url(const std::string& path) const { return (tls ? "https://" : "http://") + Host() + path; }
    // The certificate as a CA file for the client.
    std::string CertificatePath() const { return certificate.string(); }
    // Called on the server's thread with each request once it is recorded.
    void SetOnRequest(std::function<void()> callback);
    // Every request whole: its head and its body.
    std::vector<std::string> Requests();

private:
    void Serve();
    void HandleOne(int connection);

    std::filesystem::path certificate, key;
    int listener = -1;
    int port = 0;
    int wakeRead = -1, wakeWrite = -1;
    void* context = nullptr;
    std::mutex lock;
    std::string body;
    Mode mode = Mode::Answer;
    int status = 200;
    bool tls = true;
    std::vector<std::string> requests;
    std::function<void()> onRequest;
    std::thread worker;
};
