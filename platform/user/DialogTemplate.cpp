#include "platform/user/DialogTemplate.h"

#include <cstring>
#include <utility>

namespace tvq::user
{
namespace
{
// Reads little-endian fields of a template within its size; every read past the end fails the
// reader for good.
class TemplateReader
{
public:
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }

    WORD Word()
    {
        if (!Need(2))
            return 0;
        WORD v = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    DWORD Dword()
    {
        const DWORD lo = Word();
        const DWORD hi = Word();
        return lo | (hi << 16);
    }
    short Short() { return static_cast<short>(Word()); }
    BYTE Byte()
    {
        if (!Need(1))
            return 0;
        return data_[at_++];
    }
    // A zero-terminated UTF-16 text; fails when the terminator is not within the data.
    std::u16string Text()
    {
        std::u16string text;
        for (;;)
        {
            const WORD unit = Word();
            if (!ok_ || unit == 0)
                return text;
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    // A name field: 0 (none), 0xFFFF and an ordinal, or a text.
    TemplateName Name()
    {
        TemplateName name;
        if (!Need(2))
            return name;
        const WORD first = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        if (first == 0)
        {
            at_ += 2;
            return name;
        }
        name.present = true;
        if (first == 0xFFFF)
        {
            at_ += 2;
            name.isOrdinal = true;
            name.ordinal = Word();
            return name;
        }
        name.text = Text();
        return name;
    }
    std::vector<BYTE> Bytes(size_t count)
    {
        if (!Need(count))
            return {};
        std::vector<BYTE> out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }
    void AlignDword()
    {
        const size_t aligned = (at_ + 3) & ~size_t{3};
        // The padding of the last item may be cut off; a read after it fails then.
        at_ = aligned <= size_ ? aligned : size_;
        if (aligned > size_)
            pastEnd_ = true;
    }

private:
    bool Need(size_t count)
    {
        if (!ok_ || pastEnd_ || count > size_ - at_)
            ok_ = false;
        return ok_;
    }

    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
    bool pastEnd_ = false;
};

// The standard controls a template names by ordinal.
bool ControlClassOfOrdinal(WORD ordinal, std::u16string& name)
{
    static const char16_t* const kNames[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};
    if (ordinal < 0x80 || ordinal > 0x85)
        return false;
    name = kNames[ordinal - 0x80];
    return true;
}

bool ReadItem(TemplateReader& r, bool extended, DialogItemTemplate& item)
{
    r.AlignDword();
    if (extended)
    {
        item.helpId = r.Dword();
        item.exStyle = r.Dword();
        item.style = r.Dword();
    }
    else
    {
        item.style = r.Dword();
        item.exStyle = r.Dword();
    }
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    item.id = extended ? r.Dword() : r.Word();
    const TemplateName cls = r.Name();
    if (!r.Ok() || !cls.present)
        return false;
    if (cls.isOrdinal)
    {
        if (!ControlClassOfOrdinal(cls.ordinal, item.className))
            return false;
    }
    else
        item.className = cls.text;
    item.title = r.Name();
    const WORD extra = r.Word();
    if (!r.Ok())
        return false;
    if (extra != 0)
    {
        // Extended records count the bytes after the size word; classic ones include it.
        if (!extended && extra < 2)
            return false;
        const size_t after = extended ? extra : extra - 2u;
        std::vector<BYTE> bytes = r.Bytes(after);
        if (!r.Ok())
            return false;
        const WORD sizeWord = static_cast<WORD>(after);
        item.creationData.resize(2 + after);
        std::memcpy(item.creationData.data(), &sizeWord, 2);
        if (after)
            std::memcpy(item.creationData.data() + 2, bytes.data(), after);
    }
    return r.Ok();
}
} // namespace

std::optional<DialogTemplate> ReadDialogTemplate(const void* data, size_t size)
{
    if (!data)
        return std::nullopt;
    TemplateReader r(static_cast<const BYTE*>(data), size);
    DialogTemplate t;
    const WORD version = r.Word();
    const WORD signature = r.Word();
    t.extended = r.Ok() && version == 1 && signature == 0xFFFF;
    if (t.extended)
    {
        t.helpId = r.Dword();
        t.exStyle = r.Dword();
        t.style = r.Dword();
    }
    else
    {
        r = TemplateReader(static_cast<const BYTE*>(data), size);
        t.style = r.Dword();
        t.exStyle = r.Dword();
    }
    const WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    t.menu = r.Name();
    t.className = r.Name();
    const TemplateName caption = r.Name();
    if (!r.Ok())
        return std::nullopt;
    if (caption.isOrdinal)
        return std::nullopt; // a caption is always a text
    t.caption = caption.text;
    if (t.style & 0x0040u) // DS_SETFONT
    {
        t.hasFont = true;
        t.pointSize = r.Word();
        if (t.extended)
        {
            t.weight = r.Word();
            t.italic = r.Byte();
            t.charset = r.Byte();
        }
        t.face = r.Text();
        if (!r.Ok())
            return std::nullopt;
    }
    // Items are taken one by one, so that a count beyond the data ends at the data.
    for (WORD i = 0; i < count; ++i)
    {
        DialogItemTemplate item;
        if (!ReadItem(r, t.extended, item))
            return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}
} // namespace tvq::user
