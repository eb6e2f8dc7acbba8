#pragma once
// Batch rename: new names made from a pattern (the old name, a counter, the file's date and time),
// cleaned up by the "BatchRename*" settings, and the job that gives every chosen file its new name
// in its own folder without ever replacing an existing file.
#include "base/NString.h"
#include "browser/FileEntry.h"

#include <functional>
#include <span>
#include <string_view>

// The longest new name the pattern makes.
inline constexpr int kRenameMaxName = 258;

// The new name of a file after the pattern: "*" the cleaned base name, a run of "#" the counter with
// as many digits (at most nine), "$T" and "$D" the time and date of the entry's date; then the new
// extension and the case mode (0 all lower, 1 all upper, 2 name lower, 3 name upper, 4 extension
// lower, 5 extension upper). The clean-up switches come from the settings.
void ExpandRenamePattern(const WCHAR* oldName, const WCHAR* pattern, NString& newName, int counter,
                         const FILETIME& date, const WCHAR* searchText, const WCHAR* replacement,
                         const WCHAR* newExtension, int caseMode);

// Whether a new name can be given to a file in its folder: not empty, not "." or "..", without
// "/" or NUL, and with a name before its extension.
bool IsAcceptableNewName(std::u16string_view name);

struct BatchRenameOptions
{
    NString pattern;
    int counterStart = 1;
    NString searchText;
    NString replacement;
    NString newExtension;
    int caseMode = 0;
};

// The process-wide flags of the rename tool, which has no context object.
extern bool BatchRenameCancelRequested;
extern bool BatchRenameIdle;

// Before each file, progress(index, count, path) shows it; after it progress(index + 1, count,
// nullptr) pumps messages and answers false when cancelling was confirmed, which ends the job after
// that file. Every new name is made and checked before the first file moves: an unacceptable one
// fails the job with that pair named and nothing moved. A move never replaces an existing file;
// the first that fails ends the job with "Failed to rename file from %s to %s.". True only when
// every file got its new name.
bool RenameFiles(std::span<const FileEntry> files, const BatchRenameOptions& options,
                 const std::function<bool(size_t index, size_t count, const WCHAR* path)>& progress, NString& error);
