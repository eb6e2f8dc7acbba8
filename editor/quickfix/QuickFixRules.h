#pragma once
// The rules of the quick-fix tools that need no window: the view mapping between picture and
// client coordinates, the selection's hit zones and aspect ratios, the crop sizes, the arrow-scroll
// sectors, the colour free selection's filter, the straighten tool's enlargement and the effect
// pen's table.
#include "platform/winapi.h"

// A picture coordinate on the client: origin + int(v x zoom); unless plain, a negative origin at
// zoom 1 or more raises it to the next multiple of int(zoom), so frames stay on the zoomed pixel grid.
int QuickFixImageToClient(int v, int origin, float zoom, bool plain = false);
// A client coordinate in the picture: int(c / zoom) - int(origin / zoom).
int QuickFixClientToImage(int c, int origin, float zoom);

// The zones of a selection on the client (not normalised): 0 top or bottom edge, 1 left or right edge,
// 2 top-left, 3 bottom-right, 4 top-right, 5 bottom-left corner, 6 inside.
bool QuickFixHitSelectionPart(const RECT& onClient, POINT p, int part);
// The first zone of 0 to 6 that holds the point, -1 for none.
int QuickFixSelectionZone(const RECT& onClient, POINT p);

// The height of a selection of that width under the aspect-ratio setting (1 1:1, 2 3:2, 3 4:3, 4 5:4,
// 5 16:9, 6 16:10, 7 2:3, 8 3:4) in integer steps; false for 0 (free) and unknown settings.
bool QuickFixAspectHeight(int ratio, int width, int& height);

// The choice of the crop-size menu (50 to 85) applied to the selection and the aspect setting, the
// result limited to the picture; false for an id outside the menu.
bool ApplyCropSizeChoice(int id, RECT& selection, int& aspectSetting, int pictureWidth, int pictureHeight);
// The crop-size menu's texts of ids 51 to 85 (50 is the language's "SelectAspectRatioNone"); null
// for a separator position or an id outside.
const WCHAR* CropSizeItemText(int id);

// Arrow-scroll cursors: 0 north, 1 north-east, 2 east, 3 south-east, 4 south, 5 south-west, 6 west,
// 7 north-west, -1 none. dx = x - centre x, dy = centre y - y (up is positive).
int ArrowScrollSector(int dx, int dy, bool canPanHorizontally, bool canPanVertically);

// Whether the colour free selection keeps a new point: always when it has the last kept point's
// colour, else only when every channel lies strictly within 20 of the start colour's.
bool KeepColourSelectPoint(COLORREF start, COLORREF last, COLORREF next);

// The straighten tool enlarges the turned picture by 3.5 per cent a degree: size - int((size div
// 100) x degrees x -3.5).
int StraightenGrownSize(int size, double degrees);

// The perspective tool works on a picture reduced to at most 1200 pixels a side: the factor (single
// precision, 1 when no side exceeds 1200), and a corner of the reduced picture on the full one.
float PerspectiveScaleOf(int width, int height);
int PerspectiveFullSize(int v, float scale);

// The effect of the effect pen's list entry (0 to 31) for the catalogue; 0 (no effect) outside.
int PenEffectNumber(int index);

// The help window's title and message keys of a tool, "None" for a tool without help.
void QuickFixHelpKeys(int tool, const WCHAR*& title, const WCHAR*& message);
