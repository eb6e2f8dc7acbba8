#pragma once
// The browser's command panel for the current photo: twelve skinned buttons that jump from the
// browser to the most used commands (backups, save, save as, send, the quick fixes, effects,
// objects and frames), laid out in up to four columns of three rows that shrink to icon buttons as
// the panel narrows, and enabled by the selection and the kind of the shown file. What lies above
// this folder (the backup menu, the main tab control) the owner gives through the host record.
#include "imagefile/NImageFileType.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <array>
#include <functional>

class PhotoCommandsDlg : public NDialog
{
public:
    static constexpr int kResource = 485;
    static constexpr int kButtonCount = 12;
    // The buttons in the order of the language keys Btn1 ... BtnQuickFix.
    static constexpr std::array<int, kButtonCount> kButtonIds = {1048, 1050, 1049, 1062, 1057, 1061,
                                                                  1063, 1059, 1060, 1058, 1047, 1056};

    struct Host
    {
        std::function<int()> selectedCount;             // files selected in the thumbnail list
        std::function<void(POINT)> showBackupMenu;       // at a screen point
        std::function<void(int tab)> selectMainTab;      // 1 quick fix, 2 edit
    };
    // What the enabling depends on.
    struct ShownFile
    {
        bool hasImage = false;
        NImageFileType type = 0;
        bool animationSetUp = false;
        bool animationPlaying = false;
    };
    // The initial sizes of the three buttons whose widths and heights the layout uses.
    struct InitialSizes
    {
        SIZE backups{}, send{}, adjust{};
    };

    PhotoCommandsDlg(HWND owner, Host host);

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // Places the buttons for the panel's width and sets their enabled states.
    void LayoutButtons(const ShownFile& shown);

    // The rectangle of each button (in kButtonIds order) for a panel width, with the scale of the
    // display (ScaleByDpi) given as a function.
    static std::array<RECT, kButtonCount> Layout(int width, const std::function<int(int)>& scale,
                                                 const InitialSizes& sizes);
    static std::array<bool, kButtonCount> EnabledStates(int selected, const ShownFile& shown);

private:
    void SwitchToViewer(int tab);

    Host host;
    std::array<NButton, kButtonCount> buttons;
    InitialSizes sizes;
};
