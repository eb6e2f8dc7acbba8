#pragma once
// The tool wizards and dialogs that the main window's tool commands run. Each wizard is one row of
// a table: its command, the language section of its title, the resource of its options page, the
// kinds of file its file page lists, and the factory of its two pages over the tool's context. A
// row whose tool is not built yet has no factory: its command then does nothing and answers false.
#include "base/NString.h"
#include "platform/winapi.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NDialog.h"

#include <memory>
#include <span>

// The two tool pages of one wizard run over the tool's context, which both pages share; the
// context outlives the pages.
struct ToolWizardPages
{
    std::shared_ptr<void> context;
    std::unique_ptr<NDialog> page2;
    std::unique_ptr<NDialog> page3;
};
using ToolPagesFactory = ToolWizardPages (*)();

struct ToolLauncher
{
    UINT command;
    const WCHAR* titleSection;
    int page2Resource;
    FileKindFlags kinds;
    ToolPagesFactory factory;
};

// Every wizard launcher, in the table's order.
std::span<const ToolLauncher> ToolLaunchers();
const ToolLauncher* FindToolLauncher(UINT command);
// Builds the command's pages and runs its wizard (page 3 on resource 390); true when it ended with
// OK. False for a command without a launcher or a factory.
bool RunToolLauncher(UINT command);

// What runs the wizard: RunToolWizard, or a test's recording (null restores RunToolWizard).
using ToolWizardRunner = bool (*)(const NString& title, const FileKindFlags& kinds, NDialog* page2,
                                  int page2Resource, NDialog* page3, int page3Resource);
void SetToolWizardRunnerForTesting(ToolWizardRunner runner);

// The help topic of F1: the red-eye tools' own, else the tutorial's start.
const WCHAR* HelpTopicForQuickFixTool(int tool);

// The scan dialog (exchange/ScanFrontEnd.h); IDOK when it started a scan.
INT_PTR RunScanDialog(HWND owner);
// The photo import (tools/organise/PhotoImportDlg.h); IDOK when it imported.
INT_PTR RunImportPhotosDialog(HWND owner);
// The frame extraction over the shown video (tools/organise/ExtractFramesDlg.h): single files
// (openMode 0) or an animation (1).
INT_PTR RunVideoFramesDialog(HWND owner, const WCHAR* video, int openMode);
// The same over the pages or frames of the shown paged picture or animation as the player bar
// holds them; the bar is stopped at its first frame first. 0 when the shown file has no frames.
INT_PTR RunPictureFramesDialog(HWND owner, int openMode);
// The similar-image finder (40787) or the duplicate finder (40878, tools/organise/FindDoubleImagesDlg.h).
INT_PTR RunFinderDialog(UINT command, HWND owner);
