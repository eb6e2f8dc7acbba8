#pragma once
// The batch print: every file of the list printed with the classic print's settings, each on the
// pages its placement style gives, all in one print job. Each file is read into a picture of the
// job's own: the viewer's picture and its unsaved changes stay as they were.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"
#include "platform/winapi.h"
#include "tools/batch/JpegToolJobs.h"

#include <span>

struct BatchPrintJob
{
    // The classic print dialog chooses printer and layout first (over the owner); without it the
    // saved printer and layout print.
    bool showDialog = true;
    HWND owner = nullptr;
    JpegJobProgress progress;
    int printed = 0; // files that went into the job
};

// False with "BatchPrint() Aborted" when the dialog was cancelled or no printer could be had, with
// the first file that did not print (a file gone since it was listed is skipped and named), or
// after a confirmed cancel; the pages printed by then stay in the job.
bool BatchPrintFiles(ToolContext& flags, std::span<const FileEntry> files, BatchPrintJob& job, NString& error);
