// Texts, accelerator tables and menu templates from resources.
#include "platform/user/Resources.h"

#include "platform/kernel/WinError.h"
#include "platform/user/AcceleratorTable.h"
#include "platform/user/MenuTable.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace
{
// Bytes of a resource found by name and type; false with the lookup's error.
bool ResourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const BYTE*& data, DWORD& size)
{
    HRSRC found = FindResourceW(instance, name, type);
    if (!found)
        return false;
    size = SizeofResource(instance, found);
    data = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    // An empty resource counts as found even with null data, so callers must check the size before
    // they read a byte.
    return data || size == 0;
}

WORD ReadWord(const BYTE* p)
{
    // Put together byte by byte, so the data needs no alignment: the bytes 34 12 give 0x1234.
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD ReadDword(const BYTE* p)
{
    return ReadWord(p) | (static_cast<DWORD>(ReadWord(p + 2)) << 16);
}

// Guards the function held by Builder(); take it before any access there.
std::mutex g_menuLock;
MenuBuilder& Builder()
{
    // Allocated once and not deleted, so the builder stays usable while static objects are being
    // destroyed at exit.
    static auto* builder = new MenuBuilder;
    return *builder;
}

// Reads a template through one cursor, at_, which every step keeps at or below size_. The unsigned
// size_ - at_ in the checks therefore cannot wrap; a new step that moves the cursor has to keep to
// this.
class MenuReader
{
public:
    MenuReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool Read(std::vector<MenuTemplateItem>& items)
    {
        WORD version = 0, offset = 0;
        if (!Word(version) || !Word(offset))
            return false;
        if (version == 0)
            return offset == 0 && Classic(items, 0) && !items.empty();
        // The two words read above guarantee at least 4 bytes, so size_ - 2 cannot wrap.
        if (version != 1 || offset < 4 || offset > size_ - 2)
            return false;
        // The smallest offset, 4, puts the cursor at byte 6, and the first Align in Extended moves
        // it on to 8.
        at_ = 2 + offset;
        return Extended(items, 0) && !items.empty();
    }

private:
    bool Word(WORD& v)
    {
        if (size_ - at_ < 2)
            return false;
        v = ReadWord(data_ + at_);
        at_ += 2;
        return true;
    }
    bool Dword(DWORD& v)
    {
        if (size_ - at_ < 4)
            return false;
        v = ReadDword(data_ + at_);
        at_ += 4;
        return true;
    }
    bool Text(std::u16string& text)
    {
        while (true)
        {
            WORD unit = 0;
            if (!Word(unit))
                return false; // unterminated
            if (unit == 0)
                return true;
            text += static_cast<char16_t>(unit);
        }
    }
    bool Align()
    {
        // Rounds up to a multiple of 4 counted from the template's start, not from its address in
        // memory: 6 becomes 8, and 8 stays 8.
        size_t padded = (at_ + 3) & ~size_t(3);
        if (padded > size_)
            return false;
        at_ = padded;
        return true;
    }
    bool Classic(std::vector<MenuTemplateItem>& items, int depth)
    {
        // The top list has depth 0. The limit bounds the recursion, and with it the stack that
        // malformed data can use up.
        if (depth > 16)
            return false;
        while (true)
        {
            WORD flags = 0, id = 0;
            if (!Word(flags))
                return false;
            MenuTemplateItem item;
            item.popup = flags & 0x0010;
            // A popup entry has no id word in this form; its text follows the flags directly, and
            // its id stays 0.
            if (!item.popup && !Word(id))
                return false;
            item.id = id;
            // Flags 0x0098 (popup, last, checked) split into type 0 and state 0x0008.
            item.type = flags & ~0x0090u & ~0x000Bu & 0xFFFF; // MF_END and MF_POPUP are the form's own
            item.state = flags & 0x000Bu;                      // MF_GRAYED, MF_DISABLED, MF_CHECKED
            if (!Text(item.text))
                return false;
            if (!item.popup && item.id == 0 && item.text.empty())
                item.type |= 0x0800; // a separator
            // The children lie right behind the popup's text, so they are read before the next
            // entry of this list.
            if (item.popup && !Classic(item.children, depth + 1))
                return false;
            items.push_back(std::move(item));
            // Tests the local flags because item has been moved from. The mark ends this list
            // alone; after a popup's children the parent list goes on.
            if (flags & 0x0080)
                return true;
        }
    }
    bool Extended(std::vector<MenuTemplateItem>& items, int depth)
    {
        if (depth > 16)
            return false;
        while (true)
        {
            MenuTemplateItem item;
            DWORD id = 0;
            WORD resInfo = 0;
            if (!Align() || !Dword(item.type) || !Dword(item.state) || !Dword(id) || !Word(resInfo) ||
                !Text(item.text) || !Align())
                return false;
            item.id = id;
            item.popup = resInfo & 0x01;
            // The help id is stored for popups alone, ahead of their children; other items keep
            // helpId 0.
            if (item.popup && (!Dword(item.helpId) || !Extended(item.children, depth + 1)))
                return false;
            items.push_back(std::move(item));
            if (resInfo & 0x80)
                return true;
        }
    }

    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
};

HMENU BuildMenu(const std::vector<MenuTemplateItem>& items)
{
    // The builder is copied under the lock and called outside it, so it may call SetMenuBuilder
    // itself without deadlocking on the mutex.
    MenuBuilder builder;
    {
        std::lock_guard guard(g_menuLock);
        builder = Builder();
    }
    return builder ? builder(items) : tvq::user::MenuFromTemplate(items);
}
} // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size)
{
    if (!buffer || size < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BYTE* data = nullptr;
    DWORD length = 0;
    // Texts are stored in blocks of sixteen, numbered from 1: id 35 is in block 3, at index 3.
    if (!ResourceBytes(instance, MAKEINTRESOURCEW(((id & 0xFFFF) >> 4) + 1), RT_STRING, data, length))
    {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    // Walk the block's sixteen counted texts to the one asked for, within the block.
    DWORD at = 0;
    for (UINT i = 0; i < (id & 15); ++i)
    {
        if (length - at < 2)
            break;
        // A text is a count word followed by that many two-byte units, so one of 5 units advances
        // 12 bytes.
        at += 2 + 2u * ReadWord(data + at);
        if (at > length)
            break;
    }
    // The order matters: at may have run past the end, and length - at would then wrap. A count of
    // 0 is an unused slot and is reported as not found.
    if (at > length || length - at < 2 || (length - at - 2) / 2 < ReadWord(data + at) || ReadWord(data + at) == 0)
    {
        if (size > 0)
            buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    int textLength = ReadWord(data + at);
    const auto* text = reinterpret_cast<const WCHAR*>(data + at + 2);
    if (size == 0)
    {
        // The resource's own text (not terminated), as Windows gives it.
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return textLength;
    }
    // Leaves room for the terminator: a size of 1 copies nothing and gives an empty text.
    int copied = std::min(textLength, size - 1);
    std::memcpy(buffer, text, static_cast<size_t>(copied) * sizeof(WCHAR));
    buffer[copied] = 0;
    return copied;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name)
{
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(instance, name, RT_ACCELERATOR, data, size))
        return nullptr;
    std::vector<ACCEL> entries;
    // An entry takes 8 bytes, of which the first 6 are used. The step is taken only after 8 bytes
    // were seen to remain, so size - at cannot wrap.
    for (DWORD at = 0; size - at >= 8; at += 8)
    {
        WORD flags = ReadWord(data + at);
        // Bit 0x80 marks the last entry in the resource and is kept out of fVirt.
        entries.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), ReadWord(data + at + 2), ReadWord(data + at + 4)});
        if (flags & 0x80)
            return tvq::user::MakeAcceleratorTable(std::move(entries));
    }
    SetLastError(ERROR_INVALID_DATA); // no entry marked as the last one
    return nullptr;
}

bool ReadMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>& items)
{
    items.clear();
    if (!data)
        return false;
    // Reads into a local list, so a failure halfway leaves the caller with an empty list and not
    // with half a menu.
    std::vector<MenuTemplateItem> read;
    if (!MenuReader(static_cast<const BYTE*>(data), size).Read(read))
        return false;
    items = std::move(read);
    return true;
}

MenuBuilder SetMenuBuilder(MenuBuilder builder)
{
    std::lock_guard guard(g_menuLock);
    // Returns the previous builder so that the caller can put it back; installing an empty one
    // makes BuildMenu use MenuFromTemplate again.
    return std::exchange(Builder(), std::move(builder));
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name)
{
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(instance, name, RT_MENU, data, size))
        return nullptr;
    std::vector<MenuTemplateItem> items;
    if (!ReadMenuTemplate(data, size, items))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return BuildMenu(items);
}

HMENU LoadMenuIndirectW(const void* menuTemplate)
{
    // A template in memory carries no size: it is read up to the end it declares, as Windows
    // does, within a bound no real menu reaches.
    std::vector<MenuTemplateItem> items;
    if (!ReadMenuTemplate(menuTemplate, 1u << 20, items))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return BuildMenu(items);
}
