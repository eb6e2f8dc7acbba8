/*
 * Keeps one registry value as raw bytes beside its type code and converts between those bytes and
 * integers, texts, text lists and binary blocks. The setters get a zeroed buffer from Allocate,
 * fill it low byte first and record the type; the getters check the type and size and leave their
 * output alone on a mismatch. Allocate and Clear touch only the bytes, so the type survives them
 * until a setter or SetType replaces it.
 */
#include "base/NRegistryValue.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"

#include <cstdlib>
#include <cstring>

NRegistryValue::NRegistryValue() = default;

NRegistryValue::NRegistryValue(int value)
{
    SetDword(value);
}

NRegistryValue::NRegistryValue(const WCHAR* text)
{
    SetString(text, false);
}

NRegistryValue::NRegistryValue(const void* data, unsigned size)
{
    SetBinary(data, size);
}

NRegistryValue::~NRegistryValue()
{
    Clear();
}

bool NRegistryValue::IsTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK || type == REG_MULTI_SZ;
}

bool NRegistryValue::IsIntegerType(DWORD type)
{
    return type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN;
}

bool NRegistryValue::IsBinaryType(DWORD type)
{
    return type == REG_BINARY || type == REG_RESOURCE_LIST || type == REG_FULL_RESOURCE_DESCRIPTOR;
}

bool NRegistryValue::GetString(NString& text) const
{
    if (!IsTextType(m_type))
        return false;
    // Stored data need not end in a NUL, nor hold whole units: read no further than it goes.
    int units = static_cast<int>(m_size / 2);
    // A unit ends the text only when both its bytes are zero: 'A' is stored as 41 00 and does not
    // stop the scan. An odd last byte is ignored, 5 bytes counting as 2 units.
    int length = 0;
    while (length < units && (m_data[2 * length] | m_data[2 * length + 1]))
        ++length;
    std::u16string copy(static_cast<size_t>(length), u'\0');
    for (int i = 0; i < length; ++i)
        copy[static_cast<size_t>(i)] = static_cast<char16_t>(m_data[2 * i] | (m_data[2 * i + 1] << 8));
    text = copy.c_str();
    return true;
}

bool NRegistryValue::GetBinary(void* buffer, DWORD size) const
{
    if (!IsBinaryType(m_type) || size != m_size || !buffer)
        return false;
    if (size)
        std::memcpy(buffer, m_data, size);
    return true;
}

bool NRegistryValue::GetDword(int& value) const
{
    if (!IsIntegerType(m_type) || m_size < 4)
        return false;
    // The top byte is shifted as a DWORD because 0x80 or more shifted by 24 does not fit an int.
    value = static_cast<int>(m_data[0] | (m_data[1] << 8) | (m_data[2] << 16) |
                             (static_cast<DWORD>(m_data[3]) << 24));
    return true;
}

void NRegistryValue::SetDword(int value)
{
    if (!Allocate(4))
        return;
    DWORD v = static_cast<DWORD>(value);
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12, the order GetDword reads.
    for (int i = 0; i < 4; ++i)
        m_data[i] = static_cast<BYTE>(v >> (8 * i));
    m_type = REG_DWORD;
}

void NRegistryValue::SetBinary(const void* data, unsigned size)
{
    Clear();
    // Set before the early return, so a zero size or null data still leaves an empty REG_BINARY
    // value.
    m_type = REG_BINARY;
    if (size == 0 || !data || !Allocate(size))
        return;
    std::memcpy(m_data, data, size);
}

void NRegistryValue::SetString(const WCHAR* text, bool expand)
{
    // The extra unit is the NUL, which the loop need not write because the block comes zeroed:
    // "ab" takes 6 bytes.
    size_t length = u16len(text);
    if (!Allocate(static_cast<DWORD>((length + 1) * 2)))
        return;
    for (size_t i = 0; i < length; ++i)
    {
        m_data[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        m_data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    m_type = expand ? REG_EXPAND_SZ : REG_SZ;
}

void NRegistryValue::SetMultiString(const WCHAR* const* texts, int count)
{
    std::u16string units;
    for (int i = 0; texts && i < count; ++i)
    {
        units += U16View(texts[i]);
        units.push_back(0);
    }
    // Closes the list: "a" and "b" become a, 0, b, 0, 0, which is 10 bytes.
    units.push_back(0);
    if (units.size() == 1)
        units.push_back(0);
    if (!Allocate(static_cast<DWORD>(units.size() * 2)))
        return;
    for (size_t i = 0; i < units.size(); ++i)
    {
        m_data[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
        m_data[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
    }
    m_type = REG_MULTI_SZ;
}

bool NRegistryValue::Allocate(DWORD size)
{
    // The old bytes go first, so a source passed to a setter must not point into this value's own
    // data.
    Clear();
    if (size == 0)
        return true;
    m_data = static_cast<BYTE*>(std::calloc(size, 1));
    if (!m_data)
        return false;
    m_size = size;
    return true;
}

void NRegistryValue::Clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}
