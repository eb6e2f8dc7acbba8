// The tool wizard: its construction over the main window, the run page's pattern and the small
// services the tools share.
#include "tools/wizard/ToolWizard.h"

#include "app/AppCommands.h"
#include "base/NLanguage.h"
#include "base/ProgressOverlay.h"
#include "browser/BrowserFrame.h"
#include "fileops/MessageDialog.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NDialogWizard.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds the three-page wizard that the tools share and runs a tool's job on its last page.
// RunToolWizard adds the file selection page and the tool's two pages; WizardRunPage posts itself
// a start message, runs RunJob on the same thread, and sets the buttons and overlay before and
// after. Since the job blocks that thread, it has to call PumpMessages to keep Cancel working. The
// host set here supplies the main window, browser, file list and overlay, and each of these may be
// absent.
ToolWizardHost Host;
// The wizards' own overlay while the main window lends none.
NProgressOverlay OwnOverlay;
// The calls of MakeWizardOutputName in this process.
int OutputCounter = 0;
// Run pages whose job is running (a job may run a nested wizard's job only through a bug).
int RunningJobs = 0;
// The current directory a run page saved when it opened.
WCHAR SavedDirectory[260];

// IsToolCommand searches this list from front to back, so the order does not matter.
constexpr UINT kToolCommands[] = {40062, 40996, 40881, 40803, 40805, 40372, 40874, 40918, 40332, 40330, 40818,
                                  40368, 40832, 40972, 41059, 41068, 40340, 40338, 40643, 41066, 41064, 40360,
                                  40664, 40665, 40666, 40667, 40851};

// Looked up anew on every call, so a host set later takes effect at once.
NProgressOverlay* Overlay()
{
    return Host.progress ? Host.progress : &OwnOverlay;
}

// Gives an empty text when there is no application object or no translation; callers that must
// show something test for that and use an English text.
NString Text(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

std::vector<NString> TextList(const WCHAR* section, const WCHAR* key)
{
    std::vector<NString> list;
    // A language without the list leaves the captions empty, unannounced.
    if (NWinApp* app = NGetWinApp(); app && !app->GetLanguage().GetText(section, key, true).IsEmpty())
        app->GetLanguage().GetTextList(section, key, list);
    return list;
}

// The pointer belongs to the list, so the list must outlive its use; an index past the end gives
// an empty caption.
const WCHAR* Item(const std::vector<NString>& list, size_t i)
{
    return i < list.size() ? list[i].operator const WCHAR*() : u"";
}
} // namespace

// Copies the structure but not what it points to: the caller keeps ownership and must set an empty
// host before those objects are destroyed.
void SetToolWizardHost(const ToolWizardHost& host)
{
    Host = host;
}

NProgressOverlay* WizardProgressOverlay()
{
    return Overlay();
}

const ToolWizardHost& GetToolWizardHost()
{
    return Host;
}

// Handles at most 100 waiting messages and returns how many, so a steady stream cannot hold up the
// job. With 250 waiting, three calls take 100, 100 and 50.
int PumpMessages()
{
    int count = 0;
    MSG message{};
    while (count < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        ++count;
        // The wizard's keys keep working while a job pumps: Escape is its Cancel, as in its own loop.
        HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        // Room enough for the dialog class name compared below; a longer name is cut and simply
        // does not match. A message already handled by IsDialogMessageW must not be dispatched a
        // second time.
        WCHAR name[16] = {};
        if (root && GetClassNameW(root, name, 16) && std::u16string_view(name) == u"#32770" &&
            IsDialogMessageW(root, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return count;
}

// Takes the time as a parameter, so the name can be formed for a given moment. For a tool called
// Strip at 14:07 on 5 March 2024 the first name ends in TVQ_Strip - 2024.03.05 14.07 - 001.png.
// Returns false, with result untouched, only when there is no tool name.
bool MakeWizardOutputNameAt(NString& result, const WCHAR* toolName, const WCHAR* extension,
                            const SYSTEMTIME& local)
{
    if (!toolName)
        return false;
    WCHAR pictures[260] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures) != 0)
        pictures[0] = 0;
    std::u16string folder = pictures;
    folder += u"/TVQ Wizard";
    // Paths here are limited to 259 characters, which leaves room for the terminator in a
    // 260-character buffer.
    if (folder.size() > 259)
        folder.resize(259);
    CreateDirectoryW(folder.c_str(), nullptr);
    // Passed without a dot, as the stamp already ends in one; null means png, and more than 15
    // characters are cut.
    std::u16string ext = extension ? std::u16string(U16View(extension)).substr(0, 15) : u"png";
    // The stamp has no seconds, so this counter is what separates two names made in the same
    // minute.
    ++OutputCounter;
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), " - %.2d.%.2d.%.2d %2.2d.%2.2d - %.3d.", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, OutputCounter);
    std::u16string path = folder + u"/TVQ_" + std::u16string(U16View(toolName)) + Utf8ToUtf16(stamp) + ext;
    if (path.size() > 259)
        path.resize(259);
    result = path.c_str();
    return true;
}

bool MakeWizardOutputName(NString& result, const WCHAR* toolName, const WCHAR* extension)
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return MakeWizardOutputNameAt(result, toolName, extension, local);
}

// An existing folder is returned as it is. Otherwise the last part is removed: /home/a/x.png gives
// /home/a and /x.png gives /, where the slash itself is kept. A bare name or null gives an empty
// text.
NString WizardOutputFolderOf(const WCHAR* path)
{
    std::u16string folder = std::u16string(U16View(path ? path : u"")).substr(0, 259);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A file, or nothing yet: its folder; a folder stays.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        const size_t slash = folder.rfind(u'/');
        folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash == 0 ? 1 : slash);
    }
    return folder.c_str();
}

void ShowOutputFolderInBrowser(const WCHAR* path)
{
    const NString folder = WizardOutputFolderOf(path);
    // Done before the browser is looked at, so the current directory changes even when the host
    // has no browser.
    SetCurrentDirectoryW(folder);
    if (!Host.browser)
        return;
    if (Host.browser->IsOpen())
        Host.browser->Close();
    Host.browser->OpenFolder(folder, 2, Host.mainWindow);
}

bool ToolJobRunning()
{
    return RunningJobs > 0;
}

// Lets a job that runs outside the run page count as running until its scope is left, by whatever
// way. A counter rather than a flag keeps ToolJobRunning true until the outermost of nested jobs
// ends.
ToolJobScope::ToolJobScope()
{
    ++RunningJobs;
}

ToolJobScope::~ToolJobScope()
{
    --RunningJobs;
}

bool IsToolCommand(UINT command)
{
    return std::find(std::begin(kToolCommands), std::end(kToolCommands), command) != std::end(kToolCommands);
}

bool RunToolWizard(const NString& title, bool includeAudio, bool jpegOnly, bool stereoOnly, bool videoOnly,
                   bool pngOrDocumentOnly, bool jpegOrPngOnly, NDialog* page2, int page2Resource,
                   NDialog* page3, int page3Resource)
{
    // Sent, not posted, so the main window has dealt with it before the wizard is built.
    if (Host.mainWindow)
        SendMessageW(Host.mainWindow, WM_COMMAND, 273, 0);
    const std::vector<NString> titles = TextList(u"ToolsWizardCaptions", u"Titles");
    const std::vector<NString> subtitles = TextList(u"ToolsWizardCaptions", u"SubTitles");

    NDialogWizard wizard(kWizardBaseResource, Host.mainWindow);
    wizard.SetTitle(title);
    wizard.SetControlIds(1338, 1337);
    // Filled by position, so the parameters must stay in the order of the structure's fields; as
    // all are bool, the compiler would not notice a swap.
    const FileKindFlags kinds{includeAudio, jpegOnly,          stereoOnly,
                              videoOnly,    pngOrDocumentOnly, jpegOrPngOnly};
    // Used when the host lends no list; the selection then ends with this call. It is declared
    // before page1, which keeps a reference to it.
    WizardFileList ownList;
    WizardFileList& files = Host.files ? *Host.files : ownList;
    Wizard_SelectFilesDlg page1(Host.mainWindow, kinds, files);
    wizard.AddPage(&page1, Item(titles, 0), Item(subtitles, 0), kWizardFilesPageResource);
    wizard.AddPage(page2, Item(titles, 1), Item(subtitles, 1), page2Resource);
    wizard.AddPage(page3, Item(titles, 2), Item(subtitles, 2), page3Resource);
    return wizard.DoModal() == IDOK;
}

WizardRunPage::WizardRunPage() : NDialog(kWizardRunPageResource, nullptr) {}

// Keeps the pointers only, so both flags must outlive the page. The job's side reads the first to
// learn of a cancel, and OnCancel reads the second.
void WizardRunPage::SetFlags(bool* cancel, bool* idleFlag)
{
    cancelRequested = cancel;
    idle = idleFlag;
}

// Must be called before the job starts, since the name is made then. Without a tool name no output
// name is made, and the browser neither opens the folder nor selects a file.
void WizardRunPage::SetOutput(const WCHAR* toolName, const WCHAR* extension)
{
    outputTool = toolName ? toolName : u"";
    outputExtension = extension ? extension : u"";
}

BOOL WizardRunPage::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    // Flags given through SetFlags take precedence; the tool context fills in when either is
    // missing.
    if (!cancelRequested || !idle)
        if (ToolContext* context = static_cast<ToolContext*>(GetUserData()))
            SetFlags(&context->CancelRequested, &context->Idle);
    // An empty text marks a failed query, and the directory is then not restored after the job.
    if (!GetCurrentDirectoryW(260, SavedDirectory))
        SavedDirectory[0] = 0;
    // Posted so that OnInitDialog can return first; sending it would run the whole job inside the
    // dialog's initialisation.
    PostMessageW(hwnd, WM_APP_STARTWIZARDJOB, 0, 0);
    return TRUE;
}

void WizardRunPage::ShowFileProgress(const WCHAR* path, int index, int count)
{
    SetProgressOverlayText(Overlay(), path);
    SetProgressOverlayValue(Overlay(), 0, count, index);
}

INT_PTR WizardRunPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The started flag allows one job per page object; a repeated start message goes to the base
    // class like any other.
    if (message != WM_APP_STARTWIZARDJOB || window != hwnd || started)
        return NDialog::DialogProc(window, message, wParam, lParam);
    started = true;
    HWND wizard = GetParent(hwnd);
    RedrawWindow(wizard, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    bool ownCancel = false;
    bool ownIdle = true;
    // Without outside flags the references bind to the locals above, so the code below needs no
    // null checks.
    bool& cancel = cancelRequested ? *cancelRequested : ownCancel;
    bool& jobIdle = idle ? *idle : ownIdle;
    // Clears a cancel left from an earlier run, which would otherwise stop this job at its first
    // check.
    cancel = false;
    jobIdle = true;
    auto enable = [&](int id, bool on)
    {
        if (HWND item = GetDlgItem(wizard, id))
            ::EnableWindow(item, on);
    };
    enable(IDOK, false);
    enable(IDCANCEL, true);
    // Made before RunJob so that the job can write to this name.
    if (!outputTool.IsEmpty())
        MakeWizardOutputName(outputName, outputTool,
                             outputExtension.IsEmpty() ? nullptr : outputExtension.operator const WCHAR*());
    ShowProgressOverlay(Overlay(), hwnd);
    NString error;
    ++RunningJobs;
    // From here until RunJob returns, OnCancel takes the job as running and asks instead of
    // closing.
    jobIdle = false;
    const bool ok = RunJob(hwnd, error);
    jobIdle = true;
    --RunningJobs;
    SetProgressOverlayAnimation(Overlay(), ok ? u"WizardFinished" : u"WizardFinishedError");
    if (ok)
    {
        NString done = Text(u"Messages", u"ToolFinishedOk");
        SetProgressOverlayText(Overlay(), done.IsEmpty() ? u"Done" : done.operator const WCHAR*());
    }
    else
    {
        std::u16string text = errorShownAlone ? u"" : u"Error: ";
        text += U16View(error);
        SetProgressOverlayText(Overlay(), text.c_str());
    }
    // Must come before the folder is shown, because ShowOutputFolderInBrowser sets the current
    // directory to the output folder and that one is meant to remain.
    if (SavedDirectory[0])
        SetCurrentDirectoryW(SavedDirectory);
    // The reverse of the state during the job: a finished run can only be confirmed.
    enable(IDOK, true);
    enable(IDCANCEL, false);
    if (!outputName.IsEmpty())
        ShowOutputFolderInBrowser(outputName);
    return TRUE;
}

// Selects the output once the wizard goes away; the mode switch is posted, so it is handled after
// this destruction is over.
void WizardRunPage::OnDestroy()
{
    if (!outputName.IsEmpty() && Host.browser)
    {
        Host.browser->SelectFile(outputName);
        if (Host.browser->IsShowing() && Host.mainWindow)
            PostMessageW(Host.mainWindow, WM_COMMAND, kCommandSwitchMode, 0);
    }
    NDialog::OnDestroy();
}

BOOL WizardRunPage::OnOK()
{
    HideProgressOverlay(Overlay());
    return 1;
}

// Reached while the job runs only when the job pumps messages, so RunJob is still waiting further
// down the stack. It therefore only sets the flag and returns 0; the job has to notice the flag
// and return by itself. With no idle flag the job counts as not running.
BOOL WizardRunPage::OnCancel()
{
    const bool running = idle ? !*idle : false;
    if (!running)
    {
        HideProgressOverlay(Overlay());
        return 1;
    }
    const NString question = Text(u"Dlg_WizardStep3", u"CancelOperation");
    if (RunMessageDialog(u"Orvanta Vistrel Quelt 27",
                         question.IsEmpty() ? u"Cancel?" : question.operator const WCHAR*(), Host.mainWindow,
                         u"DlgBackground") == IDYES &&
        cancelRequested)
        *cancelRequested = true;
    return 0;
}
