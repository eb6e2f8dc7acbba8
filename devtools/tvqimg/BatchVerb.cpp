// The verb that runs others: batch, so that a test of many small files starts the program (and
// its sanitizers) once rather than once per file.
#include "devtools/tvqimg/Verbs.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A standard stream sent to a file while the object lives, as a shell's redirection would send it.
class Redirection
{
public:
    Redirection(FILE* stream, const std::string& path) : stream(stream), fd(fileno(stream))
    {
        std::fflush(stream);
        saved = dup(fd);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = saved >= 0 && file >= 0 && dup2(file, fd) >= 0;
        if (file >= 0)
            close(file);
    }
    ~Redirection()
    {
        std::fflush(stream);
        if (saved >= 0)
        {
            dup2(saved, fd);
            close(saved);
        }
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

    bool Ok() const { return ok; }

private:
    FILE* stream;
    int fd;
    int saved = -1;
    bool ok = false;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The line's command, its streams in DIR/K.out and DIR/K.err; false when they cannot be opened.
bool RunLine(const std::string& line, const std::string& base, int& status)
{
    std::vector<std::string> fields = Fields(line);
    std::vector<char*> arguments;
    for (size_t i = 1; i < fields.size(); ++i)
        arguments.push_back(fields[i].data());
    const Verb* verb = FindVerb(fields[0]);
    const Redirection out(stdout, base + ".out");
    const Redirection err(stderr, base + ".err");
    if (!out.Ok() || !err.Ok())
        return false;
    status = verb ? verb->run(arguments) : Usage();
    return true;
}
} // namespace

int BatchJobVerb(VerbArguments arguments);

int BatchVerb(VerbArguments arguments)
{
    // "--out" and the other options: the batch job over files.
    if (!arguments.empty() && arguments[0][0] == '-' && arguments[0][1] == '-')
        return BatchJobVerb(arguments);
    if (arguments.size() != 2)
        return Usage();
    std::ifstream list(arguments[0]);
    if (!list)
    {
        std::fprintf(stderr, "tvqimg: batch: cannot read %s\n", arguments[0]);
        return 1;
    }
    std::string line;
    for (int k = 1; std::getline(list, line); ++k)
    {
        const std::string base = std::string(arguments[1]) + "/" + std::to_string(k);
        int status = 0;
        // The status is written once the command has ended: a command that ends the process
        // leaves none, and the caller knows which one it was.
        FILE* statusFile = nullptr;
        if (!RunLine(line, base, status) || !(statusFile = std::fopen((base + ".status").c_str(), "w")))
        {
            std::fprintf(stderr, "tvqimg: batch: cannot write the results of line %d in %s\n", k, arguments[1]);
            return 1;
        }
        std::fprintf(statusFile, "%d\n", status);
        if (std::fclose(statusFile) != 0)
            return 1;
    }
    return 0;
}
