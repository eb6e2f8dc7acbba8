#pragma once
// The program's text type: one owned, NUL-terminated UTF-16 text on the C heap, null when
// the string holds no allocation. Every new text is allocated to exactly length + 1 units;
// trims and cuts shorten in place and keep the allocation. A null text counts as empty
// everywhere except in the comparisons, which answer -1 when this string's text is null.
#include "platform/kernel/WinTypes.h"

#include <cstdarg>
#include <vector>

class NString
{
public:
    NString() = default;
    NString(const NString& other);
    NString(NString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    NString(const WCHAR* text);
    NString(WCHAR character, int count);
    ~NString();

    NString& operator=(const NString& other);
    NString& operator=(NString&& other) noexcept;
    NString& operator=(const WCHAR* text);
    NString& SetText(const WCHAR* text);
    void AssignCopy(int count, const WCHAR* buffer);

    // Read access for Windows functions and the C library; null without allocation.
    operator const WCHAR*() const { return m_text; }

    void Append(const WCHAR* text);
    void AppendChar(WCHAR character);
    NString& operator+=(const NString& other);
    NString& operator+=(const WCHAR* text);
    NString& operator+=(WCHAR character);
    void ConcatCopy(const WCHAR* first, const WCHAR* second);

    int GetLength() const;
    bool IsEmpty() const;
    bool IsBlank() const;
    void Empty();
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }
    int SetAt(int index, WCHAR character);

    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    void TrimLeft();
    void TrimRight();
    void TrimLeft(WCHAR character);
    void TrimRight(WCHAR character);
    void TrimLeft(const WCHAR* set);
    void TrimRight(const WCHAR* set);
    void DeleteThroughChar(WCHAR character);
    void TruncateAtChar(WCHAR character);
    int Delete(int index, int count = 1);
    void Remove(WCHAR character);

    int Find(WCHAR character) const;
    int Find(WCHAR character, int start) const;
    int Find(const WCHAR* text) const;
    int Find(const WCHAR* text, int start) const;
    int FindOneOf(const WCHAR* set) const;
    int ReverseFind(WCHAR character) const;

    NString Mid(int index, int count) const;
    NString Mid(int index) const;
    NString Left(int count) const;
    NString Right(int count) const;
    NString SpanIncluding(const WCHAR* set) const;
    NString SpanExcluding(const WCHAR* set) const;

    // Pieces of at most 511 units; true when more than one piece results.
    bool Split(std::vector<NString>& list, WCHAR separator) const;

    int Compare(const NString& other) const;
    int Compare(const WCHAR* text) const;
    int CompareNoCase(const NString& other) const;
    int CompareNoCase(const WCHAR* text) const;
    int Collate(const NString& other) const;
    int Collate(const WCHAR* text) const;

    // Windows wide printf conventions: "%s" takes a UTF-16 text. The arguments may
    // include this string's own text.
    void Format(const WCHAR* format, ...);
    void FormatV(const WCHAR* format, va_list args);

    int Replace(WCHAR oldCharacter, WCHAR newCharacter);
    int Replace(const WCHAR* oldText, const WCHAR* newText);

    WCHAR* GetBufferSetLength(int length);
    // length -1: the current length + 1.
    WCHAR* GetBuffer(int length);
    WCHAR* ReallocBuffer(int length);
    WCHAR* AllocBuffer(int length);

private:
    WCHAR* m_text = nullptr;
};

NString operator+(const NString& left, const NString& right);
NString operator+(const NString& left, const WCHAR* right);
NString operator+(const WCHAR* left, const NString& right);

// Through the pointer conversion these would compare addresses, not texts: use Compare.
bool operator==(const NString&, const NString&) = delete;
bool operator==(const NString&, const WCHAR*) = delete;

// A text that may be null, as an empty one.
inline const WCHAR* OrEmpty(const WCHAR* text)
{
    return text != nullptr ? text : u"";
}
