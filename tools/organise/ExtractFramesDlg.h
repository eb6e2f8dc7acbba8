#pragma once
// The frame-extraction dialog over the shown video: single numbered files or one animation, the
// output folder, the range in seconds and the animation's rate, colours and format. Extract starts
// a worker that reports by posted messages; Cancel asks it to stop after the current frame, and
// the dialog closes only when no worker runs.
#include "tools/organise/ExtractFrames.h"
#include "ui/NDialog.h"

#include <functional>
#include <thread>

class AnimationBar;

inline constexpr int kExtractFramesDialogResource = 383;

class ExtractFramesDlg : public NDialog
{
public:
    // openMode 0 single files, 1 animation. With picture frames the source is the shown paged
    // picture or animation, else the video at the path.
    ExtractFramesDlg(HWND parent, NString video, int openMode, FramePictureSource pictures = {});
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
    FramePictureSource pictures;
    std::thread worker;
    std::atomic<bool> cancelRequested{false};
    bool finished = true;
    FrameExtractionResult result;
};

// Commands 277 and 41060: the dialog over the owner for the shown video, or for the shown
// picture's frames when they are given.
INT_PTR RunExtractFramesDialog(HWND owner, const WCHAR* video, int openMode, FramePictureSource pictures = {});

// Command 40710: the frame the player bar shows now (of a video, an animation or a paged picture)
// saved as a PNG through a save dialog, "<name>_<n>.png" beside the shown file proposed; the
// notice is called after a save. Always false: the command does not use the result.
bool SaveVideoFrameAsPng(HWND owner, AnimationBar& bar, const std::function<void()>& savedNotice);
