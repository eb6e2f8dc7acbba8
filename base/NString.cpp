/*
 * Manages a UTF-16 text whose length is never stored: it is found by scanning for the NUL, so
 * shortening is just writing an earlier NUL and each length costs a walk. Operations that replace
 * the whole text build the new block first and free the old one afterwards, which lets their
 * arguments point into the string itself. Growing in place goes through Reallocate, which may move
 * the block, so pointers taken earlier go stale. Running out of memory throws std::bad_alloc,
 * except in FormatV's work buffer, where the text simply stays as it was. Searches answer a unit
 * index, or -1 for no match.
 */
#include "base/NString.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WStr.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace
{
using Traits = std::char_traits<WCHAR>;

// Lengths are signed 32-bit counts, so no text may grow past INT_MAX units.
size_t CheckedUnits(size_t length)
{
    // The largest length let through is INT_MAX - 1, so the count including the NUL still fits an
    // int.
    if (length > static_cast<size_t>(INT_MAX) - 1)
        throw std::bad_alloc();
    return length + 1;
}

WCHAR* Allocate(size_t length)
{
    void* block = std::malloc(CheckedUnits(length) * sizeof(WCHAR));
    if (!block)
        throw std::bad_alloc();
    return static_cast<WCHAR*>(block);
}

// When realloc fails the old block stays valid, and the throw comes before the caller overwrites
// its pointer, so the string keeps its text. A null text makes this a plain allocation.
WCHAR* Reallocate(WCHAR* text, size_t length)
{
    void* block = std::realloc(text, CheckedUnits(length) * sizeof(WCHAR));
    if (!block)
        throw std::bad_alloc();
    return static_cast<WCHAR*>(block);
}

// Allocates exactly length + 1 units holding the two parts in order.
WCHAR* Join(std::u16string_view first, std::u16string_view second)
{
    WCHAR* text = Allocate(first.size() + second.size());
    Traits::copy(text, first.data(), first.size());
    Traits::copy(text + first.size(), second.data(), second.size());
    text[first.size() + second.size()] = 0;
    return text;
}

int ToIndex(size_t position)
{
    return position == std::u16string_view::npos ? -1 : static_cast<int>(position);
}

int Sign(int value)
{
    // Each comparison yields 0 or 1, so 5 gives 1 - 0 = 1 and -5 gives 0 - 1 = -1.
    return (value > 0) - (value < 0);
}
} // namespace

// Join allocates even for no units, so a copy of a null string holds an allocated empty text
// rather than null.
NString::NString(const NString& other) : m_text(Join(U16View(other.m_text), {})) {}

NString::NString(const WCHAR* text) : m_text(Join(U16View(text), {})) {}

NString::NString(WCHAR character, int count)
{
    // No allocation is made here: the text stays null, which reads as empty.
    if (count <= 0)
        return;
    m_text = Allocate(static_cast<size_t>(count));
    Traits::assign(m_text, static_cast<size_t>(count), character);
    m_text[count] = 0;
}

NString::~NString()
{
    std::free(m_text);
    m_text = nullptr;
}

NString& NString::operator=(const NString& other)
{
    // Equal pointers mean self-assignment or two null strings; neither needs work.
    if (m_text != other.m_text)
        AssignCopy(other.GetLength(), other.m_text);
    return *this;
}

NString& NString::operator=(NString&& other) noexcept
{
    if (this != &other)
    {
        std::free(m_text);
        m_text = other.m_text;
        // The source must let go of the block, or both destructors would free it.
        other.m_text = nullptr;
    }
    return *this;
}

NString& NString::operator=(const WCHAR* text)
{
    return SetText(text);
}

NString& NString::SetText(const WCHAR* text)
{
    // A null pointer leaves the current text unchanged. The length passes CheckedUnits before it
    // is narrowed to int, so an oversized text throws instead of turning into a negative count.
    if (text)
        AssignCopy(static_cast<int>(CheckedUnits(u16len(text)) - 1), text);
    return *this;
}

// Copies count units without looking for a NUL, so the buffer must hold at least that many. A
// negative count or null buffer gives an allocated empty text.
void NString::AssignCopy(int count, const WCHAR* buffer)
{
    if (count < 0 || !buffer)
        count = 0;
    // The buffer may lie inside the old text, so that is freed only after the copy.
    WCHAR* text = Join(std::u16string_view(buffer, static_cast<size_t>(count)), {});
    std::free(m_text);
    m_text = text;
}

void NString::Append(const WCHAR* text)
{
    size_t ownLength = u16len(m_text);
    size_t addLength = u16len(text);
    // Appending a part of the own text: realloc may move it, so keep its offset.
    std::less_equal<const WCHAR*> lessEqual;
    bool inside = m_text && text && lessEqual(m_text, text) && lessEqual(text, m_text + ownLength);
    size_t offset = inside ? static_cast<size_t>(text - m_text) : 0;
    m_text = Reallocate(m_text, ownLength + addLength);
    if (inside)
        text = m_text + offset;
    // Both lengths were measured beforehand because this overwrites the old NUL. Appending the
    // text's own tail from offset 1 to "abc" copies 2 units to index 3 and gives "abcbc".
    Traits::move(m_text + ownLength, text, addLength);
    m_text[ownLength + addLength] = 0;
}

void NString::AppendChar(WCHAR character)
{
    size_t length = u16len(m_text);
    // Room for one more unit; Reallocate adds the NUL's place itself.
    m_text = Reallocate(m_text, length + 1);
    m_text[length] = character;
    m_text[length + 1] = 0;
}

NString& NString::operator+=(const NString& other)
{
    Append(other.m_text);
    return *this;
}

NString& NString::operator+=(const WCHAR* text)
{
    Append(text);
    return *this;
}

NString& NString::operator+=(WCHAR character)
{
    AppendChar(character);
    return *this;
}

void NString::ConcatCopy(const WCHAR* first, const WCHAR* second)
{
    // Joined before the old text is freed, since either part may lie inside it.
    WCHAR* text = Join(U16View(first), U16View(second));
    std::free(m_text);
    m_text = text;
}

int NString::GetLength() const
{
    return static_cast<int>(u16len(m_text));
}

bool NString::IsEmpty() const
{
    return !m_text || m_text[0] == 0;
}

bool NString::IsBlank() const
{
    // Only the space character counts as blank: a tab makes the answer false, while an empty or
    // null text gives true.
    for (WCHAR unit : U16View(m_text))
        if (unit != u' ')
            return false;
    return true;
}

void NString::Empty()
{
    // The block is kept, so pointers to it remain valid and now show an empty text.
    if (m_text)
        m_text[0] = 0;
}

WCHAR NString::GetAt(int index) const
{
    // Bounded by the index, not the whole length: callers walk texts unit by unit.
    if (index < 0 || u16nlen(m_text, static_cast<size_t>(index) + 1) <= static_cast<size_t>(index))
        return 0;
    return m_text[index];
}

// An index outside the text is ignored. The result is the length measured before the write, so it
// does not reflect a cut made by storing a zero unit.
int NString::SetAt(int index, WCHAR character)
{
    int length = GetLength();
    if (index >= 0 && index < length)
        m_text[index] = character;
    return length;
}

void NString::MakeUpper()
{
    if (m_text)
        std::transform(m_text, m_text + u16len(m_text), m_text, u16toupper);
}

void NString::MakeLower()
{
    if (m_text)
        std::transform(m_text, m_text + u16len(m_text), m_text, u16tolower);
}

void NString::MakeReverse()
{
    if (m_text)
        std::reverse(m_text, m_text + u16len(m_text));
}

void NString::TrimLeft()
{
    std::u16string_view text = U16View(m_text);
    size_t skip = std::find_if_not(text.begin(), text.end(), u16isspace) - text.begin();
    // The extra unit carries the NUL along: for "  ab" skip is 2 and 3 units move to the front.
    if (skip > 0)
        Traits::move(m_text, m_text + skip, text.size() - skip + 1);
}

void NString::TrimRight()
{
    std::u16string_view text = U16View(m_text);
    // The distance from the found position to rend is the number of units to keep: "ab  " gives 2,
    // a text of only white space gives 0.
    size_t keep = text.rend() - std::find_if_not(text.rbegin(), text.rend(), u16isspace);
    if (keep < text.size())
        m_text[keep] = 0;
}

void NString::TrimLeft(WCHAR character)
{
    std::u16string_view text = U16View(m_text);
    // A text made only of this character yields npos; capped to the size, it leaves just the NUL
    // to move.
    size_t skip = std::min(text.find_first_not_of(character), text.size());
    if (skip > 0)
        Traits::move(m_text, m_text + skip, text.size() - skip + 1);
}

void NString::TrimRight(WCHAR character)
{
    std::u16string_view text = U16View(m_text);
    size_t keep = text.find_last_not_of(character) + 1; // npos + 1 == 0: all trimmed
    if (keep < text.size())
        m_text[keep] = 0;
}

void NString::TrimLeft(const WCHAR* set)
{
    std::u16string_view text = U16View(m_text);
    // With an empty set the first unit already fails to match, so skip is 0 and nothing is
    // trimmed.
    size_t skip = std::min(text.find_first_not_of(U16View(set)), text.size());
    if (skip > 0)
        Traits::move(m_text, m_text + skip, text.size() - skip + 1);
}

void NString::TrimRight(const WCHAR* set)
{
    std::u16string_view text = U16View(m_text);
    // As in the single-character form, npos wraps to 0 when every unit belongs to the set.
    size_t keep = text.find_last_not_of(U16View(set)) + 1;
    if (keep < text.size())
        m_text[keep] = 0;
}

void NString::DeleteThroughChar(WCHAR character)
{
    int index = Find(character);
    // The character goes too: on "key=value" with '=', Find gives 3 and 4 units are deleted,
    // leaving "value".
    if (index >= 0)
        Delete(0, index + 1);
}

void NString::TruncateAtChar(WCHAR character)
{
    int index = Find(character);
    // The character itself is cut off with the rest: "a;b" at ';' becomes "a".
    if (index >= 0)
        m_text[index] = 0;
}

int NString::Delete(int index, int count)
{
    int length = GetLength();
    if (count <= 0 || index < 0 || index > length)
        return length;
    // An index equal to the length passes the check above but has nothing to delete, so count
    // becomes 0 here.
    count = std::min(count, length - index);
    if (count == 0)
        return length;
    // Moves the tail with its NUL: deleting 2 units at index 1 of "abcdef" shifts 3 + 1 units and
    // leaves "adef", with 4 returned.
    Traits::move(m_text + index, m_text + index + count, static_cast<size_t>(length - index - count) + 1);
    return length - count;
}

void NString::Remove(WCHAR character)
{
    if (!m_text)
        return;
    // std::remove only packs the kept units to the front; the NUL written at the returned end does
    // the shortening.
    WCHAR* end = std::remove(m_text, m_text + u16len(m_text), character);
    *end = 0;
}

int NString::Find(WCHAR character) const
{
    return ToIndex(U16View(m_text).find(character));
}

int NString::Find(WCHAR character, int start) const
{
    // A start at or past the end finds nothing, so an empty string answers -1 for every start.
    if (start < 0 || start >= GetLength())
        return -1;
    return ToIndex(U16View(m_text).find(character, static_cast<size_t>(start)));
}

int NString::Find(const WCHAR* text) const
{
    // Without this check, searching an empty string for an empty text would answer 0.
    if (IsEmpty())
        return -1;
    return ToIndex(U16View(m_text).find(U16View(text)));
}

int NString::Find(const WCHAR* text, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    return ToIndex(U16View(m_text).find(U16View(text), static_cast<size_t>(start)));
}

int NString::FindOneOf(const WCHAR* set) const
{
    return ToIndex(U16View(m_text).find_first_of(U16View(set)));
}

int NString::ReverseFind(WCHAR character) const
{
    return ToIndex(U16View(m_text).rfind(character));
}

NString NString::Mid(int index, int count) const
{
    int length = GetLength();
    // A negative index is moved to 0 without reducing count, so Mid(-2, 3) returns the first three
    // units.
    index = std::max(index, 0);
    count = std::max(count, 0);
    NString result;
    if (index > length)
    {
        result.AssignCopy(0, nullptr);
        return result;
    }
    count = std::min(count, length - index);
    result.AssignCopy(count, m_text + index);
    return result;
}

NString NString::Mid(int index) const
{
    // length - index may not be representable for a very negative index; Mid clamps it anyway.
    long long count = static_cast<long long>(GetLength()) - index;
    return Mid(index, static_cast<int>(std::clamp<long long>(count, 0, INT_MAX)));
}

NString NString::Left(int count) const
{
    NString result;
    result.AssignCopy(std::clamp(count, 0, GetLength()), m_text);
    return result;
}

NString NString::Right(int count) const
{
    int length = GetLength();
    count = std::clamp(count, 0, length);
    NString result;
    // The offset is taken only from a real block; for "abcde" and count 2 the copy starts at index
    // 3.
    result.AssignCopy(count, m_text ? m_text + length - count : nullptr);
    return result;
}

NString NString::SpanIncluding(const WCHAR* set) const
{
    std::u16string_view text = U16View(m_text);
    NString result;
    // npos means the whole text consists of units from the set, so the cap takes all of it. With
    // the digits as set, "123ab" gives "123".
    result.AssignCopy(static_cast<int>(std::min(text.find_first_not_of(U16View(set)), text.size())), m_text);
    return result;
}

NString NString::SpanExcluding(const WCHAR* set) const
{
    std::u16string_view text = U16View(m_text);
    NString result;
    // Here npos means that no unit of the set occurs, and again the whole text is taken.
    result.AssignCopy(static_cast<int>(std::min(text.find_first_of(U16View(set)), text.size())), m_text);
    return result;
}

bool NString::Split(std::vector<NString>& list, WCHAR separator) const
{
    // Stored lists and language lists hold short items; a longer run ends the walk.
    constexpr int kMaxPiece = 511;
    list.clear();
    if (!m_text)
        return false;
    const WCHAR* piece = m_text;
    int pieceLength = 0;
    for (const WCHAR* unit = m_text; *unit; ++unit)
    {
        // Neighbouring separators produce empty pieces: "a,,b" splits into "a", "" and "b".
        if (*unit == separator)
        {
            list.emplace_back().AssignCopy(pieceLength, piece);
            piece = unit + 1;
            pieceLength = 0;
            continue;
        }
        // The piece that reaches the limit is still stored after the loop, but everything behind
        // it is dropped, even if a separator follows directly.
        if (++pieceLength == kMaxPiece)
            break;
    }
    // The last piece has no separator after it to trigger the store. A trailing separator
    // therefore adds an empty piece, and an empty text gives one empty piece and false.
    list.emplace_back().AssignCopy(pieceLength, piece);
    return list.size() > 1;
}

int NString::Compare(const NString& other) const
{
    return Compare(other.m_text);
}

int NString::Compare(const WCHAR* text) const
{
    // This holds even when the other text is null too, so two null strings do not compare as
    // equal.
    if (!m_text)
        return -1;
    return Sign(U16View(m_text).compare(U16View(text)));
}

int NString::CompareNoCase(const NString& other) const
{
    return CompareNoCase(other.m_text);
}

int NString::CompareNoCase(const WCHAR* text) const
{
    if (!m_text)
        return -1;
    return Sign(u16icmp(m_text, text));
}

int NString::Collate(const NString& other) const
{
    return Collate(other.m_text);
}

// The C library's collation in the default locale, the only one the program runs in, is
// the order of the code units.
int NString::Collate(const WCHAR* text) const
{
    return Compare(text);
}

void NString::Format(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void NString::FormatV(const WCHAR* format, va_list args)
{
    constexpr size_t kStep = 128;
    // The formatter reports nothing but lack of room; the bound only keeps a runaway
    // result from taking all memory.
    constexpr size_t kMaxUnits = size_t(64) << 20;
    // Each round retries with 128 more units: a result of 127 units fits the first buffer with its
    // NUL, one of 128 needs the second. Past the bound the old text stays.
    for (size_t size = kStep; size <= kMaxUnits; size += kStep)
    {
        std::unique_ptr<WCHAR, decltype(&std::free)> work(
            static_cast<WCHAR*>(std::malloc(size * sizeof(WCHAR))), &std::free);
        if (!work)
            return;
        va_list attempt;
        // An attempt uses up its argument list, so each round formats from a fresh copy and args
        // stays at its start.
        va_copy(attempt, args);
        int written = u16vsnprintf(work.get(), size, format, attempt);
        va_end(attempt);
        if (written >= 0 && static_cast<size_t>(written) < size)
        {
            // The arguments may point into the old text, which therefore goes only now.
            AssignCopy(written, work.get());
            return;
        }
    }
}

int NString::Replace(WCHAR oldCharacter, WCHAR newCharacter)
{
    if (oldCharacter == newCharacter || !m_text)
        return 0;
    int count = 0;
    // With a zero newCharacter the text ends at the first match, yet the walk steps past it and
    // counts the later ones too.
    for (WCHAR* unit = m_text; *unit; ++unit)
    {
        if (*unit == oldCharacter)
        {
            *unit = newCharacter;
            ++count;
        }
    }
    return count;
}

int NString::Replace(const WCHAR* oldText, const WCHAR* newText)
{
    // An empty oldText must not reach the search below, which advances by its length and would
    // never move on.
    if (u16len(oldText) == 0 || IsEmpty())
        return 0;
    // Copies: either text may lie inside this string, which is rewritten below.
    const std::u16string oldPart(U16View(oldText));
    const std::u16string newPart(U16View(newText));
    std::u16string_view text = U16View(m_text);

    // Start offsets in ascending order. The search resumes behind each match, so they never
    // overlap: "aaa" holds "aa" once, at 0.
    std::vector<size_t> matches;
    for (size_t at = text.find(oldPart); at != std::u16string_view::npos;
         at = text.find(oldPart, at + oldPart.size()))
        matches.push_back(at);
    if (matches.empty())
        return 0;

    // Taken now because Reallocate below may move the block and leave the view text dangling.
    const size_t oldLength = text.size();
    const size_t newLength = oldLength - matches.size() * oldPart.size() + matches.size() * newPart.size();
    if (newPart.size() > oldPart.size())
    {
        // Grow first, then fill from the right so that no unit is overwritten before it moved.
        m_text = Reallocate(m_text, newLength);
        size_t source = oldLength;
        size_t target = newLength;
        m_text[target] = 0;
        for (size_t i = matches.size(); i-- > 0;)
        {
            // The units between this match and the part already placed. Replacing "-" by "==" in
            // "a-b-c" grows 5 units to 7: "c" moves to index 6, "==" goes to 4, "b" to 3, and "=="
            // to 1, giving "a==b==c".
            size_t tail = source - (matches[i] + oldPart.size());
            target -= tail;
            Traits::move(m_text + target, m_text + matches[i] + oldPart.size(), tail);
            target -= newPart.size();
            Traits::copy(m_text + target, newPart.data(), newPart.size());
            source = matches[i];
        }
    }
    else
    {
        // The new part is no longer than the old, so target never gets ahead of the unread units
        // and filling from the left works. Replacing "--" by "-" in "a--b--c" puts "b" at 2 and
        // "c" at 4, and the NUL lands at 5.
        size_t target = matches[0];
        for (size_t i = 0; i < matches.size(); ++i)
        {
            Traits::copy(m_text + target, newPart.data(), newPart.size());
            target += newPart.size();
            size_t from = matches[i] + oldPart.size();
            size_t to = i + 1 < matches.size() ? matches[i + 1] : oldLength;
            Traits::move(m_text + target, m_text + from, to - from);
            target += to - from;
        }
        m_text[target] = 0;
    }
    return static_cast<int>(matches.size());
}

WCHAR* NString::GetBufferSetLength(int length)
{
    return ReallocBuffer(length);
}

WCHAR* NString::GetBuffer(int length)
{
    // For "abc" this asks for 4 units, with the NUL's place on top.
    if (length == -1)
        length = GetLength() + 1;
    return ReallocBuffer(length);
}

// Keeps the old text as far as it fits and returns the string's own block, which later growth or
// assignment may free. The caller may write length units; those behind the old NUL have no set
// value until then.
WCHAR* NString::ReallocBuffer(int length)
{
    length = std::max(length, 0);
    // Noted before Reallocate, after which m_text is no longer null.
    bool fresh = !m_text;
    m_text = Reallocate(m_text, static_cast<size_t>(length));
    // A fresh block holds no text yet: keep it a valid empty one until the caller fills it.
    if (fresh)
        m_text[0] = 0;
    // Cuts a longer text and bounds whatever the caller writes.
    m_text[length] = 0;
    return m_text;
}

// Unlike ReallocBuffer this discards the old text, though only once the new block has been
// obtained.
WCHAR* NString::AllocBuffer(int length)
{
    length = std::max(length, 0);
    WCHAR* text = Allocate(static_cast<size_t>(length));
    text[0] = 0;
    text[length] = 0;
    std::free(m_text);
    m_text = text;
    return m_text;
}

NString operator+(const NString& left, const NString& right)
{
    // The cast selects the pointer overload; passing right unchanged would call this same function
    // again.
    return operator+(left, static_cast<const WCHAR*>(right));
}

NString operator+(const NString& left, const WCHAR* right)
{
    NString result;
    result.ConcatCopy(left, right);
    return result;
}

NString operator+(const WCHAR* left, const NString& right)
{
    NString result;
    result.ConcatCopy(left, right);
    return result;
}
