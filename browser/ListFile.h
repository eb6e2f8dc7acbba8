#pragma once
// Reading and writing the lists of files the program keeps: slideshow lists (".qsllist", an initialization
// file whose section "FILES" holds "Count" and the paths "File0000", "File0001", ...) and M3U
// playlists (one path a line, lines beginning with '#' are comments). Both are 8-bit text in the
// ANSI code page. Lists come from outside: any bytes give paths of at most 259 units, and a count
// far beyond the keys a list holds costs nothing. The writers replace a list only by a complete new
// one.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The paths of an M3U text, in order; comments, empty lines and lines of 260 units or more (which
// no path of the program can be) are left out.
std::vector<std::u16string> M3uListPaths(std::string_view text);

// The paths a slideshow list names under "FILES": for i = 0 ... Count - 1 the value of key
// "File" followed by i written with at least four digits; missing keys and empty values are left out.
std::vector<std::u16string> SlideShowListPaths(const std::u16string& listFile);

// The paths of the list file (read as M3U when the path holds ".m3u", as a slideshow list when it
// holds ".qsllist", both ways when it holds both, else none) of which exists answers true; a missing file gives none. Relative paths
// are tested as written, against the current folder.
std::vector<std::u16string> ListFilePaths(const std::u16string& listFile,
                                          const std::function<bool(const std::u16string&)>& exists = {});

// A slideshow list of the paths with its fixed header; lines end in CR LF.
std::string SlideShowListText(const std::vector<std::u16string>& paths, const std::u16string& creator);
// An M3U list: one path a line as it stands, no comments.
std::string M3uListText(const std::vector<std::u16string>& paths);
// Both written in full; false when the file cannot be written (an old file then stays as it was).
bool WriteSlideShowList(const std::u16string& listFile, const std::vector<std::u16string>& paths,
                        const std::u16string& creator);
bool WriteM3uList(const std::u16string& listFile, const std::vector<std::u16string>& paths);
