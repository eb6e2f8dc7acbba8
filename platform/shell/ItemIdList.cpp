/*
 * Measures, copies, joins, shortens and compares item identifier lists. A list is a run of items,
 * each beginning with a two-byte count of its own length that includes those two bytes, and a
 * count of zero ends it. The walkers step from count to count with no other limit, so they need a
 * properly ended list; BoundedItemIdListSize is the one that checks a block of known length.
 * Copies come from CoTaskMemAlloc and belong to the caller, who releases them with ILFree.
 */
#include "platform/shell/ShlObj.h"

#include <cstring>

namespace
{
// Copied bytewise because an item of odd length leaves the next count at an odd address.
USHORT CountAt(const BYTE* at)
{
    USHORT count;
    std::memcpy(&count, at, 2);
    return count;
}

const BYTE* Bytes(PCUIDLIST_RELATIVE list)
{
    return reinterpret_cast<const BYTE*>(list);
}
} // namespace

// Items of 4 and 6 bytes give 12 with the terminator; an empty list gives 2, and only null gives
// 0.
UINT ILGetSize(PCUIDLIST_RELATIVE list)
{
    if (!list)
        return 0;
    UINT size = 0;
    for (const BYTE* at = Bytes(list); USHORT count = CountAt(at); at += count)
        size += count;
    return size + 2;
}

PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE list)
{
    if (!list)
        return nullptr;
    const UINT size = ILGetSize(list);
    void* copy = CoTaskMemAlloc(size);
    if (copy)
        std::memcpy(copy, list, size);
    return static_cast<PIDLIST_RELATIVE>(copy);
}

PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE list)
{
    if (!list)
        return nullptr;
    // For an empty list this is 0, and the copy is then just a terminator.
    const USHORT first = CountAt(Bytes(list));
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(first + 2u));
    if (copy)
    {
        std::memcpy(copy, list, first);
        copy[first] = copy[first + 1] = 0;
    }
    return reinterpret_cast<PITEMID_CHILD>(copy);
}

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second)
{
    if (!first && !second)
        return nullptr;
    if (!first)
        return ILClone(second);
    if (!second)
        return ILClone(first);
    // The first list loses its terminator and the second one's ends the result: sizes 12 and 8
    // make 10 + 8 = 18 bytes.
    const UINT a = ILGetSize(first) - 2, b = ILGetSize(second);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(a + b));
    if (!block)
        return nullptr;
    std::memcpy(block, first, a);
    std::memcpy(block + a, second, b);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

// After the last item this answers the terminator, an empty list; null comes only when already
// standing on it.
PCUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE item)
{
    if (!item)
        return nullptr;
    const USHORT count = CountAt(Bytes(item));
    return count ? reinterpret_cast<PCUIDLIST_RELATIVE>(Bytes(item) + count) : nullptr;
}

PCUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE list)
{
    if (!list)
        return nullptr;
    const BYTE* last = Bytes(list);
    for (const BYTE* at = last; USHORT count = CountAt(at); at += count)
        last = at;
    return reinterpret_cast<PCUITEMID_CHILD>(last);
}

// Shortens in place by turning the last item's count into the terminator; the block keeps its
// size.
BOOL ILRemoveLastID(PIDLIST_RELATIVE list)
{
    if (!list || CountAt(Bytes(list)) == 0)
        return FALSE;
    auto* last = const_cast<BYTE*>(Bytes(ILFindLastID(list)));
    last[0] = last[1] = 0;
    return TRUE;
}

BOOL ILIsEmpty(PCUIDLIST_RELATIVE list)
{
    return !list || CountAt(Bytes(list)) == 0;
}

BOOL ILIsEqual(PCIDLIST_ABSOLUTE first, PCIDLIST_ABSOLUTE second)
{
    if (!first || !second)
        return first == second;
    const UINT a = ILGetSize(first), b = ILGetSize(second);
    return a == b && std::memcmp(first, second, a) == 0;
}

void ILFree(PIDLIST_RELATIVE list)
{
    CoTaskMemFree(list);
}

UINT tvq::shell::BoundedItemIdListSize(const void* list, size_t available)
{
    if (!list)
        return 0;
    const auto* at = static_cast<const BYTE*>(list);
    size_t used = 0;
    while (true)
    {
        // The bytes used never exceed those available, so the subtraction cannot wrap.
        if (available - used < 2)
            return 0;
        const USHORT count = CountAt(at + used);
        if (count == 0)
            return static_cast<UINT>(used + 2);
        // A count of 1 would not even cover itself. An item filling the block exactly passes here
        // but fails on the next turn, where no room is left for a terminator.
        if (count < 2 || count > available - used)
            return 0;
        used += count;
    }
}
