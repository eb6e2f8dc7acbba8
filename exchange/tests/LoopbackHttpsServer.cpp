/*
 * Runs a small HTTP or HTTPS server on the loopback address. The constructor writes a new
 * certificate, loads it into a TLS context, binds a port and starts one worker thread, where Serve
 * accepts connections and HandleOne reads, records and answers one request. The test's thread and
 * the worker share the scripted answer, the callback and the recorded requests under one mutex. A
 * pipe carries the stop signal: the destructor writes a byte to it, and both polls on the worker
 * watch its read end.
 */
#include "LoopbackHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
void WriteCertificate(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath)
{
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Valid from an hour ago, which tolerates a small clock difference, until a day from now.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject are the same name and the certificate is signed with its own key, so a
    // client can load this one file as its CA.
    X509_set_issuer_name(x509, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
    for (const char* extension : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE",
                                  "keyUsage=critical,digitalSignature,keyCertSign"})
    {
        char text[128];
        std::snprintf(text, sizeof text, "%s", extension);
        char* equals = std::strchr(text, '=');
        *equals = 0;
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, text, equals + 1);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(x509, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers all the fields above, so it has to come after the last of them.
    X509_sign(x509, pkey, EVP_sha256());
    FILE* out = std::fopen(certificatePath.c_str(), "wb");
    PEM_write_X509(out, x509);
    std::fclose(out);
    out = std::fopen(keyPath.c_str(), "wb");
    // Without a cipher the key is stored unencrypted, and loading it needs no passphrase.
    PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}
} // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const std::filesystem::path& folder, bool useTls)
    : certificate(folder / "cert.pem"), key(folder / "key.pem"), tls(useTls)
{
    // A client that hangs up before the answer is written must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Written before the context is made, because the context loads both files. This happens for
    // plain HTTP too.
    WriteCertificate(certificate, key);
    SSL_CTX* ssl = SSL_CTX_new(TLS_server_method());
    if (!ssl || SSL_CTX_use_certificate_file(ssl, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ssl, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("no TLS context");
    context = ssl;
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, which lets the system pick a free port; getsockname then reads back
    // which one it was.
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no listener");
    port = ntohs(address.sin_port);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    // Started last, since Serve uses the listener, the pipe and the context at once.
    worker = std::thread([this] { Serve(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // Nobody reads this byte, so the pipe stays readable: it ends a NeverAnswer wait in HandleOne
    // and then the poll in Serve as well.
    const char stop = 's';
    (void)!write(wakeWrite, &stop, 1);
    // The worker must be done before its descriptors are closed and its context is freed.
    worker.join();
    close(listener);
    close(wakeRead);
    close(wakeWrite);
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

void LoopbackHttpsServer::SetAnswer(std::string answer, Mode answerMode, int answerStatus)
{
    // HandleOne copies these three under the same lock, so a request sees the old set or the new
    // one, not a mixture.
    std::lock_guard<std::mutex> hold(lock);
    body = std::move(answer);
    mode = answerMode;
    status = answerStatus;
}

void LoopbackHttpsServer::SetOnRequest(std::function<void()> callback)
{
    std::lock_guard<std::mutex> hold(lock);
    onRequest = std::move(callback);
}

std::vector<std::string> LoopbackHttpsServer::Requests()
{
    std::lock_guard<std::mutex> hold(lock);
    return requests;
}

void LoopbackHttpsServer::Serve()
{
    for (;;)
    {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before the listener, so a stop wins over a client that is still waiting.
        if (fds[1].revents)
            return;
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0)
        {
            HandleOne(connection);
            close(connection);
        }
    }
}

void LoopbackHttpsServer::HandleOne(int connection)
{
    SSL* session = nullptr;
    if (tls)
    {
        session = SSL_new(static_cast<SSL_CTX*>(context));
        SSL_set_fd(session, connection);
        // A failed handshake, such as with a client that rejects the certificate, leaves no entry
        // in requests.
        if (SSL_accept(session) != 1)
        {
            SSL_free(session);
            return;
        }
    }
    const auto receive = [&](char* buffer, int size) {
        return session ? SSL_read(session, buffer, size) : static_cast<int>(::read(connection, buffer, size));
    };
    const auto send = [&](const std::string& bytes) {
        if (session)
            SSL_write(session, bytes.data(), static_cast<int>(bytes.size()));
        else
            (void)!::write(connection, bytes.data(), bytes.size());
    };
    std::string request;
    char chunk[16384];
    size_t headEnd = std::string::npos;
    // Searches all that has arrived, so a blank line split over two reads is still found. If the
    // client stops earlier, the part received is recorded and answered.
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos)
    {
        const int got = receive(chunk, sizeof chunk);
        if (got <= 0)
            break;
        request.append(chunk, static_cast<size_t>(got));
    }
    // The body as long as its length says.
    if (headEnd != std::string::npos)
    {
        size_t length = 0;
        // Lowered in a copy, as header names ignore case; the recorded request keeps its spelling.
        std::string head = request.substr(0, headEnd);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        // With headEnd at 100 and a length of 20, reading goes on until 124 bytes are there, 4 of
        // them the blank line. Without the header the length is 0 and nothing more is read.
        while (request.size() < headEnd + 4 + length)
        {
            const int got = receive(chunk, sizeof chunk);
            if (got <= 0)
                break;
            request.append(chunk, static_cast<size_t>(got));
        }
    }
    std::string answer;
    Mode answerMode;
    int answerStatus;
    std::function<void()> callback;
    {
        // Copies are taken so that the callback runs without the lock and may itself call
        // SetAnswer or Requests. An answer it sets counts from the next request on.
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(request);
        answer = body;
        answerMode = mode;
        answerStatus = status;
        callback = onRequest;
    }
    if (callback)
        callback();
    if (answerMode == Mode::NeverAnswer)
    {
        // Holds the connection until the client gives up or the server stops.
        pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        poll(fds, 2, -1);
    }
    else
    {
        send("HTTP/1.1 " + std::to_string(answerStatus) + " Answer\r\nContent-Type: text/xml\r\nContent-Length: " +
             std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        if (session)
            SSL_shutdown(session);
    }
    if (session)
        SSL_free(session);
}
