#include "devtools/rescomp/Compiler.h"

#include "devtools/rescomp/Symbols.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace rescomp
{
namespace
{
constexpr std::uint16_t kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtMenu = 4, kRtDialog = 5, kRtString = 6,
                        kRtAccelerator = 9, kRtRcdata = 10, kRtGroupCursor = 12, kRtGroupIcon = 14;
constexpr std::uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabstop = 0x00010000,
                        kWsGroup = 0x00020000, kWsBorder = 0x00800000, kWsPopup = 0x80000000,
                        kWsSysmenu = 0x00080000, kWsCaption = 0x00C00000, kDsSetfont = 0x40;

std::u16string Utf16(const std::string& utf8, const Token& where)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();)
    {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        int more = 0;
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, more = 3;
        else
            throw ScriptError(where.file, where.line, "text is not UTF-8");
        if (i + more >= utf8.size() + (more == 0))
            throw ScriptError(where.file, where.line, "text is not UTF-8");
        for (int k = 1; k <= more; ++k)
        {
            unsigned char n = static_cast<unsigned char>(utf8[i + k]);
            if ((n & 0xC0) != 0x80)
                throw ScriptError(where.file, where.line, "text is not UTF-8");
            cp = (cp << 6) | (n & 0x3F);
        }
        i += more + 1;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
    }
    return out;
}

// Little-endian writer of binary records.
struct Bytes
{
    std::vector<std::uint8_t> v;
    void Byte(std::uint32_t b) { v.push_back(static_cast<std::uint8_t>(b)); }
    void Word(std::uint32_t w)
    {
        Byte(w & 0xFF);
        Byte((w >> 8) & 0xFF);
    }
    void Dword(std::uint32_t d)
    {
        Word(d & 0xFFFF);
        Word(d >> 16);
    }
    void Text(const std::u16string& s) // terminated
    {
        for (char16_t c : s)
            Word(c);
        Word(0);
    }
    void NameOrId(const Name& n) // sz_Or_Ord
    {
        if (n.isId)
        {
            Word(0xFFFF);
            Word(n.id);
        }
        else
            Text(n.text);
    }
    void Align(size_t to)
    {
        while (v.size() % to)
            Byte(0);
    }
    void Append(const std::uint8_t* p, size_t n) { v.insert(v.end(), p, p + n); }
};

std::uint32_t Le16(const std::string& s, size_t at)
{
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}
std::uint32_t Le32(const std::string& s, size_t at)
{
    return Le16(s, at) | (Le16(s, at + 2) << 16);
}

struct Control
{
    std::uint32_t helpId = 0, exStyle = 0, style = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;
    Name className;
    Name title{false, 0, u""};
};

struct MenuItem
{
    bool popup = false;
    std::u16string text;
    std::uint32_t id = 0, type = 0, state = 0, helpId = 0;
    std::uint32_t classicFlags = 0;
    std::vector<MenuItem> children;
};

class Compiler
{
public:
    Compiler(std::vector<Token> tokens, std::vector<std::pair<std::string, std::vector<Token>>> defines,
             std::vector<std::string> includeDirs, std::vector<std::string>& filesRead,
             std::vector<Resource>& out, std::uint16_t& nextIcon, std::uint16_t& nextCursor)
        : tokens_(std::move(tokens)), includeDirs_(std::move(includeDirs)), filesRead_(filesRead), out_(out),
          nextIcon_(nextIcon), nextCursor_(nextCursor)
    {
        for (auto& [name, value] : defines)
            defines_[name] = std::move(value);
        if (!tokens_.empty())
            endToken_ = tokens_.back();
        endToken_.kind = TokenKind::End;
        endToken_.text.clear();
    }

    void Run()
    {
        while (!AtEnd())
            Statement();
    }

private:
    // Tokens.
    bool AtEnd() const { return pos_ >= tokens_.size(); }
    const Token& Peek(size_t ahead = 0) const
    {
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : endToken_;
    }
    const Token& Take()
    {
        const Token& t = Peek();
        if (!AtEnd())
            ++pos_;
        return t;
    }
    const Token& Last() const { return pos_ ? tokens_[pos_ - 1] : Peek(); }
    [[noreturn]] void Fail(const Token& at, const std::string& reason) const
    {
        throw ScriptError(at.file, at.line, reason);
    }
    std::string Describe(const Token& t) const
    {
        switch (t.kind)
        {
        case TokenKind::End: return "the end of the file";
        case TokenKind::Text:
        case TokenKind::WideText: return "a text";
        default: return "'" + t.text + "'";
        }
    }
    bool IsPunct(const Token& t, char c) const { return t.kind == TokenKind::Punct && t.text[0] == c; }
    bool IsWord(const Token& t, const char* w) const { return t.kind == TokenKind::Name && t.text == w; }
    void Expect(char c)
    {
        const Token& t = Take();
        if (!IsPunct(t, c))
            Fail(t, std::string("expected '") + c + "' but found " + Describe(t));
    }
    bool Accept(char c)
    {
        if (IsPunct(Peek(), c))
        {
            ++pos_;
            return true;
        }
        return false;
    }
    bool AcceptWord(const char* w)
    {
        if (IsWord(Peek(), w))
        {
            ++pos_;
            return true;
        }
        return false;
    }
    std::u16string ExpectText()
    {
        const Token& t = Take();
        if (t.kind != TokenKind::Text && t.kind != TokenKind::WideText)
            Fail(t, "expected a text but found " + Describe(t));
        return Utf16(t.text, t);
    }
    bool StartsValue(const Token& t) const
    {
        return t.kind == TokenKind::Number || IsPunct(t, '(') || IsPunct(t, '~') || IsPunct(t, '-') ||
               (t.kind == TokenKind::Name && IsSymbol(t.text));
    }
    bool IsSymbol(const std::string& name) const
    {
        return defines_.count(name) || BuiltInSymbol(name).has_value();
    }

    // Values: numbers and names joined by | + - & and ~, in parentheses as needed.
    std::uint32_t Value()
    {
        std::uint32_t v = Unary();
        while (true)
        {
            const Token& t = Peek();
            if (IsPunct(t, '|'))
                Take(), v |= Unary();
            else if (IsPunct(t, '+'))
                Take(), v += Unary();
            else if (IsPunct(t, '-'))
                Take(), v -= Unary();
            else if (IsPunct(t, '&'))
                Take(), v &= Unary();
            else
                return v;
        }
    }
    std::uint32_t Unary()
    {
        const Token& t = Take();
        if (IsPunct(t, '~'))
            return ~Unary();
        if (IsPunct(t, '-'))
            return 0u - Unary();
        if (IsPunct(t, '('))
        {
            std::uint32_t v = Value();
            Expect(')');
            return v;
        }
        if (t.kind == TokenKind::Number)
            return t.value;
        if (t.kind == TokenKind::Name)
            return Symbol(t);
        Fail(t, "expected a number but found " + Describe(t));
    }
    std::uint32_t Symbol(const Token& t)
    {
        auto it = defines_.find(t.text);
        if (it == defines_.end())
        {
            if (auto v = BuiltInSymbol(t.text))
                return *v;
            Fail(t, "unknown name " + t.text);
        }
        if (expanding_.count(t.text))
            Fail(t, "definition of " + t.text + " refers to itself");
        if (it->second.empty())
            Fail(t, t.text + " is defined without a value");
        // The definition's tokens are read by a compiler of their own, sharing the defines.
        expanding_.insert(t.text);
        Compiler inner(it->second, {}, includeDirs_, filesRead_, out_, nextIcon_, nextCursor_);
        inner.defines_ = defines_;
        inner.expanding_ = expanding_;
        std::uint32_t v = inner.Value();
        if (!inner.AtEnd())
            Fail(inner.Peek(), "definition of " + t.text + " is not a single value");
        expanding_.erase(t.text);
        return v;
    }
    std::uint16_t Word16(const Token& at, std::uint32_t v, const char* what)
    {
        if (v > 0xFFFF && v < 0xFFFF8000u) // small negatives are written as their 16-bit forms
            Fail(at, std::string(what) + " does not fit in 16 bits");
        return static_cast<std::uint16_t>(v);
    }
    std::int32_t Coordinate()
    {
        const Token& at = Peek();
        auto v = static_cast<std::int32_t>(Value());
        if (v < -32768 || v > 32767)
            Fail(at, "coordinate out of range");
        return v;
    }
    // Style lists: flags joined by |, each optionally preceded by NOT to take it away from the
    // default.
    std::uint32_t Style(std::uint32_t base)
    {
        std::uint32_t v = base;
        do
        {
            if (AcceptWord("NOT"))
                v &= ~Unary();
            else
                v |= Unary();
        } while (Accept('|'));
        return v;
    }

    Name NameToken()
    {
        const Token& t = Peek();
        if (StartsValue(t))
        {
            std::uint32_t v = Value();
            return Name{true, Word16(t, v, "identifier"), {}};
        }
        Take();
        if (t.kind == TokenKind::Name || t.kind == TokenKind::Text || t.kind == TokenKind::WideText)
        {
            std::u16string text = Utf16(t.text, t);
            if (text.empty() || text.size() > 256)
                Fail(t, "a resource name must have 1 to 256 characters");
            for (char16_t& c : text)
                if (c >= u'a' && c <= u'z')
                    c = static_cast<char16_t>(c - 0x20);
            return Name{false, 0, text};
        }
        Fail(t, "expected a resource name but found " + Describe(t));
    }

    void Add(std::uint16_t type, Name name, std::vector<std::uint8_t> data)
    {
        Add(Name{true, type, {}}, std::move(name), std::move(data));
    }
    void Add(Name type, Name name, std::vector<std::uint8_t> data)
    {
        for (const Resource& r : out_)
            if (r.type.isId == type.isId && r.type.id == type.id && r.type.text == type.text &&
                r.name.isId == name.isId && r.name.id == name.id && r.name.text == name.text &&
                r.language == language_)
                Fail(Last(), "resource defined twice");
        out_.push_back(Resource{std::move(type), std::move(name), language_, std::move(data)});
    }

    std::string ReadFile(const Token& at)
    {
        std::string name(at.text);
        namespace fs = std::filesystem;
        std::vector<fs::path> candidates{fs::path(at.file).parent_path() / name};
        for (const auto& d : includeDirs_)
            candidates.push_back(fs::path(d) / name);
        for (const auto& c : candidates)
        {
            if (!fs::is_regular_file(c))
                continue;
            std::ifstream in(c, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            if (!in.good() && !in.eof())
                Fail(at, "cannot read " + name);
            filesRead_.push_back(c.string());
            return s.str();
        }
        Fail(at, "file not found: " + name);
    }
    std::string FileArgument()
    {
        const Token& t = Take();
        if (t.kind != TokenKind::Text)
            Fail(t, "expected a file name but found " + Describe(t));
        return ReadFile(t);
    }

    void SkipMemoryOptions()
    {
        static const char* kOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD",
                                         "LOADONCALL", "SHARED", "NONSHARED"};
        while (Peek().kind == TokenKind::Name &&
               std::any_of(std::begin(kOptions), std::end(kOptions), [&](const char* o) { return Peek().text == o; }))
            Take();
    }

    void Statement()
    {
        const Token& first = Peek();
        if (IsWord(first, "LANGUAGE"))
        {
            Take();
            language_ = Language();
            return;
        }
        if (IsWord(first, "STRINGTABLE"))
        {
            Take();
            StringTable();
            return;
        }
        Name name = NameToken();
        const Token& kind = Peek();
        if (kind.kind == TokenKind::End)
            Fail(kind, "resource without a type");
        std::uint16_t saved = language_;
        if (kind.kind == TokenKind::Name && !IsSymbol(kind.text))
        {
            const std::string word = kind.text;
            Take();
            SkipMemoryOptions();
            if (word == "DIALOG" || word == "DIALOGEX")
                Dialog(name);
            else if (word == "MENU")
                Menu(name, false);
            else if (word == "MENUEX")
                Menu(name, true);
            else if (word == "ACCELERATORS")
                Accelerators(name);
            else if (word == "ICON")
                IconGroup(kind, name, false);
            else if (word == "CURSOR")
                IconGroup(kind, name, true);
            else if (word == "BITMAP")
                Bitmap(kind, name);
            else if (word == "RCDATA")
                Data(Name{true, kRtRcdata, {}}, name);
            else
                Data(Name{false, 0, Utf16(word, kind)}, name);
        }
        else if (StartsValue(kind))
        {
            std::uint32_t type = Value();
            SkipMemoryOptions();
            Data(Name{true, Word16(kind, type, "type"), {}}, name);
        }
        else if (kind.kind == TokenKind::Text)
        {
            Take();
            std::u16string type = Utf16(kind.text, kind);
            for (char16_t& c : type)
                if (c >= u'a' && c <= u'z')
                    c = static_cast<char16_t>(c - 0x20);
            Data(Name{false, 0, type}, name);
        }
        else
            Fail(kind, "expected a resource type but found " + Describe(kind));
        language_ = saved;
    }

    std::uint16_t Language()
    {
        const Token& at = Peek();
        std::uint32_t primary = Value();
        Expect(',');
        std::uint32_t sub = Value();
        if (primary > 0x3FF || sub > 0x3F)
            Fail(at, "language out of range");
        return static_cast<std::uint16_t>((sub << 10) | primary);
    }

    // Options a resource may carry before its block.
    bool ResourceOption()
    {
        if (AcceptWord("LANGUAGE"))
        {
            language_ = Language();
            return true;
        }
        if (AcceptWord("CHARACTERISTICS") || AcceptWord("VERSION"))
        {
            Value();
            return true;
        }
        return false;
    }

    void StringTable()
    {
        SkipMemoryOptions();
        std::uint16_t saved = language_;
        while (ResourceOption())
        {
        }
        Expect('{');
        std::map<std::uint16_t, std::u16string> strings;
        while (!Accept('}'))
        {
            const Token& at = Peek();
            if (at.kind == TokenKind::End)
                Fail(at, "STRINGTABLE without its closing '}'");
            std::uint16_t id = Word16(at, Value(), "string identifier");
            Accept(',');
            std::u16string text = ExpectText();
            if (text.size() > 0xFFFF)
                Fail(at, "text too long");
            if (!strings.emplace(id, std::move(text)).second)
                Fail(at, "string " + std::to_string(id) + " defined twice");
        }
        // Blocks of sixteen: block n holds the strings (n - 1) * 16 to n * 16 - 1.
        std::map<std::uint32_t, std::vector<const std::u16string*>> blocks;
        for (const auto& [id, text] : strings)
        {
            auto& block = blocks[(id >> 4) + 1];
            block.resize(16, nullptr);
            block[id & 15] = &text;
        }
        for (const auto& [number, block] : blocks)
        {
            Bytes b;
            for (const std::u16string* s : block)
            {
                b.Word(s ? s->size() : 0);
                if (s)
                    for (char16_t c : *s)
                        b.Word(c);
            }
            Add(kRtString, Name{true, static_cast<std::uint16_t>(number), {}}, std::move(b.v));
        }
        language_ = saved;
    }

    // DIALOG and DIALOGEX both become DLGTEMPLATEEX records.
    void Dialog(const Name& name)
    {
        const Token& at = Last();
        std::int32_t x = Coordinate();
        Expect(',');
        std::int32_t y = Coordinate();
        Expect(',');
        std::int32_t cx = Coordinate();
        Expect(',');
        std::int32_t cy = Coordinate();
        std::uint32_t helpId = Accept(',') ? Value() : 0;
        std::uint32_t style = kWsPopup | kWsBorder | kWsSysmenu, exStyle = 0;
        bool styleGiven = false, hasCaption = false, hasFont = false;
        std::u16string caption, face;
        std::uint16_t points = 0, weight = 0;
        std::uint8_t italic = 0, charset = 1;
        Name menu{false, 0, u""}, className{false, 0, u""};
        std::uint16_t saved = language_;
        while (!IsPunct(Peek(), '{'))
        {
            const Token& option = Peek();
            if (ResourceOption())
                continue;
            if (AcceptWord("STYLE"))
                style = Value(), styleGiven = true;
            else if (AcceptWord("EXSTYLE"))
                exStyle = Value();
            else if (AcceptWord("CAPTION"))
                caption = ExpectText(), hasCaption = true;
            else if (AcceptWord("FONT"))
            {
                points = Word16(option, Value(), "point size");
                Expect(',');
                face = ExpectText();
                if (Accept(','))
                {
                    weight = Word16(option, Value(), "weight");
                    if (Accept(','))
                    {
                        italic = static_cast<std::uint8_t>(Value() != 0);
                        if (Accept(','))
                            charset = static_cast<std::uint8_t>(Value());
                    }
                }
                hasFont = true;
            }
            else if (AcceptWord("CLASS"))
                className = ClassOrMenuName();
            else if (AcceptWord("MENU"))
                menu = ClassOrMenuName();
            else
                Fail(option, "expected a dialog option or '{' but found " + Describe(option));
        }
        if (hasCaption && !styleGiven)
            style |= kWsCaption;
        if (hasFont)
            style |= kDsSetfont;
        else if (style & kDsSetfont)
            Fail(at, "DS_SETFONT without a FONT statement");
        Expect('{');
        std::vector<Control> controls;
        while (!Accept('}'))
        {
            if (Peek().kind == TokenKind::End)
                Fail(Peek(), "dialog without its closing '}'");
            controls.push_back(ControlStatement());
        }
        if (controls.size() > 0xFFFF)
            Fail(at, "too many controls");

        Bytes b;
        b.Word(1);
        b.Word(0xFFFF);
        b.Dword(helpId);
        b.Dword(exStyle);
        b.Dword(style);
        b.Word(controls.size());
        b.Word(static_cast<std::uint16_t>(x));
        b.Word(static_cast<std::uint16_t>(y));
        b.Word(static_cast<std::uint16_t>(cx));
        b.Word(static_cast<std::uint16_t>(cy));
        b.NameOrId(menu);
        b.NameOrId(className);
        b.Text(caption);
        if (style & kDsSetfont)
        {
            b.Word(points);
            b.Word(weight);
            b.Byte(italic);
            b.Byte(charset);
            b.Text(face);
        }
        for (const Control& c : controls)
        {
            b.Align(4);
            b.Dword(c.helpId);
            b.Dword(c.exStyle);
            b.Dword(c.style);
            b.Word(static_cast<std::uint16_t>(c.x));
            b.Word(static_cast<std::uint16_t>(c.y));
            b.Word(static_cast<std::uint16_t>(c.cx));
            b.Word(static_cast<std::uint16_t>(c.cy));
            b.Dword(c.id);
            b.NameOrId(c.className);
            b.NameOrId(c.title);
            b.Word(0); // no creation data
        }
        Add(kRtDialog, name, std::move(b.v));
        language_ = saved;
    }

    Name ClassOrMenuName()
    {
        const Token& t = Peek();
        if (t.kind == TokenKind::Text || t.kind == TokenKind::WideText)
        {
            Take();
            return Name{false, 0, Utf16(t.text, t)};
        }
        return NameToken();
    }

    static Name ClassName(const std::u16string& name)
    {
        // The standard controls are written by their ordinals, as the format defines them.
        static const std::pair<const char16_t*, std::uint16_t> kOrdinals[] = {
            {u"BUTTON", 0x80}, {u"EDIT", 0x81}, {u"STATIC", 0x82},
            {u"LISTBOX", 0x83}, {u"SCROLLBAR", 0x84}, {u"COMBOBOX", 0x85}};
        std::u16string upper = name;
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 0x20);
        for (const auto& [text, ordinal] : kOrdinals)
            if (upper == text)
                return Name{true, ordinal, {}};
        return Name{false, 0, name};
    }

    Control ControlStatement()
    {
        const Token& kw = Take();
        if (kw.kind != TokenKind::Name)
            Fail(kw, "expected a control but found " + Describe(kw));
        struct Kind
        {
            const char* word;
            std::uint16_t ordinal;
            std::uint32_t style;
            bool hasText;
        };
        static const Kind kKinds[] = {
            {"LTEXT", 0x82, 0x0000 | kWsGroup, true},
            {"RTEXT", 0x82, 0x0002 | kWsGroup, true},
            {"CTEXT", 0x82, 0x0001 | kWsGroup, true},
            {"PUSHBUTTON", 0x80, 0x0000 | kWsTabstop, true},
            {"DEFPUSHBUTTON", 0x80, 0x0001 | kWsTabstop, true},
            {"CHECKBOX", 0x80, 0x0002 | kWsTabstop, true},
            {"AUTOCHECKBOX", 0x80, 0x0003 | kWsTabstop, true},
            {"STATE3", 0x80, 0x0005 | kWsTabstop, true},
            {"AUTO3STATE", 0x80, 0x0006 | kWsTabstop, true},
            {"RADIOBUTTON", 0x80, 0x0004, true},
            {"AUTORADIOBUTTON", 0x80, 0x0009, true},
            {"GROUPBOX", 0x80, 0x0007, true},
            {"EDITTEXT", 0x81, kWsBorder | kWsTabstop, false},
            {"LISTBOX", 0x83, 0x0001 | kWsBorder, false},
            {"COMBOBOX", 0x85, 0x0001 | kWsTabstop, false},
            {"SCROLLBAR", 0x84, 0x0000, false},
            {"ICON", 0x82, 0x0003, true},
        };
        Control c;
        if (kw.text == "CONTROL")
        {
            c.title = TitleArgument();
            Expect(',');
            c.id = Value();
            Expect(',');
            const Token& cls = Peek();
            if (cls.kind == TokenKind::Text || cls.kind == TokenKind::WideText)
                c.className = ClassName(ExpectText());
            else if (StartsValue(cls))
                c.className = Name{true, Word16(cls, Value(), "class"), {}};
            else
                Fail(cls, "expected a window class but found " + Describe(cls));
            Expect(',');
            c.style = Style(kWsChild | kWsVisible);
            Expect(',');
            Position(c);
            if (Accept(','))
            {
                c.exStyle = Value();
                if (Accept(','))
                    c.helpId = Value();
            }
            return c;
        }
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (kw.text == k.word)
                kind = &k;
        if (!kind)
            Fail(kw, "unknown control " + kw.text);
        c.className = Name{true, kind->ordinal, {}};
        if (kind->hasText)
        {
            c.title = TitleArgument();
            Expect(',');
        }
        c.id = Value();
        Expect(',');
        if (kw.text == "ICON")
        {
            c.x = Coordinate();
            Expect(',');
            c.y = Coordinate();
            c.style = kWsChild | kWsVisible | kind->style;
            if (Accept(','))
            {
                c.cx = Coordinate();
                Expect(',');
                c.cy = Coordinate();
                if (Accept(','))
                    c.style = Style(c.style);
                if (Accept(','))
                    c.exStyle = Value();
            }
            return c;
        }
        Position(c);
        c.style = kWsChild | kWsVisible | kind->style;
        if (Accept(','))
        {
            c.style = Style(c.style);
            if (Accept(','))
            {
                c.exStyle = Value();
                if (Accept(','))
                    c.helpId = Value();
            }
        }
        return c;
    }

    Name TitleArgument()
    {
        const Token& t = Peek();
        if (t.kind == TokenKind::Text || t.kind == TokenKind::WideText)
            return Name{false, 0, ExpectText()};
        // A number names a resource (the picture of an icon control).
        return Name{true, Word16(t, Value(), "identifier"), {}};
    }

    void Position(Control& c)
    {
        c.x = Coordinate();
        Expect(',');
        c.y = Coordinate();
        Expect(',');
        c.cx = Coordinate();
        Expect(',');
        c.cy = Coordinate();
    }

    // Menus: MENU gives the classic template, MENUEX the extended one.
    void Menu(const Name& name, bool extended)
    {
        std::uint16_t saved = language_;
        while (ResourceOption())
        {
        }
        std::vector<MenuItem> items = MenuBlock(extended);
        if (items.empty())
            Fail(Last(), "a menu needs at least one item");
        Bytes b;
        if (extended)
        {
            b.Word(1);
            b.Word(4);
            b.Dword(0);
            WriteMenuEx(b, items);
        }
        else
        {
            b.Word(0);
            b.Word(0);
            WriteMenu(b, items);
        }
        Add(kRtMenu, name, std::move(b.v));
        language_ = saved;
    }

    std::vector<MenuItem> MenuBlock(bool extended)
    {
        Expect('{');
        std::vector<MenuItem> items;
        while (!Accept('}'))
        {
            const Token& kw = Take();
            MenuItem item;
            if (IsWord(kw, "MENUITEM"))
            {
                if (AcceptWord("SEPARATOR"))
                {
                    item.type = 0x0800; // MFT_SEPARATOR
                    items.push_back(item);
                    continue;
                }
                item.text = ExpectText();
                if (extended)
                {
                    if (Accept(','))
                    {
                        item.id = OptionalValue();
                        if (Accept(','))
                        {
                            item.type = OptionalValue();
                            if (Accept(','))
                                item.state = OptionalValue();
                        }
                    }
                }
                else
                {
                    Expect(',');
                    item.id = Value();
                    item.classicFlags = ClassicOptions();
                }
            }
            else if (IsWord(kw, "POPUP"))
            {
                item.popup = true;
                item.text = ExpectText();
                if (extended)
                {
                    if (Accept(','))
                    {
                        item.id = OptionalValue();
                        if (Accept(','))
                        {
                            item.type = OptionalValue();
                            if (Accept(','))
                            {
                                item.state = OptionalValue();
                                if (Accept(','))
                                    item.helpId = OptionalValue();
                            }
                        }
                    }
                }
                else
                    item.classicFlags = ClassicOptions();
                item.children = MenuBlock(extended);
            }
            else
                Fail(kw, "expected MENUITEM, POPUP or '}' but found " + Describe(kw));
            items.push_back(std::move(item));
        }
        return items;
    }
    std::uint32_t OptionalValue() { return IsPunct(Peek(), ',') ? 0 : Value(); }
    std::uint32_t ClassicOptions()
    {
        std::uint32_t flags = 0;
        while (Accept(','))
        {
        }
        while (Peek().kind == TokenKind::Name)
        {
            static const std::pair<const char*, std::uint32_t> kOptions[] = {
                {"GRAYED", 0x0001}, {"INACTIVE", 0x0002}, {"CHECKED", 0x0008}, {"MENUBARBREAK", 0x0020},
                {"MENUBREAK", 0x0040}, {"HELP", 0x4000}};
            auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const auto& o) { return Peek().text == o.first; });
            if (it == std::end(kOptions))
                break;
            flags |= it->second;
            Take();
            Accept(',');
        }
        return flags;
    }
    void WriteMenu(Bytes& b, const std::vector<MenuItem>& items)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            const MenuItem& item = items[i];
            std::uint32_t flags = item.classicFlags | (item.popup ? 0x0010 : 0) | (i + 1 == items.size() ? 0x0080 : 0);
            if (item.type & 0x0800)
                flags |= 0; // a separator is an item of identifier 0 with no text
            b.Word(flags);
            if (!item.popup)
                b.Word(item.id);
            b.Text(item.text);
            if (item.popup)
            {
                if (item.children.empty())
                    Fail(Last(), "an empty POPUP");
                WriteMenu(b, item.children);
            }
        }
    }
    void WriteMenuEx(Bytes& b, const std::vector<MenuItem>& items)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            const MenuItem& item = items[i];
            b.Align(4);
            b.Dword(item.type);
            b.Dword(item.state);
            b.Dword(item.id);
            b.Word((item.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0));
            b.Text(item.text);
            b.Align(4);
            if (item.popup)
            {
                b.Dword(item.helpId);
                if (item.children.empty())
                    Fail(Last(), "an empty POPUP");
                WriteMenuEx(b, item.children);
            }
        }
    }

    void Accelerators(const Name& name)
    {
        std::uint16_t saved = language_;
        while (ResourceOption())
        {
        }
        Expect('{');
        Bytes b;
        size_t count = 0;
        while (!Accept('}'))
        {
            const Token& at = Peek();
            if (at.kind == TokenKind::End)
                Fail(at, "ACCELERATORS without its closing '}'");
            std::uint32_t key = 0;
            bool fromText = false;
            if (at.kind == TokenKind::Text)
            {
                Take();
                std::u16string text = Utf16(at.text, at);
                if (text.size() == 2 && text[0] == u'^' && text[1] >= u'A' && text[1] <= u'z')
                    key = (text[1] & ~0x20u) - u'@';
                else if (text.size() == 1)
                    key = text[0];
                else
                    Fail(at, "an accelerator key is one character or ^ and a letter");
                fromText = true;
            }
            else
                key = Value();
            Expect(',');
            std::uint16_t id = Word16(at, Value(), "command identifier");
            std::uint32_t flags = 0;
            while (Accept(','))
            {
                const Token& o = Take();
                static const std::pair<const char*, std::uint32_t> kFlags[] = {
                    {"VIRTKEY", 0x01}, {"NOINVERT", 0x02}, {"SHIFT", 0x04},
                    {"CONTROL", 0x08}, {"ALT", 0x10},      {"ASCII", 0x00}};
                auto it = std::find_if(std::begin(kFlags), std::end(kFlags),
                                       [&](const auto& f) { return o.kind == TokenKind::Name && o.text == f.first; });
                if (it == std::end(kFlags))
                    Fail(o, "unknown accelerator option " + Describe(o));
                flags |= it->second;
            }
            if ((flags & 0x01) && fromText && key >= u'a' && key <= u'z')
                key -= 0x20; // virtual keys of letters are the capitals
            if (!(flags & 0x01) && (flags & (0x04 | 0x08)))
                Fail(at, "SHIFT and CONTROL need VIRTKEY");
            b.Word(flags);
            b.Word(Word16(at, key, "key"));
            b.Word(id);
            b.Word(0);
            ++count;
        }
        if (count == 0)
            Fail(Last(), "an accelerator table needs at least one entry");
        b.v[(count - 1) * 8] |= 0x80; // the last entry
        Add(kRtAccelerator, name, std::move(b.v));
        language_ = saved;
    }

    // ICON and CURSOR files: one RT_ICON or RT_CURSOR per image, and the group that lists them.
    void IconGroup(const Token& kind, const Name& name, bool cursor)
    {
        const Token& fileToken = Peek();
        std::string file = FileArgument();
        auto bad = [&](const std::string& why) { Fail(fileToken, fileToken.text + ": " + why); };
        if (file.size() < 6 || Le16(file, 0) != 0 || Le16(file, 2) != (cursor ? 2u : 1u))
            bad(cursor ? "not a cursor file" : "not an icon file");
        std::uint32_t count = Le16(file, 4);
        if (count == 0 || file.size() < 6 + 16ull * count)
            bad("truncated directory");
        Bytes group;
        group.Word(0);
        group.Word(cursor ? 2 : 1);
        group.Word(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            size_t e = 6 + 16 * i;
            std::uint32_t bytes = Le32(file, e + 8), offset = Le32(file, e + 12);
            if (bytes < 8 || offset > file.size() || bytes > file.size() - offset)
                bad("image " + std::to_string(i) + " lies outside the file");
            const auto* image = reinterpret_cast<const std::uint8_t*>(file.data()) + offset;
            bool png = std::memcmp(image, "\x89PNG", 4) == 0;
            std::uint32_t bitCount = Le16(file, e + 6);
            std::uint32_t width = static_cast<std::uint8_t>(file[e]), height = static_cast<std::uint8_t>(file[e + 1]);
            if (!png)
            {
                if (bytes < 40 || Le32(file, offset) < 40)
                    bad("image " + std::to_string(i) + " has no bitmap header");
                if (cursor || bitCount == 0)
                    bitCount = Le16(file, offset + 14);
            }
            std::uint16_t& next = cursor ? nextCursor_ : nextIcon_;
            std::uint16_t id = next++;
            if (next == 0)
                Fail(kind, "too many images");
            Bytes data;
            if (cursor)
            {
                data.Word(Le16(file, e + 4)); // the hot spot
                data.Word(Le16(file, e + 6));
            }
            data.Append(image, bytes);
            Add(cursor ? kRtCursor : kRtIcon, Name{true, id, {}}, std::move(data.v));
            if (cursor)
            {
                group.Word(width ? width : 256);
                group.Word((height ? height : 256) * 2);
                group.Word(1);
                group.Word(bitCount);
                group.Dword(bytes + 4);
            }
            else
            {
                group.Byte(width);
                group.Byte(height);
                group.Byte(static_cast<std::uint8_t>(file[e + 2]));
                group.Byte(0);
                group.Word(Le16(file, e + 4));
                group.Word(bitCount);
                group.Dword(bytes);
            }
            group.Word(id);
        }
        Add(cursor ? kRtGroupCursor : kRtGroupIcon, name, std::move(group.v));
    }

    void Bitmap(const Token&, const Name& name)
    {
        const Token& fileToken = Peek();
        std::string file = FileArgument();
        if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M' || Le32(file, 14) < 12 ||
            Le32(file, 14) > file.size() - 14)
            Fail(fileToken, fileToken.text + ": not a BMP file");
        // The resource is the file without its file header.
        std::vector<std::uint8_t> data(file.begin() + 14, file.end());
        Add(kRtBitmap, name, std::move(data));
    }

    // Raw data: a file, or a block of numbers (16-bit; 32-bit with L) and texts (8-bit, or
    // UTF-16 with L), as written.
    void Data(const Name& type, const Name& name)
    {
        std::uint16_t saved = language_;
        while (ResourceOption())
        {
        }
        std::vector<std::uint8_t> data;
        if (Peek().kind == TokenKind::Text)
        {
            std::string file = FileArgument();
            data.assign(file.begin(), file.end());
        }
        else
        {
            Expect('{');
            Bytes b;
            while (!Accept('}'))
            {
                const Token& t = Peek();
                if (t.kind == TokenKind::End)
                    Fail(t, "data block without its closing '}'");
                if (t.kind == TokenKind::Text)
                {
                    Take();
                    b.v.insert(b.v.end(), t.text.begin(), t.text.end());
                }
                else if (t.kind == TokenKind::WideText)
                {
                    Take();
                    for (char16_t c : Utf16(t.text, t))
                        b.Word(c);
                }
                else
                {
                    bool isLong = t.longNumber;
                    std::uint32_t v = Value();
                    if (isLong)
                        b.Dword(v);
                    else
                        b.Word(Word16(t, v, "value"));
                }
                Accept(',');
            }
            data = std::move(b.v);
        }
        Add(type, name, std::move(data));
        language_ = saved;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    Token endToken_;
    std::map<std::string, std::vector<Token>> defines_;
    std::set<std::string> expanding_;
    std::vector<std::string> includeDirs_;
    std::vector<std::string>& filesRead_;
    std::vector<Resource>& out_;
    std::uint16_t& nextIcon_;
    std::uint16_t& nextCursor_;
    std::uint16_t language_ = 0x0409;
};
} // namespace

Compiled CompileScripts(const std::vector<std::string>& scripts, const std::vector<std::string>& includeDirs)
{
    Compiled compiled;
    std::uint16_t nextIcon = 1, nextCursor = 1;
    for (const std::string& script : scripts)
    {
        std::vector<std::pair<std::string, std::vector<Token>>> defines;
        std::vector<Token> tokens = Tokenize(script, includeDirs, defines, compiled.filesRead);
        Compiler compiler(std::move(tokens), std::move(defines), includeDirs, compiled.filesRead,
                          compiled.resources, nextIcon, nextCursor);
        compiler.Run();
    }
    return compiled;
}

std::vector<std::uint8_t> WriteTable(const std::vector<Resource>& resources)
{
    Bytes b;
    for (char c : std::string("TVQRSRC1"))
        b.Byte(static_cast<unsigned char>(c));
    b.Dword(static_cast<std::uint32_t>(resources.size()));
    auto name = [&](const Name& n)
    {
        if (n.isId)
        {
            b.Word(0xFFFF);
            b.Word(n.id);
        }
        else
        {
            b.Word(n.text.size());
            for (char16_t c : n.text)
                b.Word(c);
        }
    };
    for (const Resource& r : resources)
    {
        b.Align(4);
        name(r.type);
        name(r.name);
        b.Word(r.language);
        b.Dword(static_cast<std::uint32_t>(r.data.size()));
        b.Align(4);
        b.Append(r.data.data(), r.data.size());
    }
    b.Align(4);
    return std::move(b.v);
}
} // namespace rescomp
