/*
 * Formats a language text printf-style without handing the text itself to printf. The parser walks
 * the format once, reads flags, width, precision and conversion, and takes one argument per
 * specifier. Numbers go through snprintf with a specifier rebuilt from the checked parts, while
 * texts are cut and padded by hand. A specifier that is malformed or doesn't match its argument's
 * type writes nothing, so a faulty translation loses a value instead of reading a wrong one.
 */
#include "tools/batch/LanguageFormat.h"

#include <cstdio>
#include <string>

namespace
{
bool FormatIsFlag(WCHAR unit)
{
    return unit == u'-' || unit == u'+' || unit == u' ' || unit == u'#' || unit == u'0';
}

bool FormatIsDigit(WCHAR unit)
{
    return unit >= u'0' && unit <= u'9';
}

// A width or precision: more than two digits, or a "*" that would take an argument of its own,
// make the specifier one the program does not take.
bool FormatReadSmallNumber(const WCHAR*& at, int& value)
{
    value = 0;
    if (*at == u'*')
    {
        ++at;
        return false;
    }
    int digits = 0;
    // Surplus digits are still consumed, so "%123d" is refused as a whole and its tail doesn't
    // leak into the output.
    for (; FormatIsDigit(*at); ++at)
        if (++digits <= 2)
            value = value * 10 + (*at - u'0');
    return digits <= 2;
}
} // namespace

NString FormatLanguageText(const WCHAR* format, std::initializer_list<LanguageFormatArgument> arguments)
{
    std::u16string out;
    const LanguageFormatArgument* next = arguments.begin();
    const WCHAR* at = format ? format : u"";
    while (*at)
    {
        if (*at != u'%')
        {
            out += *at++;
            continue;
        }
        ++at;
        if (*at == u'%')
        {
            out += *at++;
            continue;
        }
        std::string flags;
        while (FormatIsFlag(*at))
            flags += static_cast<char>(*at++);
        int width = 0;
        int precision = -1;
        // No width reads as 0, which is valid and pads nothing.
        bool valid = FormatReadSmallNumber(at, width);
        if (*at == u'.')
        {
            ++at;
            // The read stands before "&& valid" so that it runs, and moves past the digits, even
            // after a bad width. A bare "." gives precision 0.
            valid = FormatReadSmallNumber(at, precision) && valid;
        }
        // Length modifiers say nothing about what the program passes.
        while (*at == u'l' || *at == u'h' || *at == u'L' || *at == u'z')
            ++at;
        const WCHAR conversion = *at;
        // A text that ends inside a specifier, such as "50%", drops that tail.
        if (!conversion)
            break;
        ++at;
        // The argument is taken before the checks, so a refused specifier still uses up its own
        // and the following ones stay aligned.
        const LanguageFormatArgument* argument = next != arguments.end() ? next++ : nullptr;
        if (!valid || !argument)
            continue;
        if ((conversion == u'd' || conversion == u'i' || conversion == u'u') && !argument->isText)
        {
            // The length is fixed to "lld" to match the long long passed: "%5d" with 42 becomes
            // "%5lld" and gives three spaces and 42.
            std::string spec = "%" + flags + std::to_string(width);
            if (precision >= 0)
                spec += "." + std::to_string(precision);
            spec += "lld";
            // Width and precision are at most 99, so even 99 digits with a sign fit.
            char buffer[128];
            // For "u" the number is cut to 32 bits without sign, so -1 prints as 4294967295.
            const long long value = conversion == u'u'
                                        ? static_cast<long long>(static_cast<uint32_t>(argument->number))
                                        : static_cast<long long>(argument->number);
            std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
            for (const char* c = buffer; *c; ++c)
                out += static_cast<char16_t>(*c);
        }
        else if (conversion == u's' && argument->isText)
        {
            // Precision cuts before width pads: "%5.2s" with "abc" gives three spaces and "ab".
            std::u16string text(argument->text);
            if (precision >= 0 && text.size() > static_cast<size_t>(precision))
                text.resize(static_cast<size_t>(precision));
            const size_t pad =
                text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
            if (flags.find('-') != std::string::npos)
                out += text + std::u16string(pad, u' ');
            else
                out += std::u16string(pad, u' ') + text;
        }
    }
    return out.c_str();
}
