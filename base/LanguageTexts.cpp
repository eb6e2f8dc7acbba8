/*
 * Copies texts of the loaded language into menus, dialog controls, captions and combo boxes.
 * Single texts pass through LookUp, which gives an empty text when there is no application object;
 * the Apply functions take an empty text as missing, write a debugger line and leave the window as
 * it is. Lists come from the language's own split in FillComboFromLanguage and from a split done
 * here in GetLanguageTextArray. No language pointer is kept between calls, so a language loaded
 * later is used from the next call on.
 */
#include "base/LanguageTexts.h"
#include "base/NString.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WStr.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Includes the terminator, so a menu text has at most 127 units.
constexpr int kMenuTextUnits = 128;
constexpr int kTextArrayUnits = 2048;

// The pointer belongs to the application object; it is fetched anew for each use and not stored.
const NLanguage* AppLanguage()
{
    NAppServices* app = NGetApp();
    return app != nullptr ? &app->GetLanguage() : nullptr;
}

NString LookUp(const WCHAR* section, const WCHAR* key)
{
    const NLanguage* language = AppLanguage();
    return language != nullptr ? language->GetText(section, key, true) : NString(u"");
}


// At most `limit` units, one less when the cut would split a surrogate pair.
size_t CutLength(const WCHAR* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    // A high surrogate as the last kept unit would lose its partner. With limit 127 and such a
    // unit at index 126, only 126 units are kept.
    if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF)
        return limit - 1;
    return limit;
}

void SetItemString(HMENU menu, UINT item, BOOL byPosition, WCHAR* text, UINT length)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    // Only the text is replaced; the identifier, state and pop-up of the item stay as they are.
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = length;
    SetMenuItemInfoW(menu, item, byPosition, &info);
}

void ApplyMenuText(HMENU menu, const WCHAR* key, UINT item, BOOL byPosition)
{
    NString text = LookUp(u"Menu", key);
    if (text.IsEmpty())
    {
        OutputDebugStringW(U16Format(u"Empty Menu: %s\n", OrEmpty(key)).c_str());
        return;
    }
    // A writable copy, because dwTypeData is not a const pointer.
    WCHAR buffer[kMenuTextUnits];
    size_t length = CutLength(text, static_cast<size_t>(text.GetLength()), kMenuTextUnits - 1);
    std::copy_n(static_cast<const WCHAR*>(text), length, buffer);
    buffer[length] = u'\0';
    SetItemString(menu, item, byPosition, buffer, static_cast<UINT>(length));
}
} // namespace

void ApplyMenuItemText(HMENU menu, const WCHAR* key, UINT commandId)
{
    ApplyMenuText(menu, key, commandId, FALSE);
}

void ApplyMenuItemTextByPosition(HMENU menu, const WCHAR* key, UINT position)
{
    ApplyMenuText(menu, key, position, TRUE);
}

void SetMenuItemText(HMENU menu, const WCHAR* text, int length, UINT commandId)
{
    // Unlike ApplyMenuText, this neither cuts the text nor skips an empty one.
    if (text == nullptr)
        return;
    // The menu copies the text; it never writes through the pointer for MIIM_STRING.
    SetItemString(menu, commandId, FALSE, const_cast<WCHAR*>(text), static_cast<UINT>(length));
}

void ApplyDlgItemText(HWND dialog, const WCHAR* section, const WCHAR* key, int controlId)
{
    NString text = LookUp(section, key);
    if (text.IsEmpty())
    {
        OutputDebugStringW(U16Format(u"Empty Dlg: %s %s\n", OrEmpty(section), OrEmpty(key)).c_str());
        return;
    }
    SetDlgItemTextW(dialog, controlId, text);
}

void ApplyWindowTitle(HWND window, const WCHAR* section)
{
    NString text = LookUp(section, u"Title");
    if (text.IsEmpty())
    {
        OutputDebugStringW(U16Format(u"Empty Title: %s\n", OrEmpty(section)).c_str());
        return;
    }
    SetWindowTextW(window, text);
}

void FillComboFromLanguage(HWND comboBox, const WCHAR* section, const WCHAR* key, int selectIndex)
{
    // The box is emptied before the language is asked, so without an application object it ends up
    // empty.
    SendMessageW(comboBox, CB_RESETCONTENT, 0, 0);
    std::vector<NString> items;
    if (const NLanguage* language = AppLanguage())
        language->GetTextList(section, key, items);
    for (const NString& item : items)
        SendMessageW(comboBox, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(
                         static_cast<const WCHAR*>(item) ? static_cast<const WCHAR*>(item) : u""));
    // The widening through intptr_t keeps the sign, so -1 arrives as -1 and clears the selection.
    SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(selectIndex)), 0);
}

// The caller owns the array. It has at least one item, even when both the text and the fallback
// are empty.
std::unique_ptr<LanguageTextItem[]> GetLanguageTextArray(const WCHAR* section, const WCHAR* key, int& count,
                                                         const WCHAR* fallback)
{
    NString found = LookUp(section, key);
    const WCHAR* source = found.IsEmpty() ? OrEmpty(fallback) : static_cast<const WCHAR*>(found);
    size_t sourceLength = u16len(source);
    std::u16string text(source, CutLength(source, sourceLength, kTextArrayUnits - 1));

    count = 1 + static_cast<int>(std::count(text.begin(), text.end(), u'|'));
    // The "()" zeroes the array, so each item is terminated without a write and unfilled items are
    // empty texts.
    std::unique_ptr<LanguageTextItem[]> items(new LanguageTextItem[static_cast<size_t>(count)]());
    int item = 0;
    size_t filled = 0;
    auto put = [&](WCHAR unit)
    {
        // Further units of a full item are dropped, which leaves the last unit as the terminator.
        if (filled < kLanguageTextItemUnits - 1)
            items[item].text[filled++] = unit;
    };
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'|')
        {
            put(text[i]);
            continue;
        }
        ++item;
        // The new item starts filling from its first unit.
        filled = 0;
        // As in the list split, the unit after a "|" starts the next item unexamined.
        if (i + 1 < text.size())
            put(text[++i]);
    }
    // An item cut inside a surrogate pair loses the lone half.
    for (int i = 0; i < count; ++i)
    {
        WCHAR* t = items[i].text;
        size_t n = u16len(t);
        // Only an item filled to 259 units can have been cut, so shorter ones are left alone.
        if (n == kLanguageTextItemUnits - 1 && t[n - 1] >= 0xD800 && t[n - 1] <= 0xDBFF)
            t[n - 1] = u'\0';
    }
    return items;
}
