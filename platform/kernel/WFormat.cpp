/*
 * Formats printf-style text into a bounded UTF-16 buffer. Format copies literal runs and lets
 * ParseSpec read each directive into a Spec; Convert then fetches the arguments from a source and
 * passes the value to the matching Put function, which lays it out through PutField. The source is
 * a template parameter with two forms, one reading a va_list on trust and one reading an array of
 * tagged arguments and refusing a wrong kind. Writer holds the bounds for them: text that does not
 * fit is cut, the buffer is still terminated and the result is -1. U16VFormat builds on that
 * result and retries with larger buffers.
 */
#include "platform/kernel/WFormat.h"

#include "platform/kernel/Utf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Bits that are combined in Spec::flags.
enum Flag : unsigned
{
    kLeft = 1,
    kPlus = 2,
    kSpace = 4,
    kAlt = 8,
    kZero = 16,
};

// The length prefix as written; IntegerBits and NarrowArgument give it its meaning. Z also stands
// for "t" and for an "I" without 32 or 64.
enum class Length
{
    None,
    HH,
    H,
    L,
    LL,
    BigL,
    W,
    I32,
    I64,
    J,
    Z,
};

// One parsed directive. While a star flag is set, the matching number is not known yet; Convert
// fills it in from the arguments.
struct Spec
{
    unsigned flags = 0;
    int width = 0;
    int precision = -1; // -1: none given
    bool widthStar = false;
    bool precisionStar = false;
    Length length = Length::None;
    char16_t conv = 0; // 0: not a directive of ours
};

// Digits of a double in fixed notation never go past 1074 places (the smallest subnormal), and
// its exact significand has fewer than 800 digits: longer precisions only append zeros.
constexpr int kMaxFixedDigits = 1074;
constexpr int kMaxScientificDigits = 800;
// The longest fixed text is that of a number with 309 digits before the point, the point and 1074
// places, 1384 characters, so std::to_chars always has room.
constexpr size_t kFloatBuffer = 1600;

class Writer
{
public:
    // The count must be at least 1, or count - 1 would wrap. The cap at INT_MAX keeps the length
    // that Finish returns within an int.
    Writer(WCHAR* buffer, size_t count)
        : begin_(buffer), p_(buffer), last_(buffer + std::min<size_t>(count - 1, INT_MAX))
    {
    }

    bool Full() const { return full_; }

    void Put(WCHAR c)
    {
        // The writer is full only when a character is actually lost: with a count of 4, "abc" fits
        // and gives 3, while "abcd" leaves "abc" and gives -1.
        if (p_ == last_)
            full_ = true;
        else
            *p_++ = c;
    }

    template <class C> void Put(const C* s, size_t n)
    {
        size_t room = static_cast<size_t>(last_ - p_);
        if (n > room)
        {
            n = room;
            full_ = true;
        }
        // Narrow characters are widened one by one without decoding, so callers pass only ASCII
        // here.
        if constexpr (sizeof(C) == sizeof(WCHAR))
            std::memcpy(p_, s, n * sizeof(WCHAR));
        else
            for (size_t i = 0; i < n; ++i)
                p_[i] = static_cast<unsigned char>(s[i]);
        p_ += n;
    }

    // Takes a 64-bit count because padding and zeros can be near INT_MAX; the work done is still
    // limited by the room left.
    void Fill(WCHAR c, int64_t n)
    {
        if (n <= 0)
            return;
        size_t room = static_cast<size_t>(last_ - p_);
        size_t k = static_cast<uint64_t>(n) > room ? room : static_cast<size_t>(n);
        if (k < static_cast<uint64_t>(n))
            full_ = true;
        std::fill_n(p_, k, c);
        p_ += k;
    }

    int Finish()
    {
        *p_ = 0;
        return full_ ? -1 : static_cast<int>(p_ - begin_);
    }

private:
    WCHAR* begin_;
    WCHAR* p_;
    WCHAR* last_; // the place kept for the terminator
    bool full_ = false;
};

// One converted field: prefix (sign or "0x"), zeros, body, zeros, tail, padded to the width.
template <class C>
void PutField(Writer& w, const Spec& spec, bool zeroPad, std::string_view prefix, int64_t leadZeros,
              const C* body, size_t bodyLen, int64_t midZeros = 0, std::string_view tail = {})
{
    // Added up in 64 bits, since a precision near INT_MAX plus a prefix would overflow an int.
    int64_t total = static_cast<int64_t>(prefix.size()) + leadZeros + static_cast<int64_t>(bodyLen) +
                    midZeros + static_cast<int64_t>(tail.size());
    int64_t pad = spec.width > total ? spec.width - total : 0;
    bool left = spec.flags & kLeft;
    // Spaces go before the sign but padding zeros after it: "%5d" of -42 gives "  -42" and "%05d"
    // gives "-0042". Left alignment overrides zero padding.
    if (!left && !zeroPad)
        w.Fill(u' ', pad);
    w.Put(prefix.data(), prefix.size());
    if (!left && zeroPad)
        w.Fill(u'0', pad);
    w.Fill(u'0', leadZeros);
    w.Put(body, bodyLen);
    w.Fill(u'0', midZeros);
    w.Put(tail.data(), tail.size());
    if (left)
        w.Fill(u' ', pad);
}

bool IsDigit(WCHAR c)
{
    return c >= u'0' && c <= u'9';
}

int ParseCount(const WCHAR*& p)
{
    int v = 0;
    for (; IsDigit(*p); ++p)
    {
        int d = *p - u'0';
        // Stays at INT_MAX instead of overflowing. Without any digit the result is 0, so "%.f"
        // means a precision of 0.
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
    }
    return v;
}

// Reads the directive after its '%'; returns where the text goes on. spec.conv stays 0 for a
// directive we do not format, which the caller then copies as it stands.
const WCHAR* ParseSpec(const WCHAR* p, Spec& spec)
{
    // Flags may come in any order and may repeat. A leading 0 is taken here as a flag, so it never
    // becomes part of the width.
    for (;; ++p)
    {
        if (*p == u'-')
            spec.flags |= kLeft;
        else if (*p == u'+')
            spec.flags |= kPlus;
        else if (*p == u' ')
            spec.flags |= kSpace;
        else if (*p == u'#')
            spec.flags |= kAlt;
        else if (*p == u'0')
            spec.flags |= kZero;
        else
            break;
    }
    if (*p == u'*')
    {
        spec.widthStar = true;
        ++p;
    }
    else
        spec.width = ParseCount(p);
    if (*p == u'.')
    {
        ++p;
        if (*p == u'*')
        {
            spec.precisionStar = true;
            ++p;
        }
        else
            spec.precision = ParseCount(p);
    }
    switch (*p)
    {
    case u'h':
        ++p;
        spec.length = *p == u'h' ? (++p, Length::HH) : Length::H;
        break;
    case u'l':
        ++p;
        spec.length = *p == u'l' ? (++p, Length::LL) : Length::L;
        break;
    case u'L':
        ++p;
        spec.length = Length::BigL;
        break;
    case u'w':
        ++p;
        spec.length = Length::W;
        break;
    case u'j':
        ++p;
        spec.length = Length::J;
        break;
    case u'z':
    case u't':
        ++p;
        spec.length = Length::Z;
        break;
    case u'I':
        // The comparisons stop at the first mismatch, so a format that ends after "I" is not read
        // beyond its terminator.
        if (p[1] == u'6' && p[2] == u'4')
        {
            p += 3;
            spec.length = Length::I64;
        }
        else if (p[1] == u'3' && p[2] == u'2')
        {
            p += 3;
            spec.length = Length::I32;
        }
        else
        {
            ++p;
            spec.length = Length::Z;
        }
        break;
    default:
        break;
    }
    switch (*p)
    {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'c':
    case u'C':
    case u's':
    case u'S':
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'p':
    case u'%':
        spec.conv = *p;
        return p + 1;
    default:
        // The unknown character belongs to the text that is copied, but the terminator must not be
        // stepped over.
        return *p ? p + 1 : p;
    }
}

int IntegerBits(Length length)
{
    switch (length)
    {
    case Length::HH:
        return 8;
    case Length::H:
        return 16;
    case Length::LL:
    case Length::I64:
    case Length::J:
    case Length::Z:
        return 64;
    default:
        // This includes a single "l", as long has 32 bits on Windows, and "w" and "I32".
        return 32;
    }
}

// Whether a text or character directive carries an 8-bit argument ("%S", "%hs", "%C", "%hc").
bool NarrowArgument(const Spec& spec)
{
    // An explicit prefix wins over the letter: "%lS" takes wide text although a plain "%S" takes
    // narrow.
    if (spec.length == Length::H)
        return true;
    if (spec.length == Length::L || spec.length == Length::W)
        return false;
    return spec.conv == u'S' || spec.conv == u'C';
}

// A single byte of the UTF-8 code page is a character only below 0x80.
char16_t NarrowUnit(unsigned value)
{
    unsigned char b = static_cast<unsigned char>(value);
    return b < 0x80 ? b : char16_t(0xFFFD);
}

void PutInteger(Writer& w, const Spec& spec, uint64_t raw)
{
    int bits = IntegerBits(spec.length);
    bool isSigned = spec.conv == u'd' || spec.conv == u'i';
    uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    // Drops whatever lies above the argument's own width, so the sources may deliver wider values.
    uint64_t value = raw & mask;
    bool negative = false;
    // For "%hd" a raw 0xFFFF has bit 15 set and is extended to all ones, which is -1 and prints as
    // "-1".
    if (isSigned && bits < 64 && (value >> (bits - 1)))
        value |= ~mask; // sign extension
    if (isSigned && static_cast<int64_t>(value) < 0)
    {
        negative = true;
        // Negated as unsigned, which also gives the right magnitude for the smallest 64-bit value,
        // whose positive counterpart no int64_t can hold.
        value = 0 - value;
    }
    unsigned base = 10;
    const char* digitSet = "0123456789abcdef";
    if (spec.conv == u'x' || spec.conv == u'X')
        base = 16;
    else if (spec.conv == u'o')
        base = 8;
    if (spec.conv == u'X')
        digitSet = "0123456789ABCDEF";

    // The longest case is a 64-bit value in octal, 22 digits. They are written from the end
    // backwards.
    char digits[24];
    char* end = digits + sizeof digits;
    char* d = end;
    // Zero with an explicit precision of 0 prints no digits at all; otherwise the do loops write
    // at least one.
    if (value != 0 || spec.precision != 0)
    {
        // Constant divisors and shifts: a division by a variable base costs more than the rest.
        uint64_t v = value;
        if (base == 10)
            do
            {
                *--d = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v);
        else
        {
            unsigned shift = base == 16 ? 4 : 3;
            do
            {
                *--d = digitSet[v & (base - 1)];
                v >>= shift;
            } while (v);
        }
    }
    int64_t count = end - d;
    int64_t leadZeros = spec.precision > count ? spec.precision - count : 0;
    std::string_view prefix;
    if (negative)
        prefix = "-";
    else if (isSigned && (spec.flags & kPlus))
        prefix = "+";
    else if (isSigned && (spec.flags & kSpace))
        prefix = " ";
    else if ((spec.flags & kAlt) && base == 16 && value != 0)
        prefix = spec.conv == u'X' ? "0X" : "0x";
    // The alternative octal form needs one leading zero, not two: 8 gives "010", while 0 already
    // starts with one and stays "0". With a precision of 0 the value 0 has no digits, and this
    // supplies its single "0".
    if ((spec.flags & kAlt) && base == 8 && leadZeros == 0 && (count == 0 || *d != '0'))
        leadZeros = 1;
    // An explicit precision switches zero padding off: "%05.3d" of 7 gives "  007".
    bool zeroPad = (spec.flags & kZero) && spec.precision < 0;
    PutField(w, spec, zeroPad, prefix, leadZeros, d, static_cast<size_t>(count));
}

void PutText(Writer& w, const Spec& spec, const char16_t* text, size_t length)
{
    PutField(w, spec, (spec.flags & kZero) != 0, {}, 0, text, length);
}

void PutWideText(Writer& w, const Spec& spec, const char16_t* text)
{
    if (!text)
        text = u"(null)";
    size_t n = 0;
    // With a precision the text need not be terminated: no unit beyond that count is read.
    if (spec.precision < 0)
        n = std::char_traits<char16_t>::length(text);
    else
        while (n < static_cast<size_t>(spec.precision) && text[n])
            ++n;
    PutText(w, spec, text, n);
}

// A precision counts bytes of a narrow text, as on Windows; a sequence it cuts is dropped whole.
void PutNarrowText(Writer& w, const Spec& spec, const char* text)
{
    if (!text)
        text = "(null)";
    size_t n = spec.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(spec.precision));
    // Only a text that reached the precision can have been cut in the middle of a sequence.
    if (spec.precision >= 0 && n == static_cast<size_t>(spec.precision))
    {
        // Walks back over continuation bytes to the last lead byte, at most three away as no
        // sequence is longer than four bytes. For C3 A9 with a precision of 1, the lead byte needs
        // two bytes but only one is there, so nothing is left.
        for (size_t back = 1; back <= 3 && back <= n; ++back)
        {
            auto b = static_cast<unsigned char>(text[n - back]);
            if ((b & 0xC0) == 0x80)
                continue;
            size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (need > back)
                n -= back;
            break;
        }
    }
    // Pure ASCII needs no decoding and goes out without a temporary string.
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii)
    {
        PutField(w, spec, (spec.flags & kZero) != 0, {}, 0, text, n);
        return;
    }
    // The width is measured on the converted text in UTF-16 units, although the precision counted
    // bytes. Malformed bytes become U+FFFD.
    std::u16string wide = Utf8ToUtf16(std::string_view(text, n));
    PutText(w, spec, wide.data(), wide.size());
}

void PutFloat(Writer& w, const Spec& spec, double value)
{
    bool upper = spec.conv == u'F' || spec.conv == u'E' || spec.conv == u'G';
    bool alt = spec.flags & kAlt;
    std::string_view prefix;
    // The sign bit is tested, not value < 0, so that negative zero keeps its sign.
    if (std::signbit(value))
        prefix = "-";
    else if (spec.flags & kPlus)
        prefix = "+";
    else if (spec.flags & kSpace)
        prefix = " ";
    if (!std::isfinite(value))
    {
        const char* body = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // Infinities and NaNs are padded with spaces even when the zero flag is set.
        PutField(w, spec, false, prefix, 0, body, 3);
        return;
    }
    double a = std::fabs(value);
    int precision = spec.precision < 0 ? 6 : spec.precision;
    char buf[kFloatBuffer];
    char* const bufEnd = buf + sizeof buf - 2; // room to add a decimal point
    char* end = buf;
    int64_t midZeros = 0;
    std::string_view tail;
    bool scientific = spec.conv == u'e' || spec.conv == u'E';
    bool trimZeros = false;
    int digits = precision; // digits after the point

    if (spec.conv == u'g' || spec.conv == u'G')
    {
        int significant = precision == 0 ? 1 : precision;
        int probe = std::min(significant - 1, kMaxScientificDigits);
        // The exponent is taken after rounding, as the choice of notation depends on it: 999999.7
        // with "%g" rounds to 1.00000e+06, so it prints as "1e+06" and not as "1000000".
        end = std::to_chars(buf, bufEnd, a, std::chars_format::scientific, probe).ptr;
        const char* e = std::find(buf, end, 'e');
        int exponent = 0;
        // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over.
        std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
        if (exponent < significant && exponent >= -4)
        {
            // The precision of "%g" counts significant digits. For 1234.5 the exponent is 3, so 6
            // - 1 - 3 = 2 places give "1234.50", which is trimmed to "1234.5" below.
            digits = significant - 1 - exponent;
            scientific = false;
        }
        else
        {
            digits = significant - 1;
            scientific = true;
        }
        trimZeros = !alt;
    }
    if (scientific)
    {
        int p = std::min(digits, kMaxScientificDigits);
        end = std::to_chars(buf, bufEnd, a, std::chars_format::scientific, p).ptr;
        // Places beyond the buffer's limit are not stored but written as zeros between the digits
        // and the exponent.
        midZeros = trimZeros ? 0 : digits - p;
        char* e = std::find(buf, end, 'e');
        if (upper)
            *e = 'E';
        // The exponent is split off as the tail, so that trimming and the extra zeros act on the
        // digits in front of it.
        tail = std::string_view(e, static_cast<size_t>(end - e));
        end = e;
    }
    else
    {
        int p = std::min(digits, kMaxFixedDigits);
        end = std::to_chars(buf, bufEnd, a, std::chars_format::fixed, p).ptr;
        midZeros = trimZeros ? 0 : digits - p;
    }
    bool hasPoint = std::find(buf, end, '.') != end;
    // Without a point the zeros are part of the number: "100" must not become "1". With one, the
    // loop stops at the point at the latest.
    if (trimZeros && hasPoint)
    {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
        {
            --end;
            hasPoint = false;
        }
    }
    // A tail still lives in the buffer behind the body, so the point goes into the spare room.
    if (alt && !hasPoint)
    {
        if (!tail.empty())
        {
            // The tail moves one place back to make room for the point. The two ranges overlap,
            // hence memmove.
            std::memmove(end + 1, end, tail.size());
            tail = std::string_view(end + 1, tail.size());
        }
        *end++ = '.';
    }
    PutField(w, spec, (spec.flags & kZero) != 0, prefix, 0, buf, static_cast<size_t>(end - buf), midZeros,
             tail);
}

// isNarrow tells which of the two pointers counts; that pointer may be null and then prints as
// "(null)".
struct TextArg
{
    const char16_t* wide = nullptr;
    const char* narrow = nullptr;
    bool isNarrow = false;
};

// Reads arguments as the directives describe them, with no means of checking: the caller must pass
// what the format names. It works on its own copy of the list, which the destructor ends, so the
// object itself must not be copied.
class VaSource
{
public:
    explicit VaSource(va_list args) { va_copy(ap_, args); }
    ~VaSource() { va_end(ap_); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    bool Star(int& v)
    {
        v = va_arg(ap_, int);
        return true;
    }
    bool Integer(int bits, uint64_t& raw)
    {
        if (bits == 64)
            raw = va_arg(ap_, unsigned long long);
        else
            raw = static_cast<unsigned>(va_arg(ap_, int));
        return true;
    }
    bool Float(double& v)
    {
        // No length prefix is taken into account, so an argument for "%Lf" must be a double too.
        v = va_arg(ap_, double);
        return true;
    }
    bool Text(bool narrow, TextArg& t)
    {
        t.isNarrow = narrow;
        if (narrow)
            t.narrow = va_arg(ap_, const char*);
        else
            t.wide = va_arg(ap_, const char16_t*);
        return true;
    }
    bool Unit(bool narrow, char16_t& c)
    {
        unsigned v = static_cast<unsigned>(va_arg(ap_, int));
        c = narrow ? NarrowUnit(v) : static_cast<char16_t>(v);
        return true;
    }
    bool Pointer(uint64_t& v)
    {
        v = reinterpret_cast<uintptr_t>(va_arg(ap_, void*));
        return true;
    }

private:
    va_list ap_;
};

// Offers the same methods as VaSource but over tagged arguments, and returns false when one is
// missing or of a kind the directive cannot use.
class CheckedSource
{
public:
    // A null array counts as empty whatever the count says.
    CheckedSource(const FormatArg* args, size_t count) : args_(args), count_(args ? count : 0) {}

    bool Star(int& v)
    {
        uint64_t raw;
        const FormatArg* a = Take();
        if (!AsInteger(a, raw))
            return false;
        bool isSigned = a->kind == FormatArg::Kind::Int || a->kind == FormatArg::Kind::Int64;
        // Large values are clamped rather than cut to 32 bits, where 2^32 + 5 would turn into a
        // width of 5.
        if (isSigned)
            v = static_cast<int>(std::clamp<int64_t>(a->i, -INT_MAX, INT_MAX));
        else
            v = static_cast<int>(std::min<uint64_t>(a->u, INT_MAX));
        return true;
    }
    // The width in bits is not needed here, as PutInteger masks the value itself.
    bool Integer(int, uint64_t& raw) { return AsInteger(Take(), raw); }
    bool Float(double& v)
    {
        const FormatArg* a = Take();
        if (!a || a->kind != FormatArg::Kind::Double)
            return false;
        v = a->d;
        return true;
    }
    bool Text(bool, TextArg& t)
    {
        const FormatArg* a = Take();
        // The argument's own kind decides between wide and narrow, not the directive, so "%s"
        // prints an 8-bit text correctly as well.
        if (a && a->kind == FormatArg::Kind::Text16)
            t.wide = a->text16;
        else if (a && a->kind == FormatArg::Kind::Text8)
        {
            t.narrow = a->text8;
            t.isNarrow = true;
        }
        else
            return false;
        return true;
    }
    bool Unit(bool narrow, char16_t& c)
    {
        const FormatArg* a = Take();
        // A character argument is already a UTF-16 unit and is kept even for a narrow directive;
        // only plain integers go through NarrowUnit.
        if (a && a->kind == FormatArg::Kind::Char)
        {
            c = a->ch;
            return true;
        }
        uint64_t raw;
        if (!AsInteger(a, raw))
            return false;
        c = narrow ? NarrowUnit(static_cast<unsigned>(raw)) : static_cast<char16_t>(raw);
        return true;
    }
    bool Pointer(uint64_t& v)
    {
        const FormatArg* a = Take();
        if (a && a->kind == FormatArg::Kind::Char)
            return false;
        return AsInteger(a, v);
    }

private:
    // Moves on even if the caller then rejects the argument, so later directives still meet their
    // own arguments.
    const FormatArg* Take() { return next_ < count_ ? &args_[next_++] : nullptr; }

    static bool AsInteger(const FormatArg* a, uint64_t& raw)
    {
        if (!a)
            return false;
        switch (a->kind)
        {
        case FormatArg::Kind::Int:
        case FormatArg::Kind::Int64:
            raw = static_cast<uint64_t>(a->i);
            return true;
        case FormatArg::Kind::UInt:
        case FormatArg::Kind::UInt64:
            raw = a->u;
            return true;
        case FormatArg::Kind::Char:
            raw = a->ch;
            return true;
        default:
            return false;
        }
    }

    const FormatArg* args_;
    size_t count_;
    size_t next_ = 0;
};

// Formats one directive; false when an argument is missing or of the wrong kind. Every argument
// slot the directive names is taken even then.
template <class Source> bool Convert(Writer& w, Spec spec, Source& src)
{
    if (spec.conv == u'%')
    {
        w.Put(u'%');
        return true;
    }
    bool ok = true;
    if (spec.widthStar)
    {
        int v = 0;
        // The source is called before ok is tested, so a slot is taken even after an earlier
        // failure. The other calls below keep the same order.
        ok = src.Star(v) && ok;
        // A negative width means left alignment with its absolute value. INT_MIN has none in an
        // int and becomes INT_MAX.
        if (v < 0)
        {
            spec.flags |= kLeft;
            v = v == INT_MIN ? INT_MAX : -v;
        }
        spec.width = v;
    }
    if (spec.precisionStar)
    {
        int v = -1;
        ok = src.Star(v) && ok;
        // A negative precision counts as none given.
        spec.precision = v < 0 ? -1 : v;
    }
    switch (spec.conv)
    {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    {
        uint64_t raw = 0;
        ok = src.Integer(IntegerBits(spec.length), raw) && ok;
        if (ok)
            PutInteger(w, spec, raw);
        return ok;
    }
    case u'p':
    {
        uint64_t raw = 0;
        ok = src.Pointer(raw) && ok;
        if (ok)
        {
            // A pointer prints as upper-case hexadecimal with all its digits and no prefix, 16 of
            // them where pointers have 8 bytes. Convert has its own copy of the spec, so these
            // changes stay here.
            spec.conv = u'X';
            spec.length = Length::I64;
            spec.precision = 2 * sizeof(void*);
            spec.flags &= ~(kAlt | kPlus | kSpace);
            PutInteger(w, spec, raw);
        }
        return ok;
    }
    case u'c':
    case u'C':
    {
        char16_t c = 0;
        ok = src.Unit(NarrowArgument(spec), c) && ok;
        if (ok)
            PutText(w, spec, &c, 1);
        return ok;
    }
    case u's':
    case u'S':
    {
        TextArg t;
        ok = src.Text(NarrowArgument(spec), t) && ok;
        if (ok)
        {
            if (t.isNarrow)
                PutNarrowText(w, spec, t.narrow);
            else
                PutWideText(w, spec, t.wide);
        }
        return ok;
    }
    default: // the floating conversions
    {
        double v = 0;
        ok = src.Float(v) && ok;
        if (ok)
            PutFloat(w, spec, v);
        return ok;
    }
    }
}

template <class Source> int Format(WCHAR* buffer, size_t count, const WCHAR* format, Source& src)
{
    if (!buffer || count == 0)
        return -1;
    Writer w(buffer, count);
    const WCHAR* p = format ? format : u"";
    // Stops as soon as something was cut: nothing more could be stored and the result is already
    // -1.
    while (*p && !w.Full())
    {
        if (*p != u'%')
        {
            const WCHAR* q = p + 1;
            while (*q && *q != u'%')
                ++q;
            w.Put(p, static_cast<size_t>(q - p));
            p = q;
            continue;
        }
        Spec spec;
        const WCHAR* next = ParseSpec(p + 1, spec);
        // A directive that is unknown or whose arguments do not fit appears in the output as it
        // was written. Convert writes nothing before it fails, so no half field precedes it.
        if (spec.conv == 0 || !Convert(w, spec, src))
            w.Put(p, static_cast<size_t>(next - p));
        p = next;
    }
    return w.Finish();
}
} // namespace

int u16vsnprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    VaSource src(args);
    return Format(buffer, count, format, src);
}

int u16snprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = u16vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int u16snprintf_checked(WCHAR* buffer, size_t count, const WCHAR* format, const FormatArg* args, size_t nargs)
{
    CheckedSource src(args, nargs);
    return Format(buffer, count, format, src);
}

std::u16string U16VFormat(const WCHAR* format, va_list args)
{
    WCHAR local[256];
    va_list copy;
    // A va_list can be read only once, so each attempt gets its own copy and args stays usable for
    // the next.
    va_copy(copy, args);
    int n = u16vsnprintf(local, std::size(local), format, copy);
    va_end(copy);
    if (n >= 0)
        return std::u16string(local, static_cast<size_t>(n));
    std::u16string out;
    // Short results never reach this loop. It starts at 512 units and doubles, formatting from the
    // beginning each time, until the text and its terminator fit.
    for (size_t size = 2 * std::size(local);; size *= 2)
    {
        out.resize(size);
        va_copy(copy, args);
        n = u16vsnprintf(out.data(), size, format, copy);
        va_end(copy);
        if (n >= 0)
        {
            // Cuts off the terminator and the unused rest.
            out.resize(static_cast<size_t>(n));
            return out;
        }
    }
}

std::u16string U16Format(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out = U16VFormat(format, args);
    va_end(args);
    return out;
}
