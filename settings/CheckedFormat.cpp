// The specifier check and the formatting of language texts used as formats.
#include "settings/CheckedFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Splits a printf-style format into literal runs and specifiers, checks the specifiers against
// typed arguments, and formats each argument on its own. Both public functions run Parse and then
// Matches on the same two vectors. Render runs only once such a pair has passed, because it
// indexes the vectors without checks. After a successful Parse there is one literal more than
// there are specifiers, so Render can alternate between them.
constexpr size_t kMaxUnits = 1024;

enum class Kind
{
    Text,
    Integer,
    Number,
};

struct Specifier
{
    std::string narrow; // the specifier as a narrow printf format, size letters normalised
    Kind kind;
    bool left = false;
    int width = 0;
    // -1 means no precision was given, which differs from an explicit precision of 0.
    int precision = -1;
};

// Splits the format into literal text and specifiers; false for anything not allowed.
bool Parse(const WCHAR* format, std::vector<std::u16string>& literals, std::vector<Specifier>& specifiers)
{
    // One literal must exist from the start, because the loop appends to literals.back(). "100%%
    // of %d" ends as the literals "100% of " and "" around one specifier.
    literals.assign(1, std::u16string());
    specifiers.clear();
    if (!format)
        return false;
    for (const WCHAR* p = format; *p; ++p)
    {
        if (*p != u'%')
        {
            literals.back() += *p;
            continue;
        }
        // If this step lands on the terminating null, nothing below moves past it and the switch
        // rejects the format, so p cannot run beyond the end.
        ++p;
        if (*p == u'%')
        {
            literals.back() += u'%';
            continue;
        }
        std::string spec = "%";
        Specifier parsed{};
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#')
        {
            parsed.left |= *p == u'-';
            spec += static_cast<char>(*p++);
        }
        // A fourth digit rejects the format, so the width is at most 999. Leading zeros were
        // already taken as flags: "%05d" gets width 5 and keeps its "0" in spec.
        for (int digits = 0; *p >= u'0' && *p <= u'9'; ++digits, ++p)
        {
            if (digits >= 3)
                return false;
            parsed.width = parsed.width * 10 + (*p - u'0');
            spec += static_cast<char>(*p);
        }
        if (*p == u'.')
        {
            spec += static_cast<char>(*p++);
            // A dot without digits means precision 0, as in printf, so "%.s" prints nothing of its
            // text.
            parsed.precision = 0;
            for (int digits = 0; *p >= u'0' && *p <= u'9'; ++digits, ++p)
            {
                if (digits >= 3)
                    return false;
                parsed.precision = parsed.precision * 10 + (*p - u'0');
                spec += static_cast<char>(*p);
            }
        }
        // The sizes are accepted and dropped: the argument's own type is passed.
        if (*p == u'h')
            ++p;
        else if (*p == u'l')
        {
            ++p;
            if (*p == u'l')
                ++p;
        }
        Kind kind;
        switch (*p)
        {
        case u's': kind = Kind::Text; break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'c': kind = Kind::Integer; break;
        case u'f':
        case u'e':
        case u'g': kind = Kind::Number; break;
        default: return false; // %n, '*', '$', a lone '%' at the end and the unknown
        }
        // The argument is passed as long long, so the specifier has to say so: "%5d" and "%5hd"
        // both become "%5lld".
        if (kind == Kind::Integer)
            spec += "ll";
        spec += static_cast<char>(*p);
        parsed.narrow = spec;
        parsed.kind = kind;
        specifiers.push_back(parsed);
        literals.emplace_back();
    }
    return true;
}

bool Matches(const std::vector<Specifier>& specifiers, std::initializer_list<FormatArgument> arguments)
{
    // Equal counts keep specifiers[i++] in range below, and also keep Render within both vectors.
    if (specifiers.size() != arguments.size())
        return false;
    size_t i = 0;
    for (const FormatArgument& argument : arguments)
    {
        const Kind kind = specifiers[i++].kind;
        if ((kind == Kind::Text) != std::holds_alternative<const WCHAR*>(argument) ||
            (kind == Kind::Integer) != std::holds_alternative<long long>(argument) ||
            (kind == Kind::Number) != std::holds_alternative<double>(argument))
            return false;
    }
    return true;
}

std::u16string Render(const std::vector<std::u16string>& literals, const std::vector<Specifier>& specifiers,
                      std::initializer_list<FormatArgument> arguments)
{
    std::u16string out = literals[0];
    size_t i = 0;
    for (const FormatArgument& argument : arguments)
    {
        const Specifier& spec = specifiers[i];
        if (const auto* text = std::get_if<const WCHAR*>(&argument))
        {
            // A text's width and precision in UTF-16 units, as the wide printf counts them.
            std::u16string value = *text ? *text : u"";
            // Precision cuts before width pads: "%5.1s" with "ab" gives four spaces and "a", while
            // "%-5s" gives "ab" and three spaces.
            if (spec.precision >= 0 && value.size() > static_cast<size_t>(spec.precision))
                value.resize(static_cast<size_t>(spec.precision));
            const size_t width = static_cast<size_t>(spec.width);
            const size_t pad = value.size() < width ? width - value.size() : 0;
            out += spec.left ? value + std::u16string(pad, u' ') : std::u16string(pad, u' ') + value;
        }
        else
        {
            // Even the largest double under a plain "%f" fits: 309 digits, a point, six decimals
            // and a sign. snprintf cuts anything longer to the buffer.
            char buffer[512] = {};
            if (const auto* integer = std::get_if<long long>(&argument))
                snprintf(buffer, sizeof buffer, spec.narrow.c_str(), *integer);
            else
                snprintf(buffer, sizeof buffer, spec.narrow.c_str(), std::get<double>(argument));
            // Going through unsigned char keeps bytes above 127 from being sign-extended into
            // wrong UTF-16 units.
            for (const char* c = buffer; *c; ++c)
                out += static_cast<char16_t>(static_cast<unsigned char>(*c));
        }
        // Adds the literal that follows this specifier and moves i to the next one.
        out += literals[++i];
        if (out.size() > kMaxUnits)
            break;
    }
    if (out.size() > kMaxUnits)
        out.resize(kMaxUnits);
    return out;
}
} // namespace

bool FormatMatches(const WCHAR* format, std::initializer_list<FormatArgument> arguments)
{
    std::vector<std::u16string> literals;
    std::vector<Specifier> specifiers;
    return Parse(format, literals, specifiers) && Matches(specifiers, arguments);
}

NString FormatChecked(const WCHAR* format, const WCHAR* fallback, std::initializer_list<FormatArgument> arguments)
{
    std::vector<std::u16string> literals;
    std::vector<Specifier> specifiers;
    // The second Parse clears what the first left in the vectors, so Render sees the parts of one
    // format only. If neither format fits, the result is empty.
    if (!(Parse(format, literals, specifiers) && Matches(specifiers, arguments)) &&
        !(Parse(fallback, literals, specifiers) && Matches(specifiers, arguments)))
        return NString(u"");
    return NString(Render(literals, specifiers, arguments).c_str());
}
