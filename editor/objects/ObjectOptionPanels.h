#pragma once
// The option panels of the object editor's tools: one modeless child dialog per tool, docked at the
// left edge of the image area, whose every change goes at once into the tool settings and from
// there into the current object. The panels share one make; each one is its table of controls.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEditObjectsHandler;
struct PanelDescription;
struct PanelControl;

// The title strip at the top of every panel: an owner-drawn static in the caption font, on the
// skin's title gradient.
class OptionsTitle : public NStatic
{
public:
    OptionsTitle();
    ~OptionsTitle() override;

    bool AttachDlgItem(int id, NWindow* parent) override;
    void OnCreate() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    // The font setters of NStatic re-create the title font; its flags do not change the title.
    LRESULT RebuildFonts() override;
    virtual void CreateTitleFont();
    virtual void DeleteTitleFont();

    HFONT titleFont = nullptr;
    NString titleText;
};

// One tool's panel. The owner (the object editor) is the window's user data, set before the window
// is made.
class ObjectOptionsDlg : public NDialog
{
public:
    explicit ObjectOptionsDlg(const PanelDescription& panel);
    ~ObjectOptionsDlg() override;

    void ApplyLanguageTexts() override;
    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Reads the controls into the tool settings and has the owner apply them; false while the panel
    // is being set up (nothing is written then).
    bool StoreToolSettings();

    int Resource() const;
    uint32_t Tool() const;
    bool Initialised() const { return initialised; }

private:
    struct Bound;
    CEditObjectsHandler* Owner();
    void AttachControls();
    void ShowControl(const Bound& bound);
    void UpdateEnabledStates();
    void ChooseColourOf(const Bound& bound);
    void ChoosePicture();
    Bound* Find(int id);
    // The state of a check box of the panel; false for any other control.
    bool Checked(int id);

    const PanelDescription& panel;
    OptionsTitle title;
    NGroupBox group;
    NButton closeTool;
    std::vector<Bound> bound;
    bool initialised = false;
};

class Options_SelectDlg final : public ObjectOptionsDlg
{
public:
    Options_SelectDlg();
};
class Options_TextDlg final : public ObjectOptionsDlg
{
public:
    Options_TextDlg();
};
class Options_RectangleDlg final : public ObjectOptionsDlg
{
public:
    Options_RectangleDlg();
};
class Options_EllipseDlg final : public ObjectOptionsDlg
{
public:
    Options_EllipseDlg();
};
class Options_LineBezierDlg final : public ObjectOptionsDlg
{
public:
    Options_LineBezierDlg();
};
class Options_PencilDlg final : public ObjectOptionsDlg
{
public:
    Options_PencilDlg();
};
class Options_BitmapDlg final : public ObjectOptionsDlg
{
public:
    Options_BitmapDlg();
};
class Options_ArrowBezierDlg final : public ObjectOptionsDlg
{
public:
    Options_ArrowBezierDlg();
};
class Options_HintDlg final : public ObjectOptionsDlg
{
public:
    Options_HintDlg();
};
class Options_CalloutDlg final : public ObjectOptionsDlg
{
public:
    Options_CalloutDlg();
};
class Options_PolyLineDlg final : public ObjectOptionsDlg
{
public:
    Options_PolyLineDlg();
};

// Places the panel at the left edge of the main window's image area and takes its width from the
// image area. The handler is not used; a null dialog does nothing.
void DockOptionsDialog(CEditObjectsHandler* handler, NDialog* dialog);

// The two colours that lines, arrows and polylines derive from their chosen colour: the gradient
// (the colour at 40 % of its lightness) and the outline (white on dark, black on light).
struct DerivedColours
{
    uint32_t gradient;
    uint32_t outline;
};
DerivedColours DeriveLineColours(uint32_t colour, bool polyLine);
