#pragma once
// The e-mail and share tool: the chosen pictures, videos and sound files prepared as copies (JPEG
// conversion, resizing with sharpening, colour optimisation, metadata removal, poster frames) in a
// private folder, then handed to the mail program as one PDF or single attachments, or to the web
// upload of the main window for one of the share targets; and the upload privacy notice.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"

#include <cstdint>
#include <span>
#include <vector>

class UploadHandler;

inline constexpr int kEmailFilesPageResource = 399;
inline constexpr int kUploadLegalAdviceResource = 487;
// The strip of the five target icons, 58 x 58 each.
inline constexpr int kShareTargetIconsResource = 510;
inline constexpr int kShareTargetIconSide = 58;
// Share targets refuse videos of this size or more.
inline constexpr uint64_t kShareTargetSizeLimit = 307200ull * 1024;

// "EmailFilesUploadPortalType": the mail program, or one of the share targets.
enum ShareTarget
{
    kShareByEmail = 0,
    kShareFacebook = 1,
    kShareOrvantaWeb = 4,
    kShareWebmail = 5,
    kShareTwitter = 6,
};

// The tool's values under the settings key, read when page 2 opens and written when it is accepted.
struct EmailSettings
{
    int sendType = 0; // 0 the pictures as one PDF, 1 each file an attachment
    int convertToJpg = 1;
    int resize = 0;
    int resizeWidth = 800; // the new length of the chosen side
    int resizeSharpen = 1;
    int posterFrame = 0; // a still frame in place of a video (e-mail only)
    int resizeByHeight = 0;
    int optimizeColors = 0;
    int removeMetadata = 0;
    int target = kShareByEmail;
    int webmailProvider = 0;
};
EmailSettings& EmailSettingsRecord();
void LoadEmailSettings();
void SaveEmailSettings();

// The size a picture is resized to for the length of the chosen side (single-precision ratio, the
// other side truncated); false when the picture or the length is empty or a side would leave
// 1 to 65535.
bool EmailResizedSize(int width, int height, int length, bool byHeight, int& newWidth, int& newHeight);
// Whether the format counts as a picture: none of unknown, sound, video and slideshow list.
bool IsSharePicture(const WCHAR* path);

class CUploadFiles : public ToolContext
{
public:
    // Prepares copies of the files for the target of the settings into a new private folder, in list
    // order; a file that cannot be loaded, converted or copied adds nothing. Always true.
    bool PrepareUploadFiles(HWND page, std::span<const NString> sources);

    // The prepared files, full paths, in list order.
    std::vector<NString> files;
    // The private folder of the last preparation; it stays until the program ends.
    NString folder;
    // What the last mail carried (the PDF in place of its pages).
    std::vector<NString> attachments;

    class EmailFilesPage2Dlg;
    class EmailFilesPage3Dlg;
    class UploadCapturesLegalAdviceDlg;
};

// Hands the prepared list to the mail program through Simple MAPI: the pictures as the pages of
// one PDF (send type 0) or single attachments, videos and sound always as attachments. True when the
// mail was handed over (also when the mail program then failed); false for an empty list, missing
// MAPI or a PDF that cannot be written.
bool SendFilesByMail(CUploadFiles& context);

// True when no notice is needed or the user confirmed it with OK.
bool ShowUploadPrivacyNotice(CUploadFiles& context, HWND parent);

// The main window's upload list, which the run page fills for the share targets; the main window
// registers it once it stands (null: none).
void SetMainUploadList(UploadHandler* list);
UploadHandler* MainUploadList();

// The run page's job without the page: prepares the files, then mails them or hands them to the
// main window's upload list with the mode target - 1; a preparation cancelled half-way hands
// nothing over.
void RunEmailFilesJob(CUploadFiles& context, HWND page, std::span<const NString> sources);

// Removes every private folder the preparations made; the program calls it when it ends, since the
// mail program may read the attachments long after the hand-over.
void RemovePreparedUploadFolders();

// Sets the five target icons of page 2 from the icon strip.
void DrawShareTargetIcons(HWND page);

class CUploadFiles::EmailFilesPage2Dlg : public NDialog
{
public:
    EmailFilesPage2Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override { return 1; }
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void CheckTarget(int target);
    bool initialised = false;
};

class CUploadFiles::EmailFilesPage3Dlg : public NDialog
{
public:
    EmailFilesPage3Dlg();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Closing while the files are prepared stops the preparation, and nothing is handed over.
    BOOL OnCancel() override;
    BOOL OnOK() override { return 1; }
    void ApplyLanguageTexts() override {}

private:
    NString savedDirectory;
    bool started = false;
};

class CUploadFiles::UploadCapturesLegalAdviceDlg : public NDialog
{
public:
    explicit UploadCapturesLegalAdviceDlg(HWND parent);
    ~UploadCapturesLegalAdviceDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    NButton okButton, cancelButton;
    NHyperLink link;
    HFONT font = nullptr;
};
