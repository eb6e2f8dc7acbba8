#pragma once
// Tokens of the resource language: names, numbers, texts and punctuation, with the file and
// line each was read from. Comments and the preprocessor lines are dealt with here.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rescomp
{
// A refusal of the script: where and why.
struct ScriptError : std::runtime_error
{
    ScriptError(const std::string& file, int line, const std::string& reason)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason)
    {
    }
};

enum class TokenKind
{
    Name,
    Number,
    Text,     // "..." (8-bit in RCDATA)
    WideText, // L"..."
    Punct,    // one of , { } ( ) | + - & ~
    End
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text;     // names and punctuation as written; texts as UTF-8
    std::uint32_t value = 0;
    bool longNumber = false; // written with an L suffix
    std::string file;
    int line = 0;
};

// Reads a file into tokens. "#include" of a header reads its "#define NAME value" lines into
// the defines; "#define" in the script itself does the same. Files read are listed in `read`.
std::vector<Token> Tokenize(const std::string& path, const std::vector<std::string>& includeDirs,
                            std::vector<std::pair<std::string, std::vector<Token>>>& defines,
                            std::vector<std::string>& read);
} // namespace rescomp
