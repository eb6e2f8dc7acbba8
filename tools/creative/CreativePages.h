#pragma once
// The creative wizards' pages: each tool's options page and run page, the calendar's personal-days
// dialog, and the slideshow's launcher.
#include "tools/batch/DiscBurn.h"
#include "tools/creative/ContactSheet.h"
#include "tools/creative/CreateCalendar.h"
#include "tools/creative/CreateCollage.h"
#include "tools/creative/CreateSlideShow.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NDialog.h"

#include <array>

inline constexpr int kCalendarPageResource = 395;
inline constexpr int kPersonalDaysResource = 396;
inline constexpr int kCollagePageResource = 397;
inline constexpr int kContactSheetPageResource = 401;
inline constexpr int kSlideShowPageResource = 400;

class CreateCalendarPage2Dlg : public NDialog
{
public:
    CreateCalendarPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }

private:
    void ChooseFont(LOGFONTW& font);
    void ChooseColour(NButton& button, COLORREF& colour);
    // Title, days, lines and holidays: each shows its colour.
    NButton colourButtons[4];
    bool initialised = false;
};

// Completes the two fonts (the menu font for an empty face) and shows them as "%s - Pt:%d".
void ShowCalendarFontNames(HWND page);
// The four style pictures of the page.
void ShowCalendarStylePictures(HWND page);

class CreateCalendarPage3Dlg : public WizardRunPage
{
public:
    BOOL OnInitDialog() override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

// The personal-days list of the calendar settings, edited in place; stored on OK.
class EditPersonalDaysDlg : public NDialog
{
public:
    explicit EditPersonalDaysDlg(HWND parent);
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;

private:
    void FillList();
    void InsertRow(size_t index);
    void SizeColumns();
    int SelectedRow() const;
    PersonalDay FromFields() const;
    void Import();
    void Export();
    bool initialised = false;
};

// Runs the personal-days dialog over the parent; true when it closed with OK.
bool RunEditPersonalDaysDlg(HWND parent);

class CreateCollagePage2Dlg : public NDialog
{
public:
    CreateCollagePage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }

private:
    void ReadChoices();
    NButton backgroundButton;
    NButton shadowButton;
    bool initialised = false;
};

// Composes the preview at 72 DPI and shows it in the page's picture 1316.
void ShowCollagePreview(CCreateCollage& context, HWND page);

class CreateCollagePage3Dlg : public WizardRunPage
{
public:
    BOOL OnInitDialog() override;

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

class PrintContactSheetPage2Dlg : public NDialog
{
public:
    PrintContactSheetPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }

private:
    void ReadFields();
    void ChooseFont(bool header);
    bool initialised = false;
};

// The miniature page in the page's picture 1061.
void DrawContactSheetPreview(HWND page);
// Completes empty fonts (menu font for the header, status font for the text) and shows both.
void ShowContactSheetFonts(HWND page);

class PrintContactSheetPage3Dlg : public WizardRunPage
{
protected:
    bool RunJob(HWND overlayWindow, NString& error) override;
};

class CreateSlideShowPage2Dlg : public NDialog
{
public:
    CreateSlideShowPage2Dlg();
    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override { return 1; }

private:
    void FillDriveList(SlideShowSettings& s);
    void ChooseMusic();
    std::array<NGroupBox, 3> groups;
    NComboBox driveList;
    NButton musicButton;
    bool ready = false;
};

class CreateSlideShowPage3Dlg : public WizardRunPage
{
public:
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BurnThreadState& BurnState() { return burnState; }

protected:
    bool RunJob(HWND overlayWindow, NString& error) override;

private:
    BurnThreadState burnState;
};

// The slideshow wizard: title, options page and run page over a context of its own.
bool RunCreateSlideShowWizard();

// The files chosen on page 1, in their order.
std::vector<NString> WizardChosenFiles();
