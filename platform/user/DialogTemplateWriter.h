#pragma once
// A dialog template of the classic format, built item by item in dialog units, for the layer's
// own dialogs that have no resource.
#include "platform/user/Dialog.h"
#include "platform/user/UserValues.h"

#include <string_view>
#include <vector>

namespace tvq::user
{
class TemplateWriter
{
public:
    TemplateWriter(DWORD style, short cx, short cy, std::u16string_view caption)
    {
        style |= DS_SETFONT;
        Word(LOWORD(style)), Word(HIWORD(style)), Word(0), Word(0); // style, no extended style
        Word(0);                                                     // the item count, set as items come
        Word(0), Word(0), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
        Word(0), Word(0), Text(caption); // no menu, the dialog class
        Word(8), Text(u"MS Shell Dlg");
    }
    void Add(std::u16string_view className, std::u16string_view text, DWORD style, int id, short x, short y,
             short cx, short cy, DWORD exStyle = 0)
    {
        if (words_.size() % 2)
            Word(0); // items start on a 4-byte boundary
        style |= WS_CHILD;
        Word(LOWORD(style)), Word(HIWORD(style)), Word(LOWORD(exStyle)), Word(HIWORD(exStyle));
        Word(static_cast<WORD>(x)), Word(static_cast<WORD>(y)), Word(static_cast<WORD>(cx)),
            Word(static_cast<WORD>(cy));
        Word(static_cast<WORD>(id));
        Text(className);
        Text(text);
        Word(0); // no creation data
        words_[4] = ++count_;
    }
    LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

private:
    void Word(WORD w) { words_.push_back(w); }
    void Text(std::u16string_view t)
    {
        for (char16_t c : t)
            Word(c);
        Word(0);
    }
    std::vector<WORD> words_;
    WORD count_ = 0;
};
} // namespace tvq::user
