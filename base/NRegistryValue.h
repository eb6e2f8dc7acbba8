#pragma once
// A typed registry value buffer: the data of one value with its registry type code.
#include "platform/kernel/RegistryHive.h"

#include "base/NString.h"

class NRegistryValue
{
public:
    // Empty: no data, size 0, type 0.
    NRegistryValue();
    // REG_DWORD of 4 bytes.
    explicit NRegistryValue(int value);
    // REG_SZ: the text and its NUL; a null text gives the empty text.
    explicit NRegistryValue(const WCHAR* text);
    // REG_BINARY copy of size bytes.
    NRegistryValue(const void* data, unsigned size);
    NRegistryValue(const NRegistryValue&) = delete;
    NRegistryValue& operator=(const NRegistryValue&) = delete;
    ~NRegistryValue();

    DWORD GetType() const { return m_type; }
    DWORD GetSize() const { return m_size; }
    void SetType(DWORD type) { m_type = type; }
    const BYTE* GetData() const { return m_data; }
    BYTE* GetData() { return m_data; }

    static bool IsTextType(DWORD type);
    static bool IsIntegerType(DWORD type);
    static bool IsBinaryType(DWORD type);

    // The text up to its first NUL (or the end of the data) when the type is a text type.
    bool GetString(NString& text) const;
    // Copies the data when the type is a binary type and the size matches exactly.
    bool GetBinary(void* buffer, DWORD size) const;
    // The first four bytes, little-endian, when the type is an integer type and they are there.
    bool GetDword(int& value) const;

    void SetDword(int value);
    void SetBinary(const void* data, unsigned size);
    // REG_SZ, or REG_EXPAND_SZ when expand is set: the text and its NUL.
    void SetString(const WCHAR* text, bool expand);
    // REG_MULTI_SZ: each text with its NUL, then one more NUL; an empty list gives two NULs.
    void SetMultiString(const WCHAR* const* texts, int count);
    // n zeroed bytes, the type unchanged; false (and no data) when they cannot be had.
    bool Allocate(DWORD size);
    void Clear();

private:
    BYTE* m_data = nullptr; // zero-filled, owned
    DWORD m_size = 0;
    DWORD m_type = 0;
};
