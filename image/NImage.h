#pragma once
// The raster image of the whole program: a DIB section with its own memory device context,
// so that GDI drawing and byte access through pixels act on the same memory.
//
// Layout: rows bottom-up (row 0 is the lowest row on screen), each padded to 4 bytes;
// 1 and 4 bits with the leftmost pixel in the high bits, 8 bits an index a byte, 16 bits
// 5-5-5 little-endian words, 24 bits blue, green, red, 32 bits blue, green, red and straight
// (not premultiplied) alpha. Depths up to 8 use the first 2^bitCount entries of palette.
//
// Not copyable: copies are made explicitly with CopyFrom. Each image is used by one thread
// at a time; two threads may draw into two images at once.
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

class TransitionHost;
class NProgressOverlay;
TransitionHost& SystemTransitionHost();

class NImage
{
public:
    NImage();
    // Constructs and creates at once (temporary images); see Create.
    NImage(int width, int height, int bitCount, COLORREF fill, const BYTE* palette = nullptr);
    ~NImage();
    NImage(const NImage&) = delete;
    NImage& operator=(const NImage&) = delete;

    // Recreates the image filled with the colour (the nearest entry on palette images). The
    // palette is 256 red, green, blue triples; without one, depths up to 8 become 24 bits.
    bool Create(int width, int height, int bitCount, COLORREF fill, const BYTE* palette = nullptr);
    // Recreates the image from bottom-up rows of this depth and stride; depths up to 8 need
    // the palette of 256 red, green, blue triples.
    bool CreateFromBits(int width, int height, int bitCount, const BYTE* rows, const BYTE* palette);
    bool CopyFrom(const NImage& source);
    bool CreateFromHBitmap(HBITMAP bitmap);
    void Destroy();
    // Exchanges the two pictures with everything they hold (bitmap, device context, palette, flags), so
    // that an operation can build its result apart and take it over without a copy.
    void Swap(NImage& other);

    // Whole-image and one-row writes from 16-, 24- or 32-bit rows; GDI converts to this depth.
    bool SetPixelsAs(int bitCount, const BYTE* rows);
    bool SetRowAs(int bitCount, int row, const BYTE* source);
    bool SetColorTable(const RGBQUAD* colors, WORD count);
    // The same from red, green, blue triples.
    bool SetPalette(const BYTE* rgb, int count);

    bool FillRect(int x, int y, int width, int height, COLORREF color);
    bool Fill(COLORREF color);

    bool SelectBitmap();
    bool DeselectBitmap();

    // The destination's stretch mode is the caller's business.
    bool Blit(HDC dest, int x, int y, DWORD rop) const;
    bool StretchBlit(HDC dest, int x, int y, int width, int height, DWORD rop) const;
    // The source rectangle is in device coordinates of dc (top-down).
    bool StretchBlitRect(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, DWORD rop) const;
    // Draws the image turned clockwise by the angle, its turned bounding box at (x, y).
    bool BlitRotated(HDC dest, int x, int y, double angle) const;

    // Weighted squared distances for the two- and sixteen-colour ditherings.
    void BuildColorDistanceTables();
    void FreeColorDistanceTables();

    // Alpha. The source of DrawImageAlpha must have 32 bits; opacity is clamped to 0..255.
    void DrawImageAlpha(const NImage& source, int x, int y, int opacity);
    // The source's top-left corner at (x, y) from the picture's top; the mask's first byte
    // per pixel weighs source against this image.
    bool BlendImageWithMask(const NImage& source, const NImage& mask, int x, int y);
    bool PremultiplyAlpha();
    // A 32-bit picture composed over the colour (the view's background) row by row, so that its
    // colour channels hold the composite; it stays 32 bits, other depths are left alone.
    void FlattenAlphaOnBackground(COLORREF background);
    bool UnpremultiplyAlpha();
    bool HasAlpha() const;

    // Channels: 1 red, 2 green, 3 blue, 4 alpha (32 bits only).
    bool ExtractChannel(int channel, NImage& destination) const;
    bool SetChannelFromGray8(int channel, const NImage& grey);
    bool FillChannel(int channel, int value);

    bool ThresholdGray8(int level);
    bool ReplaceColorsExcept(COLORREF keep, COLORREF replacement);
    bool ReplaceExactColor(COLORREF from, COLORREF to);
    bool FindColorBounds(COLORREF color, RECT* rectangle, bool asSize) const;

    // Histograms of 256 counts each (any may be null); returns the display cap, 0 when refused.
    unsigned ComputeHistograms(int* red, int* green, int* blue, int* luma) const;
    // Curves of 256 entries each, any may be null; a luma curve replaces the three others.
    bool ApplyToneCurves(const unsigned* red, const unsigned* green, const unsigned* blue,
                         const unsigned* luma);

    // Depth changes: a higher depth expands exactly, a lower one quantises; the resolution becomes 96 dpi.
    bool ConvertBitDepth(BYTE bitCount, int compositeOverWhite);
    bool ExpandBitDepth(int bitCount);
    bool ReduceBitDepth(int bitCount, int compositeOverWhite);
    // New buffers of all rows, or of one row (bottom-up index), at 16, 24 or 32 bits, freed with delete[];
    // a 32-bit image asked for 24 bits is composited over white.
    BYTE* CopyPixelsAs(int bitCount) const;
    BYTE* CopyRowAs(int bitCount, int row) const;
    // Index buffers (1 and 4 bits a pixel, freed with delete[]) of the dithering to two or sixteen colours
    // given as red, green, blue triples.
    BYTE* DitherToTwoColors(const BYTE* colors);
    BYTE* DitherToSixteenColors(const BYTE* colors);

    // Flips and turns at every depth; the quarter turns keep the palette and the resolution.
    bool FlipVertical();
    bool MirrorHorizontal();
    bool Rotate180();
    bool RotateLeft90();
    bool RotateRight90();
    bool Invert();
    bool SwapRedBlue();
    bool SwapRedGreen();
    bool SwapGreenBlue();
    bool ConvertToGray8();
    // Puts a picture stored with this EXIF orientation (1 to 8) upright.
    void ApplyExifOrientation(int orientation);

    // Colour adjustments and kernel filters: 24 and 32 bits only; the alpha byte never changes.
    bool AdjustBrightness(int offset);
    bool AdjustContrast(int contrast);
    bool AdjustGamma(double gamma);
    bool AdjustRGB(int red, int green, int blue);
    bool AdjustSaturation(int saturation);
    bool AdjustHue(int shift);
    bool ApplyKernelFilter(int filterIndex);
    bool IsMostlyDark(int threshold) const;

    // Effects (image/effects/): each changes the picture in place and answers false, leaving it as it
    // was, when it is not valid, below 24 bits (BoxBlur: not exactly 24), given a parameter out of range
    // or a working picture that cannot be had. Positions are picture coordinates; colours COLORREF.
    //
    // Blurs and shadows. BoxBlur repeats a box blur of 2r + 1 pixels max(passes, 1) times; Blur is the
    // stack blur of radius 1 to 254 (larger ones act as 254, smaller ones change nothing) over all the
    // bytes of a pixel. DropShadow, PhotoFrame and SoftShadow put the picture on a larger 24-bit canvas
    // (PhotoFrame: 32 bits, transparent around the photo and its shadow); the key colour marks the
    // picture's pixels that cast no shadow.
    bool BoxBlur(int radius, int passes);
    bool Blur(int radius);
    bool DropShadow(COLORREF shadow, COLORREF background, int angle, int blurRadius, int opacity, int distance,
                    bool rectangular, COLORREF key);
    bool PhotoFrame(COLORREF shadow, COLORREF background, COLORREF frame, int frameWidth);
    bool SoftShadow(COLORREF shadow, COLORREF background, int margin, int extent);
    // Sharpening, focus, miniature and glow; the alpha of a 32-bit picture stays. UnsharpMask takes an
    // amount from 0 to 1 and a threshold up to 255; TiltShift keeps the rows from bandTop to bandBottom
    // sharp (both 0: a band in the lower half), turned by the angle in degrees when it is not 0.
    bool UnsharpMask(int passes, float amount, unsigned threshold);
    bool FocusArea(int x, int y, int rectWidth, int rectHeight, int radius);
    bool TiltShift(int nearRadius, int farRadius, int bandTop, int bandBottom, int contrast, int saturation,
                   double angle);
    bool SoftGlow(int radius, int brightness, int contrast);
    bool SoftBlend(int radius, int brightness, int warmth);
    // Colour and tone effects; none changes alpha. AddNoise differs from run to run; EqualizeLuma and
    // HistogramToneCurve take exactly 24 bits and a non-zero argument.
    bool Sepia(bool oldLook);
    bool Solarize(int threshold);
    bool VividColors(int amount);
    bool XRay();
    bool OptimizeFull();
    bool OptimizeContrastColors();
    bool OptimizeColors();
    bool OptimizeContrast();
    bool Binarize(int threshold);
    bool Parabola(bool inverted);
    bool AddNoise(int amount, int coloured);
    bool EqualizeLuma(int strength);
    bool HistogramToneCurve(int enable);
    bool BalanceShadowsHighlights();
    // Distortions and directional blurs (x the column, y the stored row, which grows upward): every output
    // pixel comes from an unchanged copy. Offsets move the centre by fractions of the half sides; angles are
    // degrees. Bulge takes -200 to 100 per cent, Twist a size of 1 to 300 per cent, GlassTile a tile of 2
    // to 200 pixels, a curvature of -20 to 20 and -45 to 45 degrees, ZoomBlur 1 to 150, MotionBlur 1 to 150
    // pixels; values beyond act as the nearest end. Splash differs from run to run.
    bool Bulge(int amount, double verticalOffset, double horizontalOffset);
    bool Twist(int amount, int size, double verticalOffset, double horizontalOffset);
    bool Wave(int halfWavelength, int amplitude, double phase);
    bool GlassTile(int tileSize, int curvature, int angle);
    bool Splash(int spread);
    bool ZoomBlur(int amount, double horizontalOffset, double verticalOffset);
    bool RadialBlur(double angle);
    bool MotionBlur(int distance, int angle);
    // Artistic effects (24 and 32 bits). Pixelize replaces every byte by its block's mean, the blocks
    // aligned from stored row 0 and column 0; it refuses a block below 1 or wider than the picture, and
    // Dotted refuses what Pixelize refuses. PopArt takes 4, 9 or 16 tiles (other counts act as 4) and
    // refuses a picture smaller than the tiles per side; MakeSeamless needs 35 x 35 pixels or more.
    bool OilPaint(int radius);
    bool PencilDrawing();
    bool Ink();
    bool Wood();
    bool PopArt(int strength, int tileCount);
    bool Pixelize(int blockSize);
    bool Dotted(int blockSize);
    bool Buttonize(unsigned bevelWidth, float startFactor);
    bool Video();
    bool MakeSeamless();
    bool Psychodelic(int threshold, int gain);
    // Colour picks of the quick-fix tools from the pixel at (x, y) from the picture's top-left, as the
    // device context reads it (a point outside reads white): a white balance by that colour, the other
    // hues greyed outside a hue window of the tolerance in degrees, or the pixels of that hue, lightness
    // and saturation turned to the new colour's hue. Alpha never changes.
    bool MultiplyByPixelColor(int x, int y);
    bool ColorAccent(int x, int y, double hueTolerance);
    bool ReplaceColor(int x, int y, double tolerance, COLORREF newColour);
    // Removes haze by the dark-channel prior with a colour guided filter of the radius (effects/Dehaze.cpp);
    // the picture becomes 24 bits. Pictures above a million pixels are analysed at half size when asked.
    // The steps' texts and values go to the progress overlay when one is given (its setters lock, so the
    // workers call them) and the steps' times to the library log. False, the picture as it was, when it
    // is not valid or the working memory cannot be had.
    bool Dehaze(bool reduceLargePictures, int radius, NProgressOverlay* progress);
    // Retro looks and effects from the program's pictures (effects/): the retro looks are chains of the
    // adjustments above (the fifth and sixth with the grain picture when it is there). TextureOverlay tiles
    // a texture of "Masks" from the first stored row and column (false when it cannot be loaded);
    // ColorLookMask blends a colour look over the picture at the opacity (0 to 255) and ImageOverlay shows
    // the picture through a grey overlay on the background colour, leaving 24 bits; both answer true, the
    // picture unchanged, when their file is missing.
    bool Retro1();
    bool Retro2();
    bool Retro3();
    bool Retro4();
    bool Retro5();
    bool Retro6();
    bool TextureOverlay(const WCHAR* fileName);
    bool ColorLookMask(const WCHAR* fileName, int opacity);
    bool ImageOverlay(const WCHAR* fileName, COLORREF background);

    // Rotation by any angle in degrees, positive angles clockwise on screen; false on an empty image or
    // an angle that is not finite. 32-bit images stay 32-bit with transparent corners whatever the
    // background; other depths become 24-bit with the background in the corners. RotateByShear turns
    // whole quarters exactly and blends the rest by three shears; RotateByAngle takes the nearest pixel.
    bool RotateByShear(double angle, COLORREF background);
    bool RotateByAngle(double angle, COLORREF background);
    // Moves the corners (top-left, top-right, bottom-right, bottom-left) onto the points and resamples by
    // exact areas into a 32-bit image as large as their bounding box, transparent outside the
    // quadrilateral. False on an empty image, a degenerate or self-crossing quadrilateral, a box beyond
    // the picture limit or lack of memory; the image may have been raised to 32 bits by then.
    bool PerspectiveWarp(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);

    // Regions (24 and 32 bits; x from the left, y from the top). The flood fill paints the pixels reachable
    // from the seed whose hue (degrees, wrapping at 360), lightness and saturation lie within the tolerances
    // of the seed's; false for a seed outside the picture.
    bool FloodFill(int x, int y, COLORREF colour, double hueTolerance, double lightnessTolerance,
                   double saturationTolerance, bool eightNeighbours);
    // 24 bits only; (0, 0, 0, 0) when every pixel is black.
    bool FindLargestNonBlackRect(RECT* rectangle) const;
    // Anchors 0 to 8 run top-left, top-centre ... bottom-right; others count as top-left. The parts of the
    // picture beyond the new size are cut off.
    bool ResizeCanvas(int newWidth, int newHeight, int anchor, COLORREF fill);

    // Scaling modes 0 to 11 (image/NImageScaleEngine.h); the result is the validity at the end.
    bool Resize(int newWidth, int newHeight, int mode, bool keepAspect);
    // Resizes a picture drawn for 96 DPI to the window framework's current DPI (ui/DpiHelpers.cpp);
    // false at 96 DPI, where nothing changes.
    bool ScaleToDpi(bool highQuality);
    bool ResizeInto(NImage& destination, int newWidth, int newHeight, int mode, bool keepAspect);
    // The quick box scaler when both sides clearly shrink or grow, else a GDI stretch.
    bool ResizeImage(int newWidth, int newHeight);
    // True when the destination holds a scaled copy, false for an unscaled one.
    bool ResizeImageReturnNew(NImage& destination, int newWidth, int newHeight);
    // An icon whose colour and mask bitmaps are both this image's bitmap, hot spot (0, 0); null when the image
    // is not valid. The bitmap stays deselected from the image's DC afterwards.
    HICON CreateIcon();
    // Fades from the DC's current content at (0, 0) of the image's size to the image, paced at 30 frames a
    // second on the host's clock; the pause is not used. The cross fade needs a 24-bit image and answers
    // false without one or when the DC cannot be read.
    bool PlayCrossFade(HDC dc, unsigned pause, int frames, TransitionHost& host = SystemTransitionHost());
    bool PlaySlideFadeLeft(HDC dc, unsigned pause, int frames, TransitionHost& host = SystemTransitionHost());
    bool PlaySlideFadeRight(HDC dc, unsigned pause, int frames, TransitionHost& host = SystemTransitionHost());
    // View 1, 2 or 3 draws only the red, green or blue channel as grey; others draw the colours.
    void BltImageFiltered(HDC dc, int x, int y, int width, int height, int view) const;

    // Perceptual 64-bit fingerprints (image/NImageHash.h); their bit patterns are stored data.
    bool ComputeAverageHash(uint64_t* hash) const;
    bool ComputeDifferenceHash(uint64_t* hash) const;
    bool ComputeDctHash(uint64_t* hash) const;
    // Converts an image below 24 bits to 24 bits first.
    bool ComputeHistogramHash(uint64_t* hash, uint64_t* binHash);
    // Direct comparisons; they convert both pictures to 24 bits (CompareSimilarity also resizes other).
    bool CompareSimilarity(NImage& other, int* percent, bool exactOnly);
    bool FindMatchingRows(NImage& other, int startColumn, int columns, int threshold, int* row, int* percent);
    bool IsFullMatch(const NImage& other) const;
    bool IsIdentical(const NImage& other) const;

    // Row r (bottom-up), or null outside the picture.
    BYTE* Row(int r) const
    {
        return pixels && r >= 0 && r < height ? pixels + static_cast<ptrdiff_t>(r) * stride : nullptr;
    }

    int32_t width = 0;
    int32_t height = 0;
    uint8_t bitCount = 0;
    uint32_t stride = 0;
    uint32_t dpiX = 96;
    uint32_t dpiY = 96;
    BYTE* pixels = nullptr; // owned by bitmap
    RGBTRIPLE palette[256] = {};
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    HDC dc = nullptr;
    uint8_t hasTransparency = 0;
    uint8_t transparentIndex = 0;
    COLORREF transparentColor = 0;
    uint8_t valid = 0;
    int* redWeights = nullptr;
    int* greenWeights = nullptr;
    int* blueWeights = nullptr;

private:
    void Release();
    bool MakeBitmap(const BITMAPINFO* info);
    bool Allocate(int width, int height, int depth, const BYTE* palette);
};
