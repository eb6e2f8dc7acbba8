// The collage page: the two layouts, the frame and shadow of each picture, and its placing as pixels
// or as a picture object of a layered document.
#include "tools/creative/CreateCollage.h"

#include "base/NRandom.h"
#include "editor/EditObject.h"
#include "imagefile/ImageFileFactory.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
// Composes an A4 page at the requested resolution and fills it with the chosen pictures, either
// scattered over a faint background picture or set in a grid. ComposeCollagePage creates the page
// and hands it to one of the two layouts; a layout loads a photo, fits it to its box, decorates it
// with frame and shadow and passes it to PlacePicture. There the photo ends as pixels on the page
// or, for a layered document, as an object in the run's list. Order, positions and angles all come
// from the run's random generator, so adding or moving a draw changes the whole arrangement.
constexpr COLORREF kBlack = kCreativeBlack;
constexpr COLORREF kWhite = kCreativeWhite;
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kCanvasFill = 0xFF0000;
constexpr int kScaleMode = 9;
constexpr int kShadowBlur = 10;
constexpr int kShadowDistance = 4;
constexpr int kPreviewFrameSide = 150;
constexpr int kObjectTypeBitmap = 15;

// Accepts a picture only if it loaded, is valid and has at least one pixel each way, because
// FitInto divides by its sides. Lower bit depths are raised to 24; the final test also catches a
// conversion that failed.
bool LoadPicture(const NString& path, NImage& picture)
{
    if (LoadImageFile(&picture, path, false, true, nullptr, 0) != 0 || !picture.valid || picture.width < 1 ||
        picture.height < 1)
        return false;
    if (picture.bitCount < 24)
        picture.ConvertBitDepth(24, 1);
    return picture.bitCount >= 24;
}

// Scales to fit the box keeping the aspect, each side at least 1.
void FitInto(NImage& picture, int boxWidth, int boxHeight)
{
    // The smaller ratio wins, so both sides stay inside the box, and small pictures are enlarged
    // too: 400 x 200 in a 1000 x 1000 box gives min(2.5, 5) = 2.5 and so 1000 x 500.
    const double f = std::min(static_cast<double>(boxWidth) / picture.width,
                              static_cast<double>(boxHeight) / picture.height);
    picture.Resize(AtLeastOne(picture.width * f), AtLeastOne(picture.height * f), kScaleMode, false);
}

// Alpha from a grey picture of the same size.
bool ApplyGreyAsAlpha(NImage& photo, const NImage& grey)
{
    // Channel 4 is the alpha, which exists only at 32 bits, so the conversion comes first.
    if (!photo.ConvertBitDepth(32, 0))
        return false;
    if (grey.width != photo.width || grey.height != photo.height)
    {
        // A grey picture of another size is cropped or padded, not scaled, so its shape keeps its
        // proportions. The padding is black and thus transparent once it serves as alpha.
        NImage sized;
        if (!sized.CopyFrom(grey) || !sized.ResizeCanvas(photo.width, photo.height, 0, kBlack))
            return false;
        return photo.SetChannelFromGray8(4, sized);
    }
    return photo.SetChannelFromGray8(4, grey);
}

bool MakeGrey(NImage& image)
{
    return image.bitCount == 8 ? true : image.ConvertToGray8();
}

// The window of a frame: the bounding box of its fully transparent pixels (right and bottom
// inclusive). A frame without one is used as a plain border of a tenth of its shorter side.
RECT FrameWindow(const NImage& frame)
{
    // Starts inverted, with left beyond right, so that a frame without alpha, where the search is
    // skipped, reaches the plain border below.
    RECT window{1, 1, 0, 0};
    NImage alpha;
    // The alpha is turned into a 24-bit grey picture so that a search for black finds the pixels
    // of alpha 0.
    if (frame.bitCount == 32 && frame.ExtractChannel(4, alpha) && alpha.ConvertBitDepth(24, 0))
        alpha.FindColorBounds(kBlack, &window, false);
    if (window.left > window.right || window.top > window.bottom)
    {
        // A 200 x 100 frame gets a border of 100 / 10 = 10 and the window 10..189 by 10..89. The
        // -1 keeps right and bottom inclusive, as in a window that was found.
        const int border = std::max(1, std::min(frame.width, frame.height) / 10);
        window = RECT{border, border, frame.width - 1 - border, frame.height - 1 - border};
    }
    return window;
}

// The nine-piece copy: the frame's corners as they are, its edges stretched along the photo, the
// photo in the window.
bool FramePhoto(NImage& photo, const NImage& frame)
{
    const RECT win = FrameWindow(frame);
    const int l = win.left, t = win.top, r = win.right, b = win.bottom;
    const int fw = frame.width, fh = frame.height, pw = photo.width, ph = photo.height;
    // hx and hy are half the sum of the two opposite borders and serve as the corner size; cw and
    // ch are the photo plus both borders. For a frame 200 wide with the window 10..189 and a photo
    // 300 wide, hx = (200 + 10 - 189) / 2 = 10 and cw = 200 + 300 + 10 - 189 - 1 = 320.
    const int hx = (fw + l - r) / 2, hy = (fh + t - b) / 2;
    const int cw = fw + pw + l - r - 1, ch = fh + ph + t - b - 1;
    // Rejects windows that would give negative corners or a canvas smaller than the photo, and
    // frames with no strip left between the corners to stretch into the edges.
    if (hx < 0 || hy < 0 || cw < pw || ch < ph || fw - 2 * hx < 1 || fh - 2 * hy < 1)
        return false;
    NImage canvas;
    if (!canvas.Create(cw, ch, 24, kCanvasFill))
        return false;
    struct Piece
    {
        int x, y, w, h, sx, sy, sw, sh;
    };
    // Target rectangle first, source rectangle in the frame second: four corners, then top and
    // bottom, then left and right. Corners have equal sizes on both sides and so are not scaled;
    // an edge is stretched only along the photo's side.
    const Piece pieces[] = {
        {0, 0, hx, hy, 0, 0, hx, hy},
        {l + pw, 0, hx, hy, fw - hx, 0, hx, hy},
        {0, t + ph, hx, hy, 0, fh - hy, hx, hy},
        {l + pw, t + ph, hx, hy, fw - hx, fh - hy, hx, hy},
        {l, 0, pw, hy, hx, 0, fw - 2 * hx, hy},
        {l, t + ph, pw, hy, hx, fh - hy, fw - 2 * hx, hy},
        {0, t, hx, ph, 0, hy, hx, fh - 2 * hy},
        {l + pw, t, hx, ph, fw - hx, hy, hx, fh - 2 * hy},
    };
    SetStretchBltMode(canvas.dc, COLORONCOLOR);
    for (const Piece& p : pieces)
        if (p.w > 0 && p.h > 0)
            frame.StretchBlitRect(canvas.dc, p.x, p.y, p.w, p.h, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
    // The photo goes on last because the corner pieces may reach into its area when opposite
    // borders differ in width.
    photo.Blit(canvas.dc, l, t, SRCCOPY);
    // The photo is replaced only here, so each failure above leaves it as it was. Afterwards it is
    // larger by the borders, and callers must read its size again.
    photo.Swap(canvas);
    return true;
}

// A 24-bit framed photo: the shadow of its rectangle as the alpha around it.
bool ShadowOpaquePhoto(NImage& photo, COLORREF shadowColour)
{
    // The mask starts as a black rectangle as large as the photo and gets a black shadow on white.
    // Inverting turns the rectangle white, that is opaque, the surroundings transparent and the
    // shadow into greys between them.
    NImage mask;
    if (!mask.Create(photo.width, photo.height, 24, kBlack) ||
        !mask.DropShadow(kBlack, kWhite, 315, kShadowBlur, 100, kShadowDistance, true, kKey) ||
        !mask.Invert() || !MakeGrey(mask))
        return false;
    // Photo and mask must match pixel for pixel, so the canvas takes the size the mask has after
    // its shadow. The added area holds the shadow colour, and the mask's alpha decides how much of
    // it shows.
    if (!photo.ResizeCanvas(mask.width, mask.height, 4, shadowColour))
        return false;
    return ApplyGreyAsAlpha(photo, mask);
}

// A photo whose alpha came from a grey frame: its shape casts the shadow.
bool ShadowShapedPhoto(NImage& photo)
{
    // The threshold turns the soft alpha into a hard shape, which then serves both as the source
    // of the shadow mask and as the photo's own alpha.
    NImage cut;
    if (!photo.ExtractChannel(4, cut) || !cut.ThresholdGray8(230))
        return false;
    NImage mask;
    // The first inversion makes the shape black and its surroundings white; the white then becomes
    // the key colour, which marks what lies outside the shape. The last inversion makes the shape
    // white again, ready to be used as alpha.
    if (!mask.CopyFrom(cut) || !mask.ConvertBitDepth(24, 0) || !mask.Invert() ||
        !mask.ReplaceExactColor(kWhite, kKey) ||
        !mask.DropShadow(kBlack, kWhite, 315, kShadowBlur, 100, kShadowDistance, false, kKey) ||
        !mask.Invert() || !MakeGrey(mask))
        return false;
    if (!photo.SetChannelFromGray8(4, cut))
        return false;
    NImage keyed;
    // The photo is laid on the key colour so that its outside is marked just as in the mask. Both
    // DropShadow calls use the same angle, blur and distance, and have to be changed together, or
    // colours and alpha no longer line up.
    if (!keyed.Create(photo.width, photo.height, 24, kKey))
        return false;
    keyed.DrawImageAlpha(photo, 0, 0, 255);
    if (!keyed.DropShadow(kBlack, kBlack, 315, kShadowBlur, 100, kShadowDistance, false, kKey))
        return false;
    photo.Swap(keyed);
    return ApplyGreyAsAlpha(photo, mask);
}

// The top left corner on the page in pixels and the turn in degrees. Small turns the other way are
// written as values just below 360.
struct Placement
{
    int x;
    int y;
    double angle;
};

// Puts one decorated picture onto the page or into the document.
void PlacePicture(const CollageSettings& settings, NImage& page, NImage& photo, const Placement& at,
                  const CollageRun& run, bool rotated)
{
    // A preview is drawn as pixels even when a list of objects is given. In the document the photo
    // is stored unturned, with its angle as a property of the object, and the rectangle is that of
    // the unturned photo.
    if (run.objects && !run.preview)
    {
        BitmapObjectData data;
        data.Picture.CopyFrom(photo);
        const RECT rect{at.x, at.y, at.x + photo.width, at.y + photo.height};
        // The free id is looked up in the list as it stands, so each object has to be added before
        // the next one is created.
        auto object = EditObject::CreateBitmap(kObjectTypeBitmap, FreeObjectId(*run.objects), rect, 0, 0, 255,
                                               static_cast<float>(at.angle), &data);
        if (object)
            run.objects->AddCopy(object.get());
        return;
    }
    // The grid layout passes true because it has turned the photo already, needing the turned size
    // for centring. The pinboard leaves the turning to this place.
    if (!rotated)
    {
        if (run.preview)
            photo.RotateByAngle(at.angle, settings.colorShadow);
        else
            photo.RotateByShear(at.angle, settings.colorShadow);
    }
    // A photo without a usable frame may still have 24 bits here, while the drawing below works
    // with an alpha channel.
    if (photo.bitCount != 32)
        photo.ConvertBitDepth(32, 0);
    page.DrawImageAlpha(photo, at.x, at.y, 255);
}

// The limit is negative when the photo is larger than the page, where std::clamp would be
// undefined. A 2500 wide photo on a 2480 wide page has the limit -20, and a position of 0 or more
// becomes -20, which aligns the right edges.
int Clamp(int v, int limit)
{
    return v < 0 ? 0 : std::min(v, limit);
}

// Only swaps entries, so each index stays in the list exactly once whatever the generator returns.
// It takes n draws from the shared generator before the layouts draw positions or angles.
std::vector<size_t> ShuffledOrder(size_t n, NRandom& random)
{
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    for (size_t i = 0; i < n; ++i)
        std::swap(order[i], order[random.NextBelow(static_cast<uint32_t>(n))]);
    return order;
}

NString LoadError(const NString& path)
{
    NString error;
    error.Format(u"Cannot load %s", static_cast<const WCHAR*>(path));
    return error;
}

void DrawPinboardBackground(NImage& page, const NImage& picture, bool lying)
{
    const int w = page.width, h = page.height;
    // The larger ratio makes the picture cover the whole box, which exceeds the page by 30 percent
    // in width when lying and by 20 percent in height when upright. A page 3507 wide has the box
    // 4559, so a 3000 x 2000 picture is scaled by about 1.52.
    double factor;
    int box;
    if (lying)
    {
        box = static_cast<int>(1.3 * w);
        factor = std::max(static_cast<double>(box) / picture.width, static_cast<double>(h) / picture.height);
    }
    else
    {
        box = static_cast<int>(1.2 * h);
        factor = std::max(static_cast<double>(w) / picture.width, static_cast<double>(box) / picture.height);
    }
    const int sw = AtLeastOne(picture.width * factor), sh = AtLeastOne(picture.height * factor);
    const int x = lying ? (box - sw) >> 1 : (w - sw) >> 1;
    const int y = lying ? (h - sh) >> 1 : (box - sh) >> 1;
    SetStretchBltMode(page.dc, COLORONCOLOR);
    // The constant alpha of 240 out of 255 lets about 6 percent of the page's background colour
    // through. The format 0 means that the picture's own alpha is not used.
    AlphaBlend(page.dc, x, y, sw, sh, picture.dc, 0, 0, picture.width, picture.height,
               BLENDFUNCTION{AC_SRC_OVER, 0, 240, 0});
}

// The first file is used twice, as the background and again as one of the scattered photos. A file
// that cannot be loaded ends the whole page, with its path in the error.
bool ComposePinboard(const CollageSettings& settings, NImage& page, std::span<const NString> files,
                     const CollageRun& run, int dpi, NString& error)
{
    const int w = page.width, h = page.height;
    const int n = static_cast<int>(files.size());
    {
        NImage first;
        if (!LoadPicture(files[0], first))
        {
            error = LoadError(files[0]);
            return false;
        }
        DrawPinboardBackground(page, first, settings.orientation == 1);
    }
    const std::vector<size_t> order = ShuffledOrder(files.size(), run.random);
    const int side = PinboardBoxSide(dpi, n);
    for (size_t k : order)
    {
        NImage photo;
        if (!LoadPicture(files[k], photo))
        {
            error = LoadError(files[k]);
            return false;
        }
        FitInto(photo, side, side);
        // A page too small for the box leaves the pictures at its top left.
        const int rangeX = w - side - 40, rangeY = h - side - 40;
        // At 300 dpi with 10 pictures the box is 1110, so on an upright page 2480 wide x falls in
        // 0..1329. The test for a positive range keeps 0 or a negative number from reaching
        // NextBelow.
        int x = rangeX > 0 ? static_cast<int>(run.random.NextBelow(static_cast<uint32_t>(rangeX))) : 0;
        int y = rangeY > 0 ? static_cast<int>(run.random.NextBelow(static_cast<uint32_t>(rangeY))) : 0;
        const uint32_t r = run.random.Next();
        // Photos in the left half get 341 to 360 degrees and those in the right half 0 to 19, so
        // the two halves lean in opposite directions.
        const double angle = x < (w - side) / 2 ? 360.0 - (r % 20) : static_cast<double>(r % 20);
        DecorateCollagePhoto(settings, photo, run.preview);
        // The position was drawn for the bare box, but frame and shadow may have enlarged the
        // photo since, so it is pulled back onto the page here.
        x = Clamp(x, w - photo.width);
        y = Clamp(y, h - photo.height);
        PlacePicture(settings, page, photo, Placement{x, y, angle}, run, false);
    }
    return true;
}

// The cell of a picture follows from its index in the file list. The shuffled order decides only
// which photo is drawn later, and so lies on top where neighbours overlap, and which angle each
// one gets.
bool ComposeSorted(const CollageSettings& settings, NImage& page, std::span<const NString> files,
                   const CollageRun& run, NString& error)
{
    const int w = page.width, h = page.height;
    const int n = static_cast<int>(files.size());
    page.Fill(settings.colorBackground);
    int rows = 1, columns = 1;
    CollageGrid(n, settings.orientation == 1, rows, columns);
    const int cw = w / columns, ch = h / rows;
    const std::vector<size_t> order = ShuffledOrder(files.size(), run.random);
    for (size_t k : order)
    {
        NImage photo;
        if (!LoadPicture(files[k], photo))
        {
            error = LoadError(files[k]);
            return false;
        }
        const uint32_t r = run.random.Next() % 8;
        // The values 0 to 5 become 360 down to 355 degrees, while 6 and 7 stay as they are.
        const double angle = r < 6 ? 360.0 - r : static_cast<double>(r);
        FitInto(photo, cw, ch);
        DecorateCollagePhoto(settings, photo, run.preview);
        // This has to remain the same condition as in PlacePicture, which is told below that the
        // turning is done: a document photo must arrive unturned, a drawn one turned.
        const bool document = run.objects && !run.preview;
        if (!document)
        {
            if (run.preview)
                photo.RotateByAngle(angle, settings.colorShadow);
            else
                photo.RotateByShear(angle, settings.colorShadow);
        }
        // Cells fill row by row: with 3 columns, index 4 goes to column 1 of row 1, counted from
        // 0.
        const int column = static_cast<int>(k) % columns, row = static_cast<int>(k) / columns;
        // A lying grid has two columns even for one picture, which would then sit in the left
        // half, so a single picture is centred across the page instead.
        int x = n == 1 && k == 0 ? w / 2 - photo.width / 2 : column * cw + cw / 2 - photo.width / 2;
        int y = row * ch + ch / 2 - photo.height / 2;
        x = Clamp(x, w - photo.width);
        y = Clamp(y, h - photo.height);
        PlacePicture(settings, page, photo, Placement{x, y, angle}, run, true);
    }
    return true;
}
} // namespace

// Starts with two cells along the longer side and adds rows and columns in turn until all n fit.
// Five pictures on a lying page go from 1 x 2 to 2 x 2 to 2 x 3 rows by columns, on an upright
// page from 2 x 1 to 2 x 2 to 3 x 2.
void CollageGrid(int n, bool lying, int& rows, int& columns)
{
    rows = lying ? 1 : 2;
    columns = lying ? 2 : 1;
    for (int t = 0; rows * columns < n && t < n; ++t)
    {
        const bool even = t % 2 == 0;
        if (lying == even)
            ++rows;
        else
            ++columns;
    }
}

int PinboardBoxSide(int dpi, int n)
{
    // The box shrinks by 10 pixels per picture and stops at 260: 300 dpi and 10 pictures give 1200
    // - 100 + 10 = 1110, while 150 dpi and 40 pictures give 200, which is below 250 and becomes
    // 260.
    const int a = static_cast<int>(dpi / 150.0 * 600) - 10 * n;
    return a >= 250 ? a + 10 : 260;
}

// Tries the ids from 1 upwards, so gaps in the list are filled first and 0 is not handed out.
uint32_t FreeObjectId(const EditObjectList& objects)
{
    uint32_t id = 1;
    while (objects.GetObject(id))
        ++id;
    return id;
}

// Without a usable frame of at least 3 x 3 pixels it returns false before touching the photo. The
// layouts do not use the result and place such a photo bare.
bool DecorateCollagePhoto(const CollageSettings& settings, NImage& photo, bool preview)
{
    NImage frame;
    if (settings.borderPath.IsEmpty() ||
        LoadImageFile(&frame, settings.borderPath, false, true, nullptr, 0) != 0 || !frame.valid ||
        frame.width < 3 || frame.height < 3)
        return false;
    if (photo.bitCount != 24 && !photo.ConvertBitDepth(24, 1))
        return false;
    if (frame.bitCount == 8)
    {
        // A grey frame is the photo's alpha: white opaque, black transparent.
        if (!frame.Resize(photo.width, photo.height, kScaleMode, false) || !MakeGrey(frame) ||
            !ApplyGreyAsAlpha(photo, frame))
            return false;
        ShadowShapedPhoto(photo);
        return true;
    }
    // The frame's borders are not scaled with the photo, so at preview resolution a full-size
    // frame would look far too wide. It is brought down to the preview side first.
    if (preview)
        FitInto(frame, kPreviewFrameSide, kPreviewFrameSide);
    if (!FramePhoto(photo, frame))
        return false;
    // The result is not used: a framed photo counts as decorated even if its shadow could not be
    // made.
    ShadowOpaquePhoto(photo, settings.colorShadow);
    return true;
}

bool ComposeCollagePage(CCreateCollage& context, const CollageSettings& settings, NImage& target,
                        std::span<const NString> files, const CollageRun& run, NString& error)
{
    const int dpi =
        run.preview ? kCollagePreviewDpi : std::clamp(settings.outputDpi, kCollageMinDpi, kCollageMaxDpi);
    context.resolution = dpi;
    // The factors are 210 and 297 mm in inches; at 300 dpi the page is 2480 x 3507 pixels, with
    // the fractions cut off.
    const int shortSide = static_cast<int>(8.267716535442 * dpi);
    const int longSide = static_cast<int>(11.692913385839399 * dpi);
    const bool lying = settings.orientation == 1;
    if (!target.Create(lying ? longSide : shortSide, lying ? shortSide : longSide, 24,
                       settings.colorBackground))
    {
        error = u"Failed to create imgPage";
        return false;
    }
    target.dpiX = target.dpiY = static_cast<uint32_t>(dpi);
    // With no files the result is an empty page in the background colour, and that counts as
    // success. The pinboard needs this exit because it reads files[0] unasked.
    if (files.empty())
        return true;
    if (settings.style == kCollageSorted)
        return ComposeSorted(settings, target, files, run, error);
    return ComposePinboard(settings, target, files, run, dpi, error);
}
