#pragma once
// The text of an edit control and the index of its lines. A replacement touches the lines it
// covers and shifts the starts after it, so typing at the end of a long text, selecting all or
// scrolling never walks the whole text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tvq::comctl
{
class EditBuffer
{
public:
    // multiline: "\r\n", "\n" and a lone "\r" end lines; otherwise the text is one line.
    explicit EditBuffer(bool multiline = false);

    void SetMultiline(bool multiline);
    const std::u16string& Text() const { return text_; }
    size_t Size() const { return text_.size(); }
    void Assign(std::u16string text);
    // Replaces [from, to) (clamped, from <= to) with the text.
    void Replace(size_t from, size_t to, std::u16string_view with);

    size_t LineCount() const { return starts_.size(); }
    size_t LineStart(size_t line) const { return starts_[line]; }
    // Length of the line without its line break.
    size_t LineLength(size_t line) const;
    std::u16string_view Line(size_t line) const { return std::u16string_view(text_).substr(LineStart(line), LineLength(line)); }
    // The line holding a position (a position on a line break belongs to the line it ends).
    size_t LineOf(size_t position) const;

    // Positions one character away, a surrogate pair and a line break counting as one.
    size_t Next(size_t position) const;
    size_t Previous(size_t position) const;
    // Word moves: the start of the next word, the start of this or the previous word.
    size_t NextWord(size_t position) const;
    size_t PreviousWord(size_t position) const;

private:
    void Rescan(size_t from, size_t until, std::vector<size_t>& out) const;

    std::u16string text_;
    std::vector<size_t> starts_{0};
    bool multiline_;
};
} // namespace tvq::comctl
