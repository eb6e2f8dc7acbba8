#pragma once
// The photo merge: all chosen pictures laid over each other on one A4 page, each enlarged to cover
// the page and drawn with the same partial opacity, like a multiple exposure; every second picture
// may be mirrored and a colour look applied. Everything runs on the UI thread.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <span>

inline constexpr int kPhotoMergePageResource = 385;
inline constexpr int kPhotoMergePreviewDpi = 72;
inline constexpr int kPhotoMergeOutputDpi = 600;

// The four stored choices (AppSettings' PhotoMerge* values).
struct PhotoMergeSettings
{
    int orientation = 1; // 0 upright page, 1 lying page
    COLORREF colorBackground = RGB(255, 185, 94);
    bool colorEffect = true;
    bool mirrorEffect = false;
};
PhotoMergeSettings PhotoMergeSettingsFromApp();
void StorePhotoMergeSettings(const PhotoMergeSettings& settings);

// The A4 page in pixels at the resolution.
SIZE PhotoMergePageSize(int dpi, int orientation);
// The opacity every one of n pictures is drawn with: 255 / n, but never 0, so that each of more
// than 255 pictures still shows.
int PhotoMergeAlpha(size_t n);

// The wizard framework's flags come with it; the merge itself cannot be cancelled.
class CPhotoMerge : public ToolContext
{
public:
    int resolution = 96; // of the picture being built

    class PhotoMergePage2Dlg;
    class PhotoMergePage3Dlg;
};

// Builds the page into the target: at 72 DPI for the preview, else 600. False when the page cannot
// be made or a file cannot be loaded.
bool MergePhotos(CPhotoMerge& context, NImage& target, std::span<const NString> files, bool preview,
                 const PhotoMergeSettings& settings);
// The same with the stored settings.
bool MergePhotos(CPhotoMerge& context, NImage& target, std::span<const NString> files, bool preview);
// The job: the page built (at the preview's resolution when asked) and saved to the output path
// (format by its extension); true when saved.
bool CreatePhotoMerge(CPhotoMerge& context, const WCHAR* outputPath, std::span<const NString> files,
                      const PhotoMergeSettings& settings, bool preview = false);
// The run page's job with its progress in the wizard's overlay.
bool CreatePhotoMerge(CPhotoMerge& context, HWND runPage, const WCHAR* outputPath, std::span<const NString> files);
// Builds the preview of the chosen files and shows it in the page's picture 1316.
void ShowPhotoMergePreview(CPhotoMerge& context, HWND page);

class CPhotoMerge::PhotoMergePage2Dlg : public NDialog
{
public:
    PhotoMergePage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }

private:
    void ReadChoices();
    NButton colourButton;
    bool initialised = false;
};

class CPhotoMerge::PhotoMergePage3Dlg : public WizardRunPage
{
public:
    BOOL OnInitDialog() override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};
