/*
 * Gives a list of files new names made from a pattern, each file staying in its folder.
 * RenameFiles works in two passes: the first sends every old name through ExpandRenamePattern,
 * tests the result with IsAcceptableNewName and collects pairs of old and new path; the second
 * moves the files and reports progress. Because nothing moves until the first pass is through, a
 * name that fails the test leaves the files untouched. The expansion is steered by its arguments
 * and by the BatchRename switches in AppSettings, so one pattern can give different names when
 * those settings change.
 */
#include "tools/batch/BatchRename.h"

#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinNls.h"

#include <cstdio>
#include <string>
#include <vector>

bool BatchRenameCancelRequested = false;
bool BatchRenameIdle = true;

namespace
{

// Limit for the whole target path, folder included: RenameFiles refuses 260 characters or more, so
// the longest path it accepts has 259.
constexpr int kRenameMaxPath = 260;

// "[" and "]" with everything between them go; a lone "]" goes, and an unclosed "[" takes the rest.
std::u16string WithoutBrackets(const std::u16string& name)
{
    std::u16string out;
    bool inside = false;
    for (char16_t c : name)
    {
        if (c == u'[')
            inside = true;
        else if (c == u']')
            inside = false;
        else if (!inside)
            out += c;
    }
    return out;
}

// The steps run in a fixed order and each works on the result of the one before. With brackets, a
// cut of 3 and underscores switched on, "my_pic_001[x]" becomes "my_pic_001", then "my_pic_", then
// "my pic ". The search text is therefore compared with the cleaned name, not with the old one.
std::u16string CleanedBaseName(const std::u16string& base, const WCHAR* searchText, const WCHAR* replacement)
{
    std::u16string name = base;
    if (AppSettings.BatchRenameFilenameRemoveBrackets)
        name = WithoutBrackets(name);
    if (AppSettings.BatchRenameFilenameDeleteNumCharsFromEnd)
    {
        const int cut = AppSettings.BatchRenameFilenameDeleteNumberOfChars;
        // A cut as long as the name or longer empties it, because the unsigned subtraction below
        // would wrap around. Zero or a negative number cuts nothing.
        if (cut >= static_cast<int>(name.size()))
            name.clear();
        else if (cut > 0)
            name.resize(name.size() - static_cast<size_t>(cut));
    }
    if (AppSettings.BatchRenameFilenameReplaceUnderscore)
        for (char16_t& c : name)
            if (c == u'_')
                c = u' ';
    if (AppSettings.BatchRenameFilenameMinusAddSpaces)
    {
        // Each hyphen grows from one character to three ("a-b" becomes "a - b"), so the result is
        // cut back to kRenameMaxName afterwards.
        std::u16string spaced;
        for (char16_t c : name)
        {
            if (c == u'-')
                spaced += u" - ";
            else
                spaced += c;
        }
        if (spaced.size() > static_cast<size_t>(kRenameMaxName))
            spaced.resize(kRenameMaxName);
        name = spaced;
    }
    if (AppSettings.BatchRenameFilenameReplaceText && searchText && *searchText)
    {
        NString text(name.c_str());
        // Without a replacement the found text is deleted.
        text.Replace(searchText, replacement ? replacement : u"");
        name = static_cast<const WCHAR*>(text);
    }
    return name;
}

std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

void ChangeCase(std::u16string& text, bool upper)
{
    if (text.empty())
        return;
    // CharUpperW and CharLowerW change a zero-terminated buffer in place, so the text goes through
    // a copy with its own terminator, which is left off when the result is taken back.
    std::vector<WCHAR> buffer(text.begin(), text.end());
    buffer.push_back(0);
    if (upper)
        CharUpperW(buffer.data());
    else
        CharLowerW(buffer.data());
    text.assign(buffer.data(), buffer.size() - 1);
}

} // namespace

// Splits the old name at its last dot, walks the pattern once from left to right and puts the
// extension back at the end. Text in the pattern lands before that extension: "*.x" turns "a.jpg"
// into "a.x.jpg".
void ExpandRenamePattern(const WCHAR* oldName, const WCHAR* pattern, NString& newName, int counter,
                         const FILETIME& date, const WCHAR* searchText, const WCHAR* replacement,
                         const WCHAR* newExtension, int caseMode)
{
    const std::u16string old = oldName ? oldName : u"";
    // "a.b.jpg" gives the base "a.b" and the extension ".jpg"; a name without a dot has no
    // extension. ".profile" has an empty base, so "*" gives ".profile" again, which
    // IsAcceptableNewName refuses.
    const size_t dot = old.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? std::u16string() : old.substr(dot);
    const std::u16string base = dot == std::u16string::npos ? old : old.substr(0, dot);

    std::u16string name;
    const std::u16string text = pattern ? pattern : u"";
    for (size_t i = 0; i < text.size() && name.size() < static_cast<size_t>(kRenameMaxName); ++i)
    {
        const char16_t c = text[i];
        if (c == u'*')
        {
            name += CleanedBaseName(base, searchText, replacement);
        }
        else if (c == u'#')
        {
            // The whole run is one field and its length the least number of digits: "###" gives
            // "007" for 7 and "1234" for 1234.
            int run = 1;
            while (i + 1 < text.size() && text[i + 1] == u'#')
            {
                ++run;
                ++i;
            }
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*d", run > 9 ? 9 : run, counter);
            name += Ascii(digits);
        }
        else if (c == u'$')
        {
            if (i + 1 >= text.size())
                break;
            const char16_t what = text[i + 1];
            SYSTEMTIME clock{};
            if (what == u'T' || what == u't')
            {
                // The letter is consumed even when the date cannot be converted, so a failed "$T"
                // adds nothing rather than a stray "T".
                ++i;
                if (FileTimeToSystemTime(&date, &clock))
                {
                    char part[32];
                    std::snprintf(part, sizeof part, "%.2dh%.2dm%.2ds", clock.wHour, clock.wMinute, clock.wSecond);
                    name += Ascii(part);
                }
            }
            else if (what == u'D' || what == u'd')
            {
                ++i;
                if (NString(AppSettings.GeneralLanguageFile).CompareNoCase(u"de-de") == 0)
                {
                    WCHAR shortDate[64] = {};
                    if (FormatFileTimeShort(&date, shortDate, 64, true, true))
                        name += shortDate;
                }
                else if (FileTimeToSystemTime(&date, &clock))
                {
                    char part[32];
                    std::snprintf(part, sizeof part, "%.4d-%.2d-%.2d", clock.wYear, clock.wMonth, clock.wDay);
                    name += Ascii(part);
                }
            }
            // Any other character after "$" is read on as it is.
        }
        else
        {
            name += c;
        }
    }

    if (AppSettings.BatchRenameFilenameReplaceExtension && newExtension)
    {
        const std::u16string replaced = newExtension;
        // The length counts a leading dot if there is one. "jpg" becomes ".jpg" and ".jpg" is
        // taken as it stands; a text of fewer than 2 or more than 15 characters leaves the old
        // extension.
        if (replaced.size() >= 2 && replaced.size() <= 15)
            extension = replaced[0] == u'.' ? replaced : u"." + replaced;
    }
    if (AppSettings.BatchRenameFilenameChangeCase)
    {
        // This runs after the expansion, so letters typed into the pattern change case too, not
        // just those of the old name.
        switch (caseMode)
        {
        case 0:
        case 1:
            ChangeCase(name, caseMode == 1);
            ChangeCase(extension, caseMode == 1);
            break;
        case 2:
        case 3:
            ChangeCase(name, caseMode == 3);
            break;
        case 4:
        case 5:
            ChangeCase(extension, caseMode == 5);
            break;
        default:
            break;
        }
    }
    newName = (name + extension).c_str();
}

bool IsAcceptableNewName(std::u16string_view name)
{
    // The test for an empty name has to come first, as the last line reads name[0].
    if (name.empty() || name == u"." || name == u"..")
        return false;
    if (name.find(u'/') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos)
        return false;
    // A name that is only an extension would make a hidden file.
    return name[0] != u'.';
}

bool RenameFiles(std::span<const FileEntry> files, const BatchRenameOptions& options,
                 const std::function<bool(size_t index, size_t count, const WCHAR* path)>& progress, NString& error)
{
    error.Empty();
    if (files.empty())
    {
        error = u"No files to rename.";
        return false;
    }
    struct Move
    {
        std::u16string from;
        std::u16string to;
    };
    std::vector<Move> moves;
    moves.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::u16string path = files[i].Path;
        const size_t slash = path.rfind(u'/');
        // The folder keeps its final slash so that the new name can be appended directly:
        // "/a/b/x.jpg" splits into "/a/b/" and "x.jpg".
        const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
        const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        NString newName;
        // The counter follows the position in the list: with a start of 5 the third file gets 7.
        ExpandRenamePattern(name.c_str(), options.pattern, newName, options.counterStart + static_cast<int>(i),
                            files[i].Date, options.searchText, options.replacement, options.newExtension,
                            options.caseMode);
        const std::u16string target = folder + static_cast<const WCHAR*>(newName);
        // Every name is checked before anything moves, whichever way the pattern came.
        if (!IsAcceptableNewName(static_cast<const WCHAR*>(newName)) || target.size() >= kRenameMaxPath)
        {
            error.Format(u"Cannot rename file from %s to %s: not a valid file name.", path.c_str(), target.c_str());
            return false;
        }
        moves.push_back({path, target});
    }
    // Files moved before a failure or a cancel keep their new names; nothing is moved back.
    for (size_t i = 0; i < moves.size(); ++i)
    {
        if (progress)
            progress(i, moves.size(), moves[i].from.c_str());
        // MoveFileW never replaces an existing file; a name left as it was needs no move.
        if (moves[i].from != moves[i].to && !MoveFileW(moves[i].from.c_str(), moves[i].to.c_str()))
        {
            error.Format(u"Failed to rename file from %s to %s.", moves[i].from.c_str(), moves[i].to.c_str());
            return false;
        }
        const bool goOn = !progress || progress(i + 1, moves.size(), nullptr);
        // A cancel after the last file changes nothing, because all moves are done by then and the
        // job still counts as complete.
        if (!goOn && i + 1 < moves.size())
        {
            error = u"Cancelled.";
            return false;
        }
    }
    return true;
}
