// Writes the frame centre's templates into "Frames" of a program folder: frames as WebP with a fully
// transparent window, greeting cards, collages and 3-D transforms as layered documents, and shapes
// as grey JPEG masks, two groups and more per category. Run by the build; none of them is kept as a
// binary in the sources.
#include "editor/EditObject.h"
#include "editor/TvqDocument.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::u16string Wide(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::u16string(narrow.begin(), narrow.end());
}

BYTE* Pixel(NImage& image, int x, int y) { return image.Row(image.height - 1 - y) + x * (image.bitCount / 8); }

void Paint(NImage& image, const std::function<bool(int, int, BYTE*)>& shade)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            shade(x, y, Pixel(image, x, y));
}

bool SavePicture(NImage& image, const fs::path& path, NImageFileType type)
{
    fs::create_directories(path.parent_path());
    return SaveImageFile(&image, Wide(path).c_str(), type, nullptr) == kImageFileNoError;
}

// A frame of the given size with a transparent window inset by the border; the border's colour
// runs from outer to inner with a bevel and a thin line around the window.
bool Frame(const fs::path& path, int width, int height, int border, COLORREF outer, COLORREF inner, int corner)
{
    NImage image(width, height, 32, 0);
    Paint(image,
          [&](int x, int y, BYTE* p)
          {
              const int d = std::min({x, y, width - 1 - x, height - 1 - y});
              // Rounded window corners: the distance to the nearest corner circle.
              int wx = std::clamp(x, border + corner, width - 1 - border - corner);
              int wy = std::clamp(y, border + corner, height - 1 - border - corner);
              const double inside = corner > 0 ? std::hypot(x - wx, y - wy) : 0.0;
              const bool window = d >= border && inside <= corner;
              if (window)
              {
                  p[0] = p[1] = p[2] = p[3] = 0;
                  return true;
              }
              const double t = std::clamp(double(d) / std::max(1, border), 0.0, 1.0);
              const double bevel = d < 3 || (border - d) < 3 ? 0.75 : 1.0;
              for (int k = 0; k < 3; ++k)
              {
                  const int o = (outer >> (8 * (2 - k))) & 0xFF, i = (inner >> (8 * (2 - k))) & 0xFF;
                  p[k] = BYTE(std::clamp((o + (i - o) * t) * bevel, 0.0, 255.0));
              }
              p[3] = 255;
              return true;
          });
    return SavePicture(image, path, kFileTypeWEBP);
}

// A grey mask: white inside the shape, black outside, with a soft edge of the given width.
bool Shape(const fs::path& path, int side, const std::function<double(double, double)>& distance, double soft)
{
    BYTE grey[256 * 3];
    for (int i = 0; i < 256; ++i)
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = BYTE(i);
    NImage image(side, side, 8, 0, grey);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const double u = (x + 0.5) / side * 2 - 1, v = (y + 0.5) / side * 2 - 1;
            const double d = distance(u, v); // negative inside
            *Pixel(image, x, y) = BYTE(std::clamp(0.5 - d / soft, 0.0, 1.0) * 255);
        }
    return SavePicture(image, path, kFileTypeJPG);
}

void SetHeader(EditObject& header, const RECT& rect)
{
    header.Id = 1;
    header.Rect = rect;
    header.Alpha = 255;
}

void AddText(EditObjectList& objects, const RECT& rect, const char16_t* text, COLORREF colour, int size)
{
    EditObject header;
    SetHeader(header, rect);
    TextObjectData data;
    data.Text = text;
    data.nFontSize = size;
    data.clrText = colour;
    data.nAlignment = 1;
    objects.AddText(header, &data);
}

void AddRectangle(EditObjectList& objects, const RECT& rect, COLORREF colour)
{
    EditObject header;
    SetHeader(header, rect);
    RectangleObjectData data;
    data.clrBorder = data.clrFill = colour;
    data.bFill = 1;
    data.nBorderWeight = 1;
    objects.AddRectangle(header, &data);
}

void AddPolyLine(EditObjectList& objects, const std::vector<ObjectPoint>& points)
{
    int left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (const ObjectPoint& p : points)
        left = std::min(left, p.x), top = std::min(top, p.y), right = std::max(right, p.x),
        bottom = std::max(bottom, p.y);
    EditObject header;
    SetHeader(header, RECT{left, top, right, bottom});
    PolyLineObjectData data;
    data.LineWeight = 2;
    data.clrOutline = RGB(90, 90, 90);
    data.Points = points;
    objects.AddPolyLine(header, &data);
}

// The document's background, and a preview that marks where the photos go in grey.
bool Document(const fs::path& path, NImage& background, const EditObjectList& objects, const std::vector<RECT>& slots)
{
    NImage preview;
    preview.CopyFrom(background);
    for (const RECT& r : slots)
        preview.FillRect(r.left, r.top, r.right - r.left, r.bottom - r.top, RGB(150, 150, 150));
    NImage small;
    const int w = std::max(1, preview.width / 4), h = std::max(1, preview.height / 4);
    preview.ResizeInto(small, w, h, 9, false);
    fs::create_directories(path.parent_path());
    return WriteTvqDocument(objects, background, Wide(path).c_str(), true, &small, false, {}, {}) == 0;
}

NImage& Gradient(NImage& image, COLORREF top, COLORREF bottom)
{
    Paint(image,
          [&](int, int y, BYTE* p)
          {
              const double t = double(y) / std::max(1, image.height - 1);
              for (int k = 0; k < 3; ++k)
              {
                  const int a = (top >> (8 * (2 - k))) & 0xFF, b = (bottom >> (8 * (2 - k))) & 0xFF;
                  p[k] = BYTE(a + (b - a) * t);
              }
              return true;
          });
    return image;
}

bool Card(const fs::path& path, COLORREF top, COLORREF bottom, const char16_t* greeting, bool blackAndWhite)
{
    NImage background(800, 600, 24, 0);
    Gradient(background, top, bottom);
    EditObjectList objects;
    AddText(objects, RECT{420, 220, 760, 320}, greeting, RGB(255, 255, 255), 36);
    if (blackAndWhite)
        AddText(objects, RECT{420, 340, 760, 380}, u"#bw#", RGB(0, 0, 0), 10);
    const RECT photo{60, 80, 380, 520};
    AddRectangle(objects, photo, RGB(200, 200, 200));
    return Document(path, background, objects, {photo});
}

bool Collage(const fs::path& path, const std::vector<RECT>& slots, COLORREF paper)
{
    NImage background(1000, 700, 24, paper);
    EditObjectList objects;
    for (size_t i = 1; i < slots.size(); ++i)
        AddRectangle(objects, slots[i], RGB(210, 210, 210));
    AddRectangle(objects, slots[0], RGB(180, 180, 180));
    return Document(path, background, objects, slots);
}

bool Transform(const fs::path& path, const std::vector<ObjectPoint>& corners, COLORREF top, COLORREF bottom)
{
    NImage background(900, 600, 24, 0);
    Gradient(background, top, bottom);
    EditObjectList objects;
    AddPolyLine(objects, corners);
    RECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const ObjectPoint& p : corners)
        box = RECT{std::min<LONG>(box.left, p.x), std::min<LONG>(box.top, p.y), std::max<LONG>(box.right, p.x),
                   std::max<LONG>(box.bottom, p.y)};
    return Document(path, background, objects, {box});
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: frametemplates PROGRAM_FOLDER\n");
        return 2;
    }
    RegisterBuiltInFormats();
    const fs::path frames = fs::path(argv[1]) / "Frames";
    bool ok = true;
    ok &= Frame(frames / "Picture" / "Classic" / "gold.webp", 800, 600, 70, RGB(120, 80, 20), RGB(230, 190, 90), 0);
    ok &= Frame(frames / "Picture" / "Classic" / "walnut.webp", 600, 800, 60, RGB(60, 35, 20), RGB(140, 90, 50), 0);
    ok &= Frame(frames / "Picture" / "Modern" / "white-line.webp", 800, 600, 40, RGB(250, 250, 250),
                RGB(225, 225, 225), 0);
    ok &= Frame(frames / "Picture" / "Modern" / "rounded-black.webp", 800, 800, 50, RGB(20, 20, 20), RGB(70, 70, 70),
                60);
    const auto ellipse = [](double u, double v) { return std::hypot(u / 0.9, v / 0.75) - 1.0; };
    const auto circle = [](double u, double v) { return std::hypot(u, v) - 0.85; };
    const auto diamond = [](double u, double v) { return std::abs(u) + std::abs(v) - 0.9; };
    const auto star = [](double u, double v)
    {
        const double a = std::atan2(v, u), r = std::hypot(u, v);
        return r - (0.55 + 0.3 * std::cos(5 * a));
    };
    ok &= Shape(frames / "Shape" / "Soft" / "oval.jpg", 512, ellipse, 0.25);
    ok &= Shape(frames / "Shape" / "Soft" / "circle.jpg", 512, circle, 0.15);
    ok &= Shape(frames / "Shape" / "Geometric" / "diamond.jpg", 512, diamond, 0.01);
    ok &= Shape(frames / "Shape" / "Geometric" / "star.jpg", 512, star, 0.02);
    ok &= Card(frames / "Card" / "Love" / "red-heart.tvqdoc", RGB(200, 30, 60), RGB(120, 0, 30), u"#love#", false);
    ok &= Card(frames / "Card" / "Love" / "old-times.tvqdoc", RGB(90, 90, 90), RGB(30, 30, 30), u"#love#", true);
    ok &= Card(frames / "Card" / "Birthday" / "sky.tvqdoc", RGB(80, 160, 240), RGB(20, 60, 160), u"#happybirthday#",
               false);
    ok &= Collage(frames / "Collage" / "Grid" / "four.tvqdoc",
                  {RECT{40, 40, 480, 330}, RECT{520, 40, 960, 330}, RECT{40, 370, 480, 660}, RECT{520, 370, 960, 660}},
                  RGB(250, 250, 250));
    ok &= Collage(frames / "Collage" / "Scattered" / "three.tvqdoc",
                  {RECT{300, 150, 700, 450}, RECT{40, 40, 280, 220}, RECT{720, 460, 960, 660}}, RGB(235, 225, 205));
    ok &= Transform(frames / "3DTransform" / "Tilted" / "to-the-left.tvqdoc",
                    {ObjectPoint{150, 80}, ObjectPoint{760, 140}, ObjectPoint{740, 470}, ObjectPoint{130, 530}},
                    RGB(200, 200, 210), RGB(90, 90, 110));
    ok &= Transform(frames / "3DTransform" / "Screens" / "wide-screen.tvqdoc",
                    {ObjectPoint{120, 100}, ObjectPoint{780, 60}, ObjectPoint{800, 520}, ObjectPoint{100, 480}},
                    RGB(30, 30, 40), RGB(10, 10, 10));
    if (!ok)
        std::fprintf(stderr, "frametemplates: a template could not be written\n");
    return ok ? 0 : 1;
}
