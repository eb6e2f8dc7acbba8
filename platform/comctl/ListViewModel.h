#pragma once
// What the list view keeps apart from its window: the selection as ranges of indices (so that a
// virtual list of a million items keeps nothing per item) and a sort that no comparison can
// lead out of its arrays.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tvq::comctl
{
// Disjoint, ordered ranges [first, last] of selected indices.
class IndexRanges
{
public:
    bool Contains(int i) const;
    void Add(int first, int last);
    void Remove(int first, int last);
    void Clear()
    {
        ranges_.clear();
        count_ = 0;
    }
    int64_t Count() const { return count_; }
    bool Empty() const { return ranges_.empty(); }
    // The first index at or after start that is held, or -1.
    int NextFrom(int start) const;
    // The last index at or before start that is held, or -1.
    int PreviousFrom(int start) const;
    // An index inserted before position i: everything from i on moves up one, i itself is not held.
    void InsertAt(int i);
    // Index i removed: everything after it moves down one.
    void EraseAt(int i);
    // Everything at or beyond count dropped.
    void Truncate(int count) { Remove(count, INT32_MAX); }
    const std::vector<std::pair<int, int>>& Ranges() const { return ranges_; }

private:
    std::vector<std::pair<int, int>> ranges_;
    int64_t count_ = 0;
};

// A stable merge sort of order by less: whatever less answers, every access stays inside the
// arrays and order stays a permutation of what it held.
void MergeSort(std::vector<int>& order, const std::function<bool(int, int)>& less);
} // namespace tvq::comctl
