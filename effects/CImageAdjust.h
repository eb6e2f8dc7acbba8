#pragma once
// The adjustment panel along the bottom of the main window: nine adjustments on sliders with number
// fields and spinners, a tonal curve with its channel, a histogram of the adjusted picture and the
// buttons to apply, cancel, reset, save and load a preset and open help. Every change is previewed
// on the shown picture from an untouched copy of it (the kept picture). UI thread only.
#include "image/NImage.h"
#include "platform/winapi.h"
#include "ui/NWindow.h"

#include <array>
#include <memory>
#include <vector>

class NButton;
class NCheckBox;
class NComboBox;
class NEditNumber;
class NRegistry;
class NStatic;
class NTrackbar;

class CImageAdjust
{
public:
    // The curve control: a view of 280 x 280 pixels (small while the mouse is not on it) whose
    // points, in view pixels with y growing downwards, map input levels x - 12 to output levels
    // 267 - y over the plot area 12 to 267.
    class TonalCurve : public NWindow
    {
    public:
        struct Point
        {
            int x, y;
            bool operator==(const Point&) const = default;
        };
        struct Sample
        {
            double x, y;
        };
        static constexpr int kPlotLow = 12, kPlotHigh = 267, kViewSize = 280;
        // Presets hold at most this many points.
        static constexpr size_t kMaxPoints = 256;

        TonalCurve();
        ~TonalCurve() override;

        // Two points (12, 267) and (267, 12), no selection, the flags cleared: the identity.
        void Reset();
        const std::vector<Point>& Points() const { return points; }
        // Points from a preset, which is outside input: each clamped to the plot area, put in x order,
        // at most kMaxPoints of them; none leaves the curve as it is.
        void SetPoints(std::vector<Point> loaded);
        // The curve through the points, sampled once per pixel of x.
        std::vector<Sample> SampleCurve() const;
        // The B-spline control points of the natural cubic spline through three or more points.
        static std::vector<Sample> SolveControlPoints(const std::vector<Sample>& points);
        // The 256 output levels, one per input level.
        std::array<unsigned, 256> BuildTable() const;
        // The table on the picture by the panel's curve channel; nothing without an owner.
        void ApplyToImage(NImage& image) const;
        // The table on the picture by a channel (0 luma, 1 all three colours, 2 red, 3 green, 4 blue).
        static bool ApplyTable(NImage& image, const std::array<unsigned, 256>& table, int channel);

        // The mouse, in view coordinates, as the window procedure hands it on; true when the points
        // changed or the view must be repainted.
        bool LeftDown(int x, int y);
        bool MoveWithLeft(int x, int y);
        void LeftUp();
        bool RightDown(int x, int y);
        void RightUp();
        int Selection() const { return selected; }
        bool Dragging() const { return dragging; }
        bool Enlarged() const { return enlarged; }

        void SetOwner(CImageAdjust* panel) { owner = panel; }

        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
        void OnPaint(HDC dc) override;

    private:
        int HitPoint(int x, int y, bool innerOnly) const;
        void Changed(bool layout);

        std::vector<Point> points;
        int selected = -1;
        bool hovering = false, enlarged = false, dragging = false;
        CImageAdjust* owner = nullptr;
    };

    // The nine adjustments in the order of their sliders.
    enum Value
    {
        kRed,
        kGreen,
        kBlue,
        kTemperature,
        kHue,
        kSaturation,
        kBrightness,
        kContrast,
        kGamma,
        kValueCount
    };
    struct Range
    {
        int low, high, neutral;
    };
    static const Range kRanges[kValueCount];

    CImageAdjust();
    ~CImageAdjust();
    CImageAdjust(const CImageAdjust&) = delete;
    CImageAdjust& operator=(const CImageAdjust&) = delete;

    // True while the panel is shown.
    bool IsOpen() const { return open; }
    // Opens the panel over the shown picture: the picture becomes 24 bits when it has fewer and is
    // kept untouched for the previews; the controls are made when there is an owner window.
    void Open(HWND owner, HINSTANCE instance);
    // Places the panel's controls by the room there is.
    void Layout();
    // Closes the panel. A preview that was neither applied nor cancelled does not stay: the kept
    // picture is put back first.
    void Close();
    // The live preview over the shown picture: made again from the kept picture, or the kept
    // picture put back before a zoom change. A fast preview at a zoom other than 1 adjusts only
    // the viewer's zoomed copy, which has the size of the screen; the others the full picture.
    void UpdatePreview(bool fast, bool redraw);
    void ResetPreview();
    // Applies the adjustments to the shown picture between undo steps and closes the panel; Cancel
    // puts the kept picture back and closes it.
    void Apply();
    void Cancel();
    // The panel's control notifications while it is open; true when taken.
    bool OnControlNotify(HWND control);
    bool OnEditChange(HWND control);
    bool OnButton(HWND control);
    // The panel's sliders (WM_HSCROLL of the main window).
    void OnHScroll(void* slider, int code);

    // The values, neutral after a reset; a set value is clamped to its range.
    int GetValue(Value value) const { return values[value]; }
    void SetValue(Value value, int v);
    void ResetValues();
    // A number field's text as its value: a text that is no number counts as 0, and the value is
    // clamped to the range and truncated.
    static int ValueFromText(const WCHAR* text, Value value);
    // The adjustments in the preview's order on the picture (the tonal curve always last).
    void AdjustImage(NImage& target) const;
    // The tonal curve's channel (0 L, 1 A, 2 R, 3 G, 4 B).
    int CurveChannel() const { return curveChannel; }
    void SetCurveChannel(int channel) { curveChannel = channel >= 0 && channel <= 4 ? channel : 0; }
    TonalCurve& Curve() { return curve; }
    // The slider of a value while the panel shows its controls, else null; and so its number
    // field, its label and the buttons.
    HWND SliderWindow(Value value) const;
    HWND FieldWindow(Value value) const;
    HWND LabelWindow(Value value) const;
    enum Button
    {
        kApplyButton,
        kCancelButton,
        kResetButton,
        kSavePresetButton,
        kLoadPresetButton,
        kHelpButton,
        kButtonCount
    };
    HWND ButtonWindow(Button button) const;
    // Presets under the program's registry key; loading takes outside input and clamps it.
    void SavePreset(NRegistry& registry) const;
    void LoadPreset(NRegistry& registry);
    // The histogram boxes (red, green, blue, luma) and the histogram view's picture.
    void SetHistogramBox(int box, bool ticked);
    const NImage& HistogramPicture() const { return histogramPicture; }
    void DrawHistogram();
    // The silhouette of the curve channel's histogram behind the tonal curve.
    void DrawCurveHistogram(HDC dc) const;

private:
    struct Controls;
    void CreateControls(HWND owner, HINSTANCE instance);
    // The menu font at 8 points on the fields, boxes and channel choice, the status font in
    // semi-bold on Apply, Cancel, Help and the labels.
    static void ApplyFonts(Controls& c);
    void ApplyLabelColours(Controls& c) const;
    void ValuesToControls();
    void Repaint(bool erase);

    // The skin's colours and pictures of the panel, read as it opens.
    struct Look
    {
        COLORREF line = RGB(230, 230, 230), point = RGB(60, 60, 60), selectedPoint = RGB(255, 160, 0);
        COLORREF channels[4] = {RGB(230, 60, 60), RGB(60, 200, 60), RGB(70, 110, 240), RGB(200, 200, 200)};
        BYTE fillAlpha = 255;
        NImage histogramBack, curveBack;
    };
    void ReadLook();
    friend class TonalCurve;

    bool open = false;
    HWND parent = nullptr;
    Look look;
    std::array<int, kValueCount> values{};
    int curveChannel = 0;
    NImage kept;
    // The untouched zoomed copy of the screen for the fast previews, and whether the viewer's
    // copy may have been made from an adjusted picture since the picture was last put back.
    NImage keptZoomed;
    bool displayAdjusted = false;
    TonalCurve curve;
    std::array<bool, 4> boxes{true, true, true, true};
    std::array<std::array<int, 256>, 4> histograms{};
    unsigned histogramMax = 0;
    NImage histogramPicture;
    std::unique_ptr<Controls> controls;
};
