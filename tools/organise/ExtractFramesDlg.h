#pragma once
// The frame-extraction dialog over the shown video: single numbered files or one animation, the
// output folder, the range in seconds and the animation's rate, colours and format. Extract starts
// a worker that reports by posted messages; Cancel asks it to stop after the current frame, and
// the dialog closes only when no worker runs.
#include "tools/organise/ExtractFrames.h"
#include "ui/NDialog.h"

#include <thread>

inline constexpr int kExtractFramesDialogResource = 383;

class ExtractFramesDlg : public NDialog
{
public:
    // openMode 0 single files, 1 animation.
    ExtractFramesDlg(HWND parent, NString video, int openMode);
    ~ExtractFramesDlg() override;
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const FrameExtractionResult& Result() const { return result; }

private:
    void EnableModeControls();
    void EnableRunControls(bool enable);
    FrameExtractionJob ReadJob();

    NString video;
    int openMode;
    std::thread worker;
    std::atomic<bool> cancelRequested{false};
    bool finished = true;
    FrameExtractionResult result;
};

// Commands 277 and 41060: the dialog over the owner for the shown video.
INT_PTR RunExtractFramesDialog(HWND owner, const WCHAR* video, int openMode);
