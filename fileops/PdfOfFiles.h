#pragma once
// Several pictures as the pages of one PDF: each picture on a white page of its own size, with the
// drawing objects of a layered document drawn onto it; folders, media and unreadable files give no
// page.
#include "base/NString.h"

#include <vector>

// False when the PDF cannot be started or finished (the target is then not written), else true;
// a list without a usable file gives a PDF without pages.
bool WriteFilesToPdf(const WCHAR* target, const std::vector<NString>& paths);
// The name the tools know the same writer by.
inline bool WriteImageFilesAsPdf(const WCHAR* target, const std::vector<NString>& paths)
{
    return WriteFilesToPdf(target, paths);
}
