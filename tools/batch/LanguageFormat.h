#pragma once
// Language texts that are formats, such as "(%d..%d)": a language file is data anyone may install,
// so its specifiers are matched against the arguments the program passes instead of being handed
// to the C formatter.
#include "base/NString.h"

#include <cstdint>
#include <initializer_list>

struct LanguageFormatArgument
{
    LanguageFormatArgument(int32_t value) : number(value) {}
    LanguageFormatArgument(const WCHAR* value) : text(value ? value : u""), isText(true) {}

    int64_t number = 0;
    const WCHAR* text = nullptr;
    bool isText = false;
};

// The format with each specifier replaced by the next argument: "%d", "%i" and "%u" take a number,
// "%s" a text, with flags, a width and a precision of at most two digits; "%%" is a percent sign.
// A specifier that does not match its argument, has none left, or is any other ("%n", "%*d",
// "%p") is left out, its argument passed over.
NString FormatLanguageText(const WCHAR* format, std::initializer_list<LanguageFormatArgument> arguments);
