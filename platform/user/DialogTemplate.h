#pragma once
// Inside of the dialog manager: DLGTEMPLATE and DLGTEMPLATEEX records read into one form.
#include "platform/user/UserTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tvq::user
{
// A name field of a template: absent, an ordinal (0xFFFF and a number) or a text.
struct TemplateName
{
    bool present = false;
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;
};

struct DialogItemTemplate
{
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0; // 16 bits in classic records, 32 in extended ones
    std::u16string className; // ordinals of the standard controls become their names
    TemplateName title;
    std::vector<BYTE> creationData; // the size word and the bytes after it, or empty
};

struct DialogTemplate
{
    bool extended = false;
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName className;
    std::u16string caption;
    bool hasFont = false; // DS_SETFONT (or DS_SHELLFONT) and its fields
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::u16string face;
    std::vector<DialogItemTemplate> items;
};

// A template in memory comes without its size: it is read as far as its own counts and texts
// say, within this bound (far beyond any real template: 65535 items of a few dozen bytes).
constexpr size_t kUnsizedTemplateLimit = size_t{16} << 20;

// The template within `size` bytes, or nothing when a count, length or text runs past the data,
// a text is unterminated, or an item's class is an ordinal that names no control.
std::optional<DialogTemplate> ReadDialogTemplate(const void* data, size_t size);
} // namespace tvq::user
