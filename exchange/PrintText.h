#pragma once
// The text of a string for the calls that take a pointer: never null.
#include "base/NString.h"

#include <string>

inline const WCHAR* TextOf(const NString& text)
{
    const WCHAR* p = text;
    return p ? p : u"";
}

inline const WCHAR* TextOf(const std::u16string& text)
{
    return text.c_str();
}
