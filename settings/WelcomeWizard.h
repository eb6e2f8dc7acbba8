#pragma once
// The welcome wizard of the first start: language, welcome text, file associations, the import
// from an older version and the browser's look, five pages over the main window. Cancel on any
// page keeps the wizard from starting again, and so does leaving the import page with Next.
#include "image/NImage.h"
#include "platform/winapi.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"

#include <array>

// Runs the wizard modally over the main window; true when it ended with Finish.
bool RunWelcomeWizard();

// What the associations page calls: ApplyFileAssociations, or a test's recording (null restores it).
using FileAssociationApplier = void (*)(HWND page, HWND imageList, HWND videoList, HWND audioList, BYTE allImages,
                                        BYTE allVideos, BYTE allAudio, BYTE removeUnchecked, BYTE registerExtras);
void SetFileAssociationApplierForTesting(FileAssociationApplier applier);

// Writes GeneralShowWelcomeWizard = 0 into the record and at once under the product key.
void StopShowingWelcomeWizard();

// What the five pages share: the wizard background, the group box, and Cancel, which stops the
// wizard from coming back.
class WelcomeWizardPage : public NDialog
{
public:
    explicit WelcomeWizardPage(int resourceId, HWND parent);
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    // Goes on to the next page.
    BOOL OnOK() override;
    void OnDestroy() override;

protected:
    NGroupBox group;
};

// The welcome text, in an italic font of its own.
class WelcomeWizard_Page1Dlg : public WelcomeWizardPage
{
public:
    static constexpr int kResource = 405;
    explicit WelcomeWizard_Page1Dlg(HWND parent);
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    HFONT font = nullptr;
};

// ALL, IMAGE or NONE of the file types to associate with the program.
class WelcomeWizard_Page2Dlg : public WelcomeWizardPage
{
public:
    static constexpr int kResource = 406;
    explicit WelcomeWizard_Page2Dlg(HWND parent);
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

private:
    void Choose(int index);

    std::array<NRadioItem, 3> choices;
    bool initialised = false;
};

// The installed languages; OK loads the chosen one and rebuilds the program in it.
class WelcomeWizard_Page3Dlg : public WelcomeWizardPage
{
public:
    static constexpr int kResource = 407;
    explicit WelcomeWizard_Page3Dlg(HWND parent);
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

private:
    void AddColumns();
    void FillRows();
    void RetitleWizard();
};

// The browser's look: classic (style 6) or modern (style 5), each with its picture.
class WelcomeWizard_Page5Dlg : public WelcomeWizardPage
{
public:
    static constexpr int kResource = 519;
    explicit WelcomeWizard_Page5Dlg(HWND parent);
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void Choose(int index);
    void ShowPicture(int control, int resource);

    std::array<NRadioItem, 2> choices;
    bool initialised = false;
};
