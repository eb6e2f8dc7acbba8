/*
 * Turns a resource script and the headers it includes into tokens, keeping preprocessor lines
 * apart from the script's own tokens. Tokenize loads a file and runs one Scanner over it, which
 * collects plain tokens in one list and each # line in a list of its own; Tokenize then works
 * through those lines, adding to the defines and calling itself for an #include. The defines and
 * the list of files read are shared by the whole recursion, so both grow across files in the order
 * met. Names come back unreplaced, leaving substitution to the caller. A malformed token or
 * directive ends the run with a ScriptError.
 */
#include "devtools/rescomp/Lexer.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rescomp
{
namespace
{
// Binary mode keeps the bytes as stored, so carriage returns reach the Scanner, which skips them
// as blanks.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Picks the length from the size of the code point and puts six bits in each trailing byte. U+00E9
// takes the second branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9. U+20AC takes the third and
// gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Makes one pass over one source, with at_ moving forward only. ReadName, ReadNumber and ReadText
// expect at_ on the first character of what they read and leave it just past the last.
class Scanner
{
public:
    Scanner(std::string file, std::string source) : file_(std::move(file)), src_(std::move(source)) {}

    // Tokens of one line or of the whole source; the preprocessor lines come back as
    // their own token lists through `directive`.
    std::vector<Token> All(std::vector<std::vector<Token>>& directives)
    {
        std::vector<Token> tokens;
        bool lineStart = true;
        while (true)
        {
            SkipSpaceAndComments(lineStart);
            if (at_ >= src_.size())
                break;
            // A # opens a directive only while nothing but blanks and comments stands before it on
            // its line; after a token it goes to Next, which refuses it.
            if (lineStart && src_[at_] == '#')
            {
                ++at_;
                std::vector<Token> directive;
                // The name is stored even when it is empty, so Tokenize can read d[0] without a
                // check.
                directive.push_back(Make(TokenKind::Name, ReadName()));
                while (true)
                {
                    SkipBlanks();
                    // The newline stays unread for SkipSpaceAndComments, which counts it.
                    if (at_ >= src_.size() || src_[at_] == '\n')
                        break;
                    if (src_.compare(at_, 2, "//") == 0)
                    {
                        while (at_ < src_.size() && src_[at_] != '\n')
                            ++at_;
                        break;
                    }
                    directive.push_back(Next());
                }
                directives.push_back(std::move(directive));
                continue;
            }
            lineStart = false;
            tokens.push_back(Next());
        }
        return tokens;
    }

private:
    Token Make(TokenKind kind, std::string text)
    {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.file = file_;
        t.line = line_;
        return t;
    }
    [[noreturn]] void Fail(const std::string& reason) { throw ScriptError(file_, line_, reason); }

    void SkipBlanks()
    {
        while (at_ < src_.size() && (src_[at_] == ' ' || src_[at_] == '\t' || src_[at_] == '\r'))
            ++at_;
    }
    // line_ advances only here, since no token may run over a newline. A block comment leaves
    // lineStart as it was, so a directive may follow a comment that opens its line.
    void SkipSpaceAndComments(bool& lineStart)
    {
        while (at_ < src_.size())
        {
            char c = src_[at_];
            if (c == '\n')
            {
                ++line_;
                ++at_;
                lineStart = true;
            }
            else if (c == ' ' || c == '\t' || c == '\r')
                ++at_;
            else if (src_.compare(at_, 2, "//") == 0)
                while (at_ < src_.size() && src_[at_] != '\n')
                    ++at_;
            else if (src_.compare(at_, 2, "/*") == 0)
            {
                int startLine = line_;
                size_t end = src_.find("*/", at_ + 2);
                if (end == std::string::npos)
                    throw ScriptError(file_, startLine, "unterminated comment");
                for (size_t i = at_; i < end; ++i)
                    line_ += src_[i] == '\n';
                at_ = end + 2;
            }
            else
                break;
        }
    }
    std::string ReadName()
    {
        size_t start = at_;
        while (at_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[at_])) || src_[at_] == '_'))
            ++at_;
        return src_.substr(start, at_ - start);
    }
    Token Next()
    {
        char c = src_[at_];
        // Tested before the name rule, which would otherwise take the L as a name and leave the
        // quote to start a plain Text.
        if (c == 'L' && at_ + 1 < src_.size() && src_[at_ + 1] == '"')
        {
            ++at_;
            Token t = ReadText();
            t.kind = TokenKind::WideText;
            return t;
        }
        if (c == '"')
            return ReadText();
        if (std::isdigit(static_cast<unsigned char>(c)))
            return ReadNumber();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return Make(TokenKind::Name, ReadName());
        // Signs are tokens of their own: -1 comes back as the Punct - and the Number 1.
        if (std::string(",{}()|+-&~").find(c) != std::string::npos)
        {
            ++at_;
            return Make(TokenKind::Punct, std::string(1, c));
        }
        Fail(std::string("unexpected character '") + c + "'");
    }
    // Only 0x or 0X changes the base, so 010 is decimal 10. The token's text keeps the prefix and
    // the L suffix as written.
    Token ReadNumber()
    {
        Token t = Make(TokenKind::Number, {});
        size_t start = at_;
        int base = 10;
        if (src_.compare(at_, 2, "0x") == 0 || src_.compare(at_, 2, "0X") == 0)
        {
            base = 16;
            at_ += 2;
        }
        std::uint64_t value = 0;
        size_t digits = 0;
        while (at_ < src_.size())
        {
            char d = src_[at_];
            int v = std::isdigit(static_cast<unsigned char>(d))                  ? d - '0'
                    : (base == 16 && std::isxdigit(static_cast<unsigned char>(d))) ? std::tolower(d) - 'a' + 10
                                                                                   : -1;
            if (v < 0)
                break;
            // The 64-bit value cannot wrap before the check: it is at most 0xFFFFFFFF here, and
            // sixteen times that plus 15 still fits. 4294967295 passes and 4294967296 is refused.
            value = value * base + v;
            if (value > 0xFFFFFFFFull)
                Fail("number too large: " + src_.substr(start, at_ - start + 1));
            ++digits;
            ++at_;
        }
        if (digits == 0)
            Fail("hexadecimal number without digits");
        if (at_ < src_.size() && (src_[at_] == 'L' || src_[at_] == 'l'))
        {
            t.longNumber = true;
            ++at_;
        }
        // Without this, 12ab would fall apart into the number 12 and the name ab.
        if (at_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[at_])) || src_[at_] == '_'))
            Fail("malformed number: " + src_.substr(start, at_ - start + 1));
        t.value = static_cast<std::uint32_t>(value);
        t.text = src_.substr(start, at_ - start);
        return t;
    }
    // Resolves doubled quotes and escapes while reading, so the token holds the final characters.
    // It may contain a zero byte from \0, so its length is that of the string, not the distance to
    // a terminator.
    Token ReadText()
    {
        Token t = Make(TokenKind::Text, {});
        ++at_; // the opening quote
        while (true)
        {
            if (at_ >= src_.size() || src_[at_] == '\n')
                Fail("unterminated text");
            char c = src_[at_++];
            if (c == '"')
            {
                // "a""b" is one token holding a"b, while "" followed by anything but a quote is an
                // empty text.
                if (at_ < src_.size() && src_[at_] == '"') // "" stands for one quote
                {
                    t.text += '"';
                    ++at_;
                    continue;
                }
                break;
            }
            if (c != '\\')
            {
                t.text += c;
                continue;
            }
            if (at_ >= src_.size())
                Fail("unterminated text");
            char e = src_[at_++];
            switch (e)
            {
            case 'n': t.text += '\n'; break;
            case 'r': t.text += '\r'; break;
            case 't': t.text += '\t'; break;
            case 'a': t.text += '\b'; break; // the right-aligning tab of menu texts
            case '0': t.text += '\0'; break;
            case '\\': t.text += '\\'; break;
            case '"': t.text += '"'; break;
            case 'x':
            {
                std::uint32_t v = 0;
                int n = 0;
                // Takes as many as four digits: \x41 before a space gives A, but \x41BC is the
                // single code point U+41BC. To put a B after the A, pad the escape, as in \x0041B.
                while (n < 4 && at_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[at_])))
                {
                    char d = src_[at_++];
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10);
                    ++n;
                }
                if (n == 0)
                    Fail("\\x without digits");
                AppendUtf8(t.text, v);
                break;
            }
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
        return t;
    }

    std::string file_;
    std::string src_;
    size_t at_ = 0;
    int line_ = 1;
};

// Tries the folder of the including file first, then the include folders in the order given; the
// first regular file wins. An empty result means that none matched.
std::string FindFile(const std::string& name, const std::string& from, const std::vector<std::string>& dirs)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates{fs::path(from).parent_path() / name};
    for (const auto& d : dirs)
        candidates.push_back(fs::path(d) / name);
    for (const auto& c : candidates)
        if (fs::is_regular_file(c))
            return c.string();
    return {};
}
} // namespace

std::vector<Token> Tokenize(const std::string& path, const std::vector<std::string>& includeDirs,
                            std::vector<std::pair<std::string, std::vector<Token>>>& defines,
                            std::vector<std::string>& read)
{
    if (!std::filesystem::is_regular_file(path))
        throw ScriptError(path, 0, "cannot read the file");
    read.push_back(path);
    Scanner scanner(path, ReadWhole(path));
    std::vector<std::vector<Token>> directives;
    // The whole file is scanned before any directive is acted on, so a bad token far down is
    // reported ahead of a missing header named at the top.
    std::vector<Token> tokens = scanner.All(directives);
    for (auto& d : directives)
    {
        const Token& head = d[0];
        if (head.text == "define")
        {
            if (d.size() < 2 || d[1].kind != TokenKind::Name)
                throw ScriptError(head.file, head.line, "#define without a name");
            // A #define with a name alone gives an empty value. Repeated names are all kept, in
            // order, so choosing between them falls to the caller.
            std::vector<Token> value(d.begin() + 2, d.end());
            defines.emplace_back(d[1].text, std::move(value));
        }
        else if (head.text == "include")
        {
            if (d.size() != 2 || d[1].kind != TokenKind::Text)
                throw ScriptError(head.file, head.line, "#include needs one quoted file name");
            // Passing path makes a header's own #include lines start from that header's folder,
            // not from the script's.
            std::string found = FindFile(d[1].text, path, includeDirs);
            if (found.empty())
                throw ScriptError(head.file, head.line, "included file not found: " + d[1].text);
            std::vector<Token> inner = Tokenize(found, includeDirs, defines, read);
            // A header gives only its definitions; anything else in it is a mistake of the
            // resource script.
            if (!inner.empty())
                throw ScriptError(inner[0].file, inner[0].line, "an included file may hold only #define lines");
        }
        else if (head.text == "pragma" || head.text == "undef")
            continue;
        else
            throw ScriptError(head.file, head.line, "unknown directive #" + head.text);
    }
    return tokens;
}
} // namespace rescomp
