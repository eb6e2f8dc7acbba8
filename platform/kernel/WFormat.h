#pragma once
// The one formatter of UTF-16 texts, with the Windows wide printf conventions:
//   "%s" a const char16_t* (null prints "(null)"), "%S" a const char* UTF-8 text (invalid bytes
//   become U+FFFD; a precision counts its bytes, as on Windows, and a sequence it would cut is
//   left out whole), "%hs" narrow and "%ls"/"%ws" wide whatever the letter's case;
//   "%c" a char16_t unit passed as int, "%C" a narrow char (bytes from 0x80 up are not UTF-8 on
//   their own and print U+FFFD);
//   "%d %i %u %x %X %o" with the flags "-+ #0", width, precision and "*" for either; the length
//   modifiers hh, h, l and I32 (32 bits: "%ld" and "%lu" are 32-bit as on Windows), ll, I64 and j
//   (64 bits), z, I and t (size_t);
//   "%f %F %e %E %g %G" of a double ("L" also takes a double), always with '.' as the decimal
//   point and a two-digit minimum exponent;
//   "%p" as 16 upper-case hexadecimal digits; "%%".
// A directive the formatter does not know is copied as it stands and takes no argument; "%n" is
// one of those: it never writes through a pointer. The '0' flag pads texts too, as on Windows,
// and is ignored by integers that have a precision.
#include "platform/kernel/WinTypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Writes at most count - 1 units and a terminating NUL (when count > 0). Returns the number of
// units written without the NUL when the whole result fitted, else -1 with the cut text in the
// buffer. A count of 0 (or a null buffer) writes nothing and answers -1.
int u16vsnprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int u16snprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);

// One argument of the checked formatter, for format texts that are data (language files): the
// formatter reads only the arguments given and only as the kind they were given with.
struct FormatArg
{
    enum class Kind
    {
        Int,
        UInt,
        Int64,
        UInt64,
        Double,
        Text16,
        Text8,
        Char
    } kind;
    union
    {
        int64_t i;
        uint64_t u;
        double d;
        const char16_t* text16;
        const char* text8;
        char16_t ch;
    };

    static FormatArg Of(int v) { return Integer(Kind::Int, v); }
    static FormatArg Of(long v) { return Integer(Kind::Int64, v); }
    static FormatArg Of(long long v) { return Integer(Kind::Int64, v); }
    static FormatArg Of(unsigned v) { return Unsigned(Kind::UInt, v); }
    static FormatArg Of(unsigned long v) { return Unsigned(Kind::UInt64, v); }
    static FormatArg Of(unsigned long long v) { return Unsigned(Kind::UInt64, v); }
    static FormatArg Of(double v)
    {
        FormatArg a{Kind::Double, {}};
        a.d = v;
        return a;
    }
    static FormatArg Of(const char16_t* v)
    {
        FormatArg a{Kind::Text16, {}};
        a.text16 = v;
        return a;
    }
    static FormatArg Of(const std::u16string& v) { return Of(v.c_str()); }
    static FormatArg Of(std::u16string&&) = delete; // the argument would outlive the text
    static FormatArg Of(const char* v)
    {
        FormatArg a{Kind::Text8, {}};
        a.text8 = v;
        return a;
    }
    static FormatArg Of(char16_t v)
    {
        FormatArg a{Kind::Char, {}};
        a.ch = v;
        return a;
    }
    static FormatArg Integer(Kind k, int64_t v)
    {
        FormatArg a{k, {}};
        a.i = v;
        return a;
    }
    static FormatArg Unsigned(Kind k, uint64_t v)
    {
        FormatArg a{k, {}};
        a.u = v;
        return a;
    }
};

// Formats with the given arguments only. A directive whose argument is missing, or was given as
// an incompatible kind, is copied as it stands; each directive still uses up its argument slots,
// so the directives after it keep their arguments. Integer directives take the integer kinds and
// Char (narrowed to the directive's size as a matching argument would be); "%c" takes Char and
// the integer kinds; "%s" and "%S" take either text kind; the floating directives take Double;
// "%p" and "*" take the integer kinds. Returns as u16snprintf.
int u16snprintf_checked(WCHAR* buffer, size_t count, const WCHAR* format, const FormatArg* args,
                        size_t nargs);

// The whole formatted text, however long.
std::u16string U16Format(const WCHAR* format, ...);
std::u16string U16VFormat(const WCHAR* format, va_list args);
