#pragma once
// The browser's photo view beside its thumbnails: the basic and detail information panels of the
// current file and the photo-commands panel above the preview. The frame creates its windows each
// time the browser opens and destroys them when it closes; while the view exists it keeps the
// commands panel's height at the top of the image area, given back while the panes are hidden.
#include "platform/winapi.h"

#include <memory>

class BrowserFrame;
class FileInfoBasic;
class FileInfoDetail;
class PhotoCommandsDlg;

class BrowserPhotoView
{
public:
    BrowserPhotoView();
    ~BrowserPhotoView();
    BrowserPhotoView(const BrowserPhotoView&) = delete;
    BrowserPhotoView& operator=(const BrowserPhotoView&) = delete;

    // The three panels as children of the frame's main window; false for a null frame or one
    // without a main window.
    bool Create(BrowserFrame* frame);
    void Destroy();
    bool Exists() const { return frame != nullptr; }

    // The commands panel's room at the top of the image area, taken and given back at most once.
    void ReserveMargin();
    void ReleaseMargin();

    // Both information panels anew for the current file.
    void Refresh();
    // The command buttons for the panel's width, enabled by the selection and the shown file.
    void LayoutButtons();

    HWND fileInfoBasic = nullptr;
    HWND fileInfoDetail = nullptr;
    HWND photoCommands = nullptr;
    // The height of the photo-commands bar above the preview; 0 while the bar is not there.
    int commandsHeight = 0;

private:
    BrowserFrame* frame = nullptr;
    bool marginHeld = false;
    std::unique_ptr<FileInfoBasic> basic;
    std::unique_ptr<FileInfoDetail> detail;
    std::unique_ptr<PhotoCommandsDlg> commands;
};
