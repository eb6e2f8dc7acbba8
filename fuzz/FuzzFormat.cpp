// Format texts from language files are data: the checked formatter must survive any of them, and
// the code-page conversions any bytes.
#include "platform/winapi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte sizes the output buffer, the rest is the format text in UTF-16LE.
    size_t count = size ? data[0] + 1u : 1;
    std::vector<WCHAR> format;
    for (size_t i = 1; i + 1 < size; i += 2)
        format.push_back(static_cast<WCHAR>(data[i] | (data[i + 1] << 8)));
    format.push_back(0);

    const FormatArg args[] = {
        FormatArg::Of(-42),       FormatArg::Of(u"text"), FormatArg::Of(2.5), FormatArg::Of("n\xC3\xA4\xFF"),
        FormatArg::Of(1LL << 40), FormatArg::Of(u'c'),    FormatArg::Of(7u),  FormatArg::Of(-1e300)};
    std::vector<WCHAR> out(count + 1, 0xAAAA);
    for (size_t nargs : {size_t(0), size_t(3), std::size(args)})
    {
        int n = u16snprintf_checked(out.data(), count, format.data(), args, nargs);
        Require(n == -1 || (n >= 0 && static_cast<size_t>(n) < count && out[static_cast<size_t>(n)] == 0));
        Require(out[count] == 0xAAAA);
    }
    WCHAR* end = nullptr;
    u16tol(format.data(), &end, size ? data[0] % 37 : 10);
    u16tod(format.data(), &end);
    u16toi(format.data());

    const char* bytes = reinterpret_cast<const char*>(data);
    int length = static_cast<int>(size);
    if (length > 0)
    {
        for (UINT cp : {UINT(CP_UTF8), UINT(1252)})
            for (DWORD flags : {DWORD(0), DWORD(MB_ERR_INVALID_CHARS)})
            {
                int need = MultiByteToWideChar(cp, flags, bytes, length, nullptr, 0);
                if (need <= 0)
                    continue;
                std::vector<WCHAR> wide(static_cast<size_t>(need));
                Require(MultiByteToWideChar(cp, flags, bytes, length, wide.data(), need) == need);
                int back = WideCharToMultiByte(cp, 0, wide.data(), need, nullptr, 0, nullptr, nullptr);
                std::vector<char> narrow(static_cast<size_t>(back > 0 ? back : 1));
                Require(WideCharToMultiByte(cp, 0, wide.data(), need, narrow.data(), back, nullptr,
                                            nullptr) == back);
                if (cp == 1252)
                    Require(back == length && std::memcmp(narrow.data(), bytes, size) == 0);
            }
    }
    if (format.size() > 1)
    {
        int units = static_cast<int>(format.size() - 1);
        int need = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, format.data(), units, nullptr, 0,
                                       nullptr, nullptr);
        Require(need >= 0);
        BOOL used = FALSE;
        WideCharToMultiByte(1252, 0, format.data(), units, nullptr, 0, nullptr, &used);
    }
    return 0;
}
