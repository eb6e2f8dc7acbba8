/*
 * Keeps a set of indices as sorted, separate ranges with a running total, and sorts an index array
 * through a caller's comparison. Lookups binary-search the ranges, which works only while they
 * stay ordered and disjoint, so each edit restores that order before it returns. Add splices in
 * place, while Remove, InsertAt and EraseAt build a new vector and swap it in. MergeSort shares no
 * state with the ranges.
 */
#include "platform/comctl/ListViewModel.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
using Range = std::pair<int, int>;

int64_t Span(const Range& r)
{
    // Widened before subtracting, so a range that reaches INT32_MAX can't overflow int.
    return static_cast<int64_t>(r.second) - r.first + 1;
}
} // namespace

bool IndexRanges::Contains(int i) const
{
    // Finds the first range starting after i; only the one before it can hold i.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), i, [](int v, const Range& r) { return v < r.first; });
    if (it == ranges_.begin())
        return false;
    --it;
    return i <= it->second;
}

void IndexRanges::Add(int first, int last)
{
    if (first > last)
        return;
    // Every range that touches or overlaps [first, last] merges into it.
    auto lo = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                               [](const Range& r, int v) { return static_cast<int64_t>(r.second) + 1 < v; });
    // Ranges that merely touch merge too: with 2-4 and 6-8 held, adding 5-5 gives 2-8, and the
    // count goes 6 - 3 - 3 + 7 = 7.
    auto hi = lo;
    int a = first, b = last;
    while (hi != ranges_.end() && static_cast<int64_t>(hi->first) <= static_cast<int64_t>(last) + 1)
    {
        a = std::min(a, hi->first);
        b = std::max(b, hi->second);
        count_ -= Span(*hi);
        ++hi;
    }
    lo = ranges_.erase(lo, hi);
    ranges_.insert(lo, Range{a, b});
    count_ += static_cast<int64_t>(b) - a + 1;
}

void IndexRanges::Remove(int first, int last)
{
    if (first > last)
        return;
    std::vector<Range> out;
    // One removal can split at most one range in two, hence the single spare slot.
    out.reserve(ranges_.size() + 1);
    int64_t count = 0;
    for (const Range& r : ranges_)
    {
        if (r.second < first || r.first > last)
            out.push_back(r);
        else
        {
            if (r.first < first)
                out.emplace_back(r.first, first - 1);
            if (r.second > last)
                out.emplace_back(last + 1, r.second);
        }
    }
    for (const Range& r : out)
        count += Span(r);
    ranges_ = std::move(out);
    count_ = count;
}

int IndexRanges::NextFrom(int start) const
{
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), start,
                               [](const Range& r, int v) { return r.second < v; });
    if (it == ranges_.end())
        return -1;
    return std::max(start, it->first);
}

int IndexRanges::PreviousFrom(int start) const
{
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), start, [](int v, const Range& r) { return v < r.first; });
    if (it == ranges_.begin())
        return -1;
    --it;
    return std::min(start, it->second);
}

void IndexRanges::InsertAt(int i)
{
    // A range that straddles i splits: 3-6 with an insert at 5 becomes 3-4 and 6-7. The number of
    // held indices stays the same, so count_ is left alone.
    std::vector<Range> out;
    out.reserve(ranges_.size() + 1);
    for (const Range& r : ranges_)
    {
        if (r.second < i)
            out.push_back(r);
        else if (r.first >= i)
            out.emplace_back(r.first + 1, r.second + 1);
        else
        {
            out.emplace_back(r.first, i - 1);
            out.emplace_back(i + 1, r.second + 1);
        }
    }
    ranges_ = std::move(out);
}

void IndexRanges::EraseAt(int i)
{
    std::vector<Range> out;
    out.reserve(ranges_.size());
    int64_t count = 0;
    for (const Range& r : ranges_)
    {
        Range n = r;
        if (r.second < i)
            n = r;
        else if (r.first > i)
            n = Range{r.first - 1, r.second - 1};
        else if (r.first == r.second)
            continue;
        else
            n = Range{r.first, r.second - 1};
        // Closing the gap can make neighbours touch: 2-3 and 5-6 with 4 erased become 2-3 and 4-5,
        // stored as 2-5.
        if (!out.empty() && out.back().second + 1 >= n.first)
            out.back().second = std::max(out.back().second, n.second);
        else
            out.push_back(n);
    }
    for (const Range& r : out)
        count += Span(r);
    ranges_ = std::move(out);
    count_ = count;
}

void MergeSort(std::vector<int>& order, const std::function<bool(int, int)>& less)
{
    const size_t n = order.size();
    std::vector<int> buffer(n);
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, k = lo;
            // The right item goes first only when strictly less, so equal items keep their order.
            while (a < mid && b < hi)
                buffer[k++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                buffer[k++] = order[a++];
            while (b < hi)
                buffer[k++] = order[b++];
        }
        // Each pass fills all of buffer, so the swap hands a complete permutation to the next
        // width.
        order.swap(buffer);
    }
}
} // namespace tvq::comctl
