#pragma once
// The program's drawing layer over GDI+: arrows, lines, curves and shapes with dash styles,
// outlines and gradients, and text plain or as a path with effects. The caller creates the
// graphics object on its DC and keeps it; every operation makes the pens, brushes, paths and
// fonts it needs and deletes them before returning. No operation throws.
#include "platform/gdiplus/GdiPlus.h"

#include <cstdint>

class NPainter
{
public:
    explicit NPainter(GpGraphics* g = nullptr) : graphics(g) {}

    void RotateAboutRectCenter(int left, int top, int right, int bottom, float angle);

    // Head styles: 0 a filled triangle, 1 open heads at both ends, 2 an open head sized by the length,
    // 3 and 4 open heads at the tip itself. Dash styles 0-4 are GDI+'s, 5 an outlined solid line.
    void DrawArrow(POINT tip, POINT tail, COLORREF color, BYTE alpha, int headStyle, int dashStyle, int width,
                   COLORREF outlineColor);
    void DrawCurvedArrow(POINT p0, POINT p1, POINT p2, POINT p3, COLORREF color, COLORREF secondColor,
                         COLORREF outlineColor, int gradient, int width, int dashStyle, int headStyle, BYTE alpha,
                         int lineCap);
    void DrawPolyline(const POINT* points, int count, int width, COLORREF color, BYTE alpha, int dashStyle,
                      int lineCap, COLORREF outlineColor);
    void DrawPolylinePoints(const POINT* points, int count, int width, COLORREF color, BYTE alpha, int dashStyle,
                            int lineCap, COLORREF outlineColor);
    void FillPolygon(const POINT* points, int count, COLORREF color, BYTE alpha);
    void DrawLine(int x1, int y1, int x2, int y2, int width, COLORREF color, BYTE alpha, int dashStyle, int lineCap,
                  COLORREF outlineColor);
    void DrawBezier(POINT p0, POINT p1, POINT p2, POINT p3, COLORREF color, COLORREF secondColor,
                    COLORREF outlineColor, int gradient, int width, int dashStyle, BYTE alpha, int lineCap);
    void DrawEllipse(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha, int dashStyle,
                     int lineCap, COLORREF outlineColor);
    void FillEllipse(int left, int top, int right, int bottom, COLORREF color, BYTE alpha);
    void DrawRectangle(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                       int dashStyle, int lineCap, COLORREF outlineColor);
    void FillRectangle(int left, int top, int right, int bottom, COLORREF color, BYTE alpha);
    void DrawRoundRect(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                       int dashStyle, int radius, int lineCap, COLORREF outlineColor);
    void DrawRoundRectSolid(int left, int top, int right, int bottom, int width, COLORREF color, BYTE alpha,
                            int radius);
    void FillRoundRect(int left, int top, int right, int bottom, COLORREF color, BYTE alpha, int radius);

    // Alignment flags: bit 0 centres, bit 1 aligns to the far side; line alignment 0 near, 1 centre, 2 far.
    void DrawText(int left, int top, int right, int bottom, const WCHAR* text, float size, const LOGFONTW& font,
                  int alignment, int lineAlignment, COLORREF color, BYTE alpha);
    // Effects 1-7: outline, double outline, gradient outline, glow, thick base outline, emboss, extrusion.
    void DrawStyledText(int left, int top, int right, int bottom, const WCHAR* text, float size,
                        const LOGFONTW& font, int alignment, int lineAlignment, COLORREF color, BYTE alpha,
                        int gradient, COLORREF secondColor, int effect, COLORREF outlineColor,
                        COLORREF secondOutlineColor, int effectWidth, int extraWidth);
    void MeasureText(const WCHAR* text, float size, const LOGFONTW& font, int* width, int* height);

    GpGraphics* graphics = nullptr;
    int32_t lastStatus = 0;

private:
    void Note(GpStatus status)
    {
        if (status != Ok)
            lastStatus = status;
    }
    template <typename Draw>
    void Stroke(int width, COLORREF color, BYTE alpha, int dashStyle, int lineCap, COLORREF outlineColor,
                const GpBrush* fill, Draw draw);
};

// The rounded-rectangle figure of the painter, in a reset path.
void AddRoundRectFigure(GpPath* path, int x, int y, int width, int height, int diameter);

constexpr ARGB PainterArgb(BYTE alpha, COLORREF color)
{
    return ARGB(alpha) << 24 | ARGB(color & 0xFF) << 16 | ARGB((color >> 8) & 0xFF) << 8 | ARGB((color >> 16) & 0xFF);
}
