#pragma once
// The three-page wizard every batch and creative tool runs in: page 1 the files, page 2 the tool's
// options, page 3 the run page that starts the job itself; with the services the tools share.
// Everything here runs on the UI thread.
#include "app/AppMessages.h"
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"
#include "ui/NDialog.h"

class BrowserFrame;
class NProgressOverlay;
class WizardFileList;

// The run page's empty dialog resource, the wizard's and page 1's.
inline constexpr int kWizardRunPageResource = 390;
inline constexpr int kWizardBaseResource = 388;
inline constexpr int kWizardFilesPageResource = 389;


// What page 1 lists.
struct FileKindFlags
{
    bool IncludeAudio = false;
    bool JpegOnly = false;
    bool StereoOnly = false;
    bool VideoOnly = false;
    bool PngOrDocumentOnly = false;
    bool JpegOrPngOnly = false;
};

// What the wizards use of the main window, which registers itself once it stands.
struct ToolWizardHost
{
    HWND mainWindow = nullptr;
    BrowserFrame* browser = nullptr;
    WizardFileList* files = nullptr;
    NProgressOverlay* progress = nullptr;
};
void SetToolWizardHost(const ToolWizardHost& host);
const ToolWizardHost& GetToolWizardHost();

// The overlay the run pages show their progress in: the main window's, or the wizards' own.
NProgressOverlay* WizardProgressOverlay();

// Dispatches the waiting messages of the thread's queue, at most 100; the number dispatched.
int PumpMessages();

// The next output name of a tool: "<pictures>/TVQ Wizard/TVQ_<tool> - YYYY.MM.DD HH.MM - NNN.<ext>"
// at the local time, NNN counting the calls of the process; the folders are created. The
// extension defaults to "png". False, the result unchanged, without a tool name.
bool MakeWizardOutputName(NString& result, const WCHAR* toolName, const WCHAR* extension);
// The same at the given local time.
bool MakeWizardOutputNameAt(NString& result, const WCHAR* toolName, const WCHAR* extension,
                            const SYSTEMTIME& local);
// The folder of a result: a file's folder, also of a file not made yet; a folder itself.
NString WizardOutputFolderOf(const WCHAR* path);
// Makes the result's folder the current directory and shows it in the browser.
void ShowOutputFolderInBrowser(const WCHAR* path);

// Builds the wizard over the main window with page 1 and the tool's two pages, and runs it
// modally; true when it ended with Finish.
bool RunToolWizard(const NString& title, bool includeAudio, bool jpegOnly, bool stereoOnly, bool videoOnly,
                   bool pngOrDocumentOnly, bool jpegOrPngOnly, NDialog* page2, int page2Resource,
                   NDialog* page3, int page3Resource);

// While a run page's job runs the main window refuses the tool commands, so that a message
// dispatched from inside the job cannot start a second one.
bool ToolJobRunning();
// A job that runs outside WizardRunPage counts for ToolJobRunning while the scope lives.
class ToolJobScope
{
public:
    ToolJobScope();
    ~ToolJobScope();
    ToolJobScope(const ToolJobScope&) = delete;
    ToolJobScope& operator=(const ToolJobScope&) = delete;
};
// The main-window commands that start a tool wizard.
bool IsToolCommand(UINT command);

// The run page every tool repeats: it starts the job when it opens, shows its progress in the
// main window's overlay, asks before a cancel and shows the outcome.
class WizardRunPage : public NDialog
{
public:
    WizardRunPage();
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // With an output: selects it in the browser, and a browser in front gives way to the viewer.
    void OnDestroy() override;

    // The flags of the tool's context; the page's user data is taken as a ToolContext unless set.
    void SetFlags(bool* cancelRequested, bool* idle);
    // The output file the page names before its job (tool name and extension), shown in the browser
    // after it.
    void SetOutput(const WCHAR* toolName, const WCHAR* extension);
    const NString& OutputName() const { return outputName; }

protected:
    // The tool's job; false with the text the page shows after "Error: ".
    virtual bool RunJob(HWND overlayWindow, NString& error) = 0;
    // Sets the overlay to the file: its path as text, index of count done.
    void ShowFileProgress(const WCHAR* path, int index, int count);

    bool* cancelRequested = nullptr;
    bool* idle = nullptr;
    NString outputTool;
    NString outputExtension;
    NString outputName;
    // The job's error text is shown as it stands, without "Error: " before it.
    bool errorShownAlone = false;
    bool started = false;
};
