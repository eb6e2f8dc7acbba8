#pragma once
// The panorama: two to eight overlapping photos joined into one picture by the vision library's
// stitcher (effects/VisionLibrary.h), which reads temporary PNG copies of them; afterwards the
// blank border of the warped result can be cut off so that a rectangular photo remains.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

#include <functional>
#include <span>

class NImage;
struct FileEntry;

inline constexpr int kPanoramaPageResource = 439;

// CreatePanoramaAutoCut, held for the process.
struct PanoramaSettings
{
    bool autoCut = true;
};
PanoramaSettings& CreatePanoramaSettings();
void LoadPanoramaSettings();
void SavePanoramaSettings();

class CCreatePanorama : public ToolContext
{
public:
    CCreatePanorama()
    {
        CancelRequested = false;
        Idle = true;
    }

    class CreatePanoramaPage2Dlg;
    class CreatePanoramaPage3Dlg;
};

// What one stitching is given: how the library is loaded (null: from beside the program), what is
// told while the pictures are prepared (null: nothing) and whether the border is cut.
struct PanoramaRun
{
    std::function<bool(HMODULE*)> loadLibrary;
    // The file's path at index of count; a null path while the stitcher runs.
    std::function<void(const WCHAR* path, size_t index, size_t count)> progress;
    bool autoCut = true;
};

// Stitches the first eight pictures that load into a new file at the output path. The copies go to
// a private temporary folder that is removed afterwards. False with the text of "Err2" for fewer
// than two pictures (no library is loaded then) or when no panorama comes back that loads, with
// "Err1" when the library or its entry is missing; the output path is then left as it was.
bool StitchPanoramaFiles(std::span<const NString> files, const WCHAR* outputPath, const PanoramaRun& run,
                         NString& error);
// The largest rectangle free of the warped border's black, which isolated black pixels of the photo
// do not break; false when there is none (the picture then stays).
bool CutPanoramaBorder(NImage& picture);

// The run page's stitching over the chosen files with its progress in the wizard's overlay.
bool StitchPanorama(CCreatePanorama& context, HWND page, const WCHAR* outputPath, std::span<const FileEntry> files,
                    NString& error);
// The job's steps 3 and 4: the viewer emptied (after its save question) and the stitching.
bool RunPanoramaJob(CCreatePanorama& context, HWND page, const WCHAR* outputPath, std::span<const FileEntry> files,
                    NString& error);

class CCreatePanorama::CreatePanoramaPage2Dlg : public NDialog
{
public:
    CreatePanoramaPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }
};

class CCreatePanorama::CreatePanoramaPage3Dlg : public WizardRunPage
{
public:
    BOOL OnInitDialog() override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};
