/*
 * Decodes a compiled resource table from memory into a list of entries whose data pointers lead
 * back into that memory. ReadResourceTable checks the magic and the count, then drives a
 * bounds-checked Reader through type, name, language, size and data in file order. The first
 * failed read ends the work, and the caller's list is filled only once the last byte has been
 * accounted for.
 */
#include "platform/kernel/ResourceTable.h"

#include <cstring>

namespace tvq::resources
{
namespace
{
// A cursor over the bytes after the magic. at_ never passes size_, which lets the checks subtract
// them without wrapping around; keep that true in any new method. After a failed read the position
// may already have moved, so the reader is to be dropped, not resumed.
class Reader
{
public:
    Reader(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Word(WORD& value)
    {
        if (size_ - at_ < 2)
            return false;
        // Assembled byte by byte, so neither the alignment nor the byte order of the machine
        // matters: 09 04 gives 0x0409.
        value = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool Dword(DWORD& value)
    {
        WORD low = 0, high = 0;
        if (size_ - at_ < 4 || !Word(low) || !Word(high))
            return false;
        value = low | (static_cast<DWORD>(high) << 16);
        return true;
    }
    bool Name(ResourceName& name)
    {
        WORD first = 0;
        if (!Word(first))
            return false;
        if (first == 0xFFFF)
        {
            name.isId = true;
            return Word(name.id);
        }
        // The room is compared in units, not bytes. 0xFFFF cannot be mistaken for a length, since
        // lengths end at 256.
        if (first == 0 || first > kMaxNameLength || (size_ - at_) / 2 < first)
            return false;
        name.isId = false;
        name.text.resize(first);
        for (WORD i = 0; i < first; ++i)
        {
            WORD unit = 0;
            // The result can be ignored because the room for the whole text was checked above.
            Word(unit);
            if (unit == 0)
                return false;
            name.text[i] = static_cast<char16_t>(unit);
        }
        return true;
    }
    bool Bytes(DWORD count, const std::uint8_t*& start)
    {
        if (size_ - at_ < count)
            return false;
        start = data_ + at_;
        at_ += count;
        return true;
    }
    bool Align()
    {
        // Rounds up to a multiple of 4: 13 becomes 16, 16 stays. Positions count from after the
        // 8-byte magic, itself a multiple of 4, so they align as offsets in the table do.
        size_t padded = (at_ + 3) & ~size_t(3);
        if (padded > size_)
            return false;
        at_ = padded;
        return true;
    }
    bool AtEnd() const { return at_ == size_; }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
} // namespace

bool ReadResourceTable(const void* table, size_t size, std::vector<TableEntry>& entries)
{
    entries.clear();
    // The minimum of 12 bytes covers magic and count, so the read of the count cannot fail and
    // size - 12 below cannot wrap.
    if (!table || size < sizeof(kTableMagic) + 4 || std::memcmp(table, kTableMagic, sizeof(kTableMagic)) != 0)
        return false;
    Reader reader(static_cast<const std::uint8_t*>(table) + sizeof(kTableMagic), size - sizeof(kTableMagic));
    DWORD count = 0;
    reader.Dword(count);
    // Each entry takes at least 16 bytes, so a count beyond that is a lie found before any work.
    if (count > (size - 12) / 16)
        return false;
    std::vector<TableEntry> read;
    read.reserve(count);
    for (DWORD i = 0; i < count; ++i)
    {
        TableEntry entry;
        if (!reader.Name(entry.type) || !reader.Name(entry.name) || !reader.Word(entry.language) ||
            !reader.Dword(entry.size) || !reader.Align() || !reader.Bytes(entry.size, entry.data) || !reader.Align())
            return false;
        read.push_back(std::move(entry));
    }
    // Bytes left over after the last entry make the whole table invalid.
    if (!reader.AtEnd())
        return false;
    entries = std::move(read);
    return true;
}
} // namespace tvq::resources
