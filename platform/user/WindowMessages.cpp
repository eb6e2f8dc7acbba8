// Messages registered by name: the same name gives the same number in the whole process.
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Message.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex lock;
    static auto* names = new std::map<std::u16string, UINT>;
    static UINT next = 0xC000;
    std::u16string key(U16View(name));
    for (char16_t& c : key)
        if (c < 128)
            c = static_cast<char16_t>(std::tolower(c));
    std::lock_guard guard(lock);
    auto [it, added] = names->emplace(key, next);
    if (added)
        ++next;
    return it->second;
}
