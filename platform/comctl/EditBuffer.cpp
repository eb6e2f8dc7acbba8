/*
 * Holds UTF-16 text beside a sorted list of the offsets where its lines start. Loading text or
 * switching the line mode rebuilds that list in full, while a replacement rescans a few lines and
 * splices them in. The list begins with 0 even for empty text, and the line lookups rely on that.
 * The cursor moves read the text alone, not the list.
 */
#include "platform/comctl/EditBuffer.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000 || c == 0xA0;
}
} // namespace

EditBuffer::EditBuffer(bool multiline) : multiline_(multiline) {}

void EditBuffer::SetMultiline(bool multiline)
{
    multiline_ = multiline;
    starts_.clear();
    Rescan(0, text_.size(), starts_);
}

// Appends the starts of the lines beginning in [from, until] to out, from being a line start.
void EditBuffer::Rescan(size_t from, size_t until, std::vector<size_t>& out) const
{
    out.push_back(from);
    if (!multiline_)
        return;
    const size_t end = std::min(until, text_.size());
    for (size_t i = from; i < end; ++i)
    {
        const char16_t c = text_[i];
        // A "\r" directly before "\n" adds nothing here, so the pair yields one start, after the
        // "\n": "a\r\nb" gives 0 and 3.
        if (c == u'\n')
            out.push_back(i + 1);
        else if (c == u'\r' && (i + 1 >= text_.size() || text_[i + 1] != u'\n'))
            out.push_back(i + 1);
    }
}

void EditBuffer::Assign(std::u16string text)
{
    text_ = std::move(text);
    starts_.clear();
    Rescan(0, text_.size(), starts_);
}

void EditBuffer::Replace(size_t from, size_t to, std::u16string_view with)
{
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    // The lines to scan again: from the start of the line before the change (a "\r" there may
    // join a "\n" put after it) to the end of the changed part.
    size_t firstLine = LineOf(from);
    if (firstLine > 0)
        --firstLine;
    // Both lookups need the old index, so they come before the text changes. The start at
    // firstLine stays right afterwards because it is not past from.
    const size_t lastOld = LineOf(to);
    text_.replace(from, to - from, with);
    const ptrdiff_t delta = static_cast<ptrdiff_t>(with.size()) - static_cast<ptrdiff_t>(to - from);
    const size_t scanFrom = starts_[firstLine];
    const size_t scanUntil = from + with.size() + 1; // the break right after the change too
    std::vector<size_t> middle;
    Rescan(scanFrom, scanUntil, middle);
    // Old starts past the changed part keep their lines, shifted.
    std::vector<size_t> tail;
    for (size_t line = lastOld + 1; line < starts_.size(); ++line)
    {
        const size_t moved = static_cast<size_t>(static_cast<ptrdiff_t>(starts_[line]) + delta);
        // The scan reads one unit past the new text, so it may already have found the first
        // shifted start. With "a\nb\nc", replacing [2, 3) by "xy" gives middle 0, 2, 5, and the
        // old start 4 moves to 5 and is dropped as a duplicate.
        if (moved > middle.back())
            tail.push_back(moved);
    }
    starts_.resize(firstLine);
    starts_.insert(starts_.end(), middle.begin(), middle.end());
    starts_.insert(starts_.end(), tail.begin(), tail.end());
}

size_t EditBuffer::LineLength(size_t line) const
{
    const size_t start = starts_[line];
    size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
    // Only a line with a successor ends in a break. The "\n" goes first, then the "\r" before it,
    // so "ab\r\n" shrinks from 4 to 2.
    if (line + 1 < starts_.size())
    {
        if (end > start && text_[end - 1] == u'\n')
            --end;
        if (end > start && text_[end - 1] == u'\r')
            --end;
    }
    return end - start;
}

size_t EditBuffer::LineOf(size_t position) const
{
    auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<size_t>(it - starts_.begin()) - 1;
}

size_t EditBuffer::Next(size_t position) const
{
    if (position >= text_.size())
        return text_.size();
    if (text_[position] == u'\r' && position + 1 < text_.size() && text_[position + 1] == u'\n')
        return position + 2;
    if (IsHigh(text_[position]) && position + 1 < text_.size() && IsLow(text_[position + 1]))
        return position + 2;
    return position + 1;
}

size_t EditBuffer::Previous(size_t position) const
{
    if (position == 0)
        return 0;
    position = std::min(position, text_.size());
    if (position >= 2 && text_[position - 1] == u'\n' && text_[position - 2] == u'\r')
        return position - 2;
    if (position >= 2 && IsLow(text_[position - 1]) && IsHigh(text_[position - 2]))
        return position - 2;
    return position - 1;
}

size_t EditBuffer::NextWord(size_t position) const
{
    // Skips the rest of the word, then the spaces after it: in "ab  cd" 0 leads to 4.
    size_t p = std::min(position, text_.size());
    while (p < text_.size() && !IsSpace(text_[p]))
        ++p;
    while (p < text_.size() && IsSpace(text_[p]))
        ++p;
    return p;
}

size_t EditBuffer::PreviousWord(size_t position) const
{
    size_t p = std::min(position, text_.size());
    while (p > 0 && IsSpace(text_[p - 1]))
        --p;
    while (p > 0 && !IsSpace(text_[p - 1]))
        --p;
    return p;
}
} // namespace tvq::comctl
