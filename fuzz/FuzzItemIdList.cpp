// Item-ID lists from outside (a drop, the clipboard) are taken only when they are well formed
// inside their block; every operation on what was taken stays inside the copies.
#include "ui/NItemIDList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NItemIDList list(data, size);
    if (list.IsEmpty())
        return 0;
    const int count = CountPidlItems(list.GetList());
    if (GetPidlSize(list.GetList()) > size || GetPidlPrefixSize(list.GetList(), count) > size)
        __builtin_trap();
    for (int i = 0; i <= count && i < 64; ++i)
    {
        NItemIDList item = list.GetItem(i);
        NItemIDList first = list.GetFirstItems(i);
        NItemIDList joined = first + item;
        joined.Append(list.GetLastItem());
    }
    WCHAR buffer[MAX_PATH];
    list.GetPath(buffer);
    list.GetDisplayName(buffer, SHGDN_NORMAL);
    list.GetDisplayName(buffer, SHGDN_FORPARSING);
    list.GetInfoTip(buffer, MAX_PATH);
    list.IsEqual(list);
    return 0;
}
