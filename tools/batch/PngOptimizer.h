#pragma once
// The PNG optimiser's job: every PNG (still or animated) and layered document of the list
// rewritten smaller in place, keeping its dates. A PNG is rewritten beside itself, read back and
// compared with the original frame by frame; it replaces the original only when every pixel and
// delay is the same and the file is not larger (unless EXIF or GPS data is to go), else the
// original stays as it was.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"
#include "tools/batch/JpegToolJobs.h"

#include <span>

class CBrowserCache;
class ProgressOverlay;

// The tool's context.
struct PNGOptimizerDlg : ToolContext
{
    class PNGOptimizerPage2Dlg;
    class PNGOptimizerPage3Dlg;
};

// The four options as the registry keeps them ("PNGOptimize..." values, 1 on, else off).
struct PngOptimizeOptions
{
    bool useZopfli = true;
    bool optimizeFrames = true;
    bool removeExif = false;
    bool removeGps = false;

    static PngOptimizeOptions Load();
    void Store() const;
};

struct PngOptimizeTotals
{
    unsigned long long before = 0;
    unsigned long long after = 0;
    int files = 0;     // handled, rewritten or not
    int rewritten = 0; // replaced by their smaller form
};

// Handles the entries in order; stops after the file during which cancelling was confirmed. A
// file that does not load, a PNG of 16 bits a sample (whose depth the rewrite would lose) and one
// whose rewrite differs or is larger stay untouched and count with their own size. True when every
// file was read; otherwise the first that was not is named.
bool OptimizePngFiles(ToolContext& context, std::span<const FileEntry> files, const PngOptimizeOptions& options,
                      const JpegJobProgress& progress, ProgressOverlay* overlay, PngOptimizeTotals& totals,
                      NString& error, CBrowserCache* thumbnails = nullptr);

// The summary "Dlg_PNGOptimizer", "PercentageAll" with the sizes before, after and saved.
NString PngOptimizeSummary(const PngOptimizeTotals& totals);
