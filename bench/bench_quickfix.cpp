// The quick-fix brushes on one 24-megapixel picture, each beside the same work written with OpenCV:
// an eraser release of a 200-point stroke 15 pixels wide (goal: at most 2x cv::polylines), an
// effect-pen release, the 3 x 3 smoothing of the stroke mask and the mask blend (goal: at most 1.5x
// cv::blur plus the blend in cv::Mat arithmetic), and 10,000 clone dabs of 20 x 20 (goal: at most 1.5x
// cv::Mat::copyTo and cv::addWeighted on ROIs).
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "editor/quickfix/FloodFillTool.h"
#include "editor/quickfix/RedEyeCorrect.h"
#include "image/DrawPrimitives.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace
{
// Pairs each editing operation with an OpenCV version of comparable work on the same sizes and
// colours. The stroke tools run through the editor's handler, which works on global state, so a
// fixture sets up the shown picture and the tool settings first. The other operations call the
// picture functions directly. Most loops keep changing one picture without restoring it, so a
// later iteration starts from the result of the one before; only the perspective pair starts from
// an untouched source each time.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kStrokePoints = 200;
constexpr int kDabs = 10000;
constexpr int kDab = 20;

// A sine wave that stays inside the picture: x runs from 300 to 5275 in steps of 25, y between 500
// and 3500. Both sides of a comparison draw these same points.
std::vector<POINT> Stroke()
{
    std::vector<POINT> points;
    for (int i = 0; i < kStrokePoints; ++i)
        points.push_back(POINT{300 + i * 25, 2000 + static_cast<int>(1500 * std::sin(i / 15.0))});
    return points;
}

// The shown picture of the quick-fix editor for the length of a benchmark.
struct ShownPicture
{
    NImageFile file;
    ShownPicture()
    {
        file.image.Create(kWidth, kHeight, 24, RGB(40, 60, 80));
        // The global points at a member of this fixture, so the fixture must outlive every use of
        // it.
        CurrentImage = &file;
        ZoomLevel = 1.0f;
        ImagePosition = POINT{0, 0};
        // The OpenCV counterparts repeat the two sizes as line thickness, 15 and 24; a change here
        // has to be made there too.
        AppSettings.EditQuickFixToolsEraserSize = 15;
        AppSettings.EditQuickFixToolsEraserColor = 0xFFFFFF;
        AppSettings.EditQuickFixToolsBlurPenSize = 24;
        AppSettings.EditQuickFixToolsBlurPenOpacity = 100;
        AppSettings.EditQuickFixToolsBlurPenEffect = 10;
        AppSettings.EditQuickFixToolsBlurPenEffectStrength = 4;
    }
    // Clears the global before the picture it points at is destroyed. The zoom and the settings
    // keep their values.
    ~ShownPicture() { CurrentImage = nullptr; }
};

void BM_EraserRelease(benchmark::State& state)
{
    // Declared before the editor, so that the shown picture is still there when the editor is
    // destroyed.
    ShownPicture shown;
    CEditQuickFixHandler editor;
    editor.SelectTool(kQuickFixEraser, false);
    const std::vector<POINT> stroke = Stroke();
    for (auto _ : state)
    {
        // Collecting the points is timed together with the release.
        for (const POINT& p : stroke)
            editor.AddEraserPoint(p);
        benchmark::DoNotOptimize(editor.DrawEraserStroke(nullptr, 0, 0, false));
        state.PauseTiming();
        // Selecting the tool again prepares the next stroke and is kept out of the measured time.
        editor.SelectTool(kQuickFixEraser, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EraserRelease)->Unit(benchmark::kMillisecond);

void BM_OpenCvPolylines(benchmark::State& state)
{
    // OpenCV stores blue first, so this is the same colour as RGB(40, 60, 80).
    cv::Mat picture(kHeight, kWidth, CV_8UC3, cv::Scalar(80, 60, 40));
    std::vector<cv::Point> stroke;
    for (const POINT& p : Stroke())
        stroke.emplace_back(p.x, p.y);
    for (auto _ : state)
    {
        // The false leaves the line open, without a segment from the last point back to the first.
        cv::polylines(picture, stroke, false, cv::Scalar(255, 255, 255), 15, cv::LINE_8);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvPolylines)->Unit(benchmark::kMillisecond);

void BM_EffectPenRelease(benchmark::State& state)
{
    ShownPicture shown;
    CEditQuickFixHandler editor;
    editor.SelectTool(kQuickFixBlurPen, false);
    const std::vector<POINT> stroke = Stroke();
    for (auto _ : state)
    {
        for (const POINT& p : stroke)
            editor.AddBlurPenPoint(p);
        benchmark::DoNotOptimize(editor.DrawBlurPenStroke(nullptr, 0, 0, false));
        state.PauseTiming();
        editor.SelectTool(kQuickFixBlurPen, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EffectPenRelease)->Unit(benchmark::kMillisecond);

void BM_OpenCvBlurAndBlend(benchmark::State& state)
{
    cv::Mat picture(kHeight, kWidth, CV_8UC3, cv::Scalar(80, 60, 40));
    // The inverse of the picture's colour, channel by channel: 255 - 80 = 175.
    cv::Mat effect(kHeight, kWidth, CV_8UC3, cv::Scalar(175, 195, 215));
    std::vector<cv::Point> stroke;
    for (const POINT& p : Stroke())
        stroke.emplace_back(p.x, p.y);
    for (auto _ : state)
    {
        // Three channels, so that the mask can be multiplied with the picture channel by channel.
        // It is made anew, as the blur and the stroke of the last round must not remain.
        cv::Mat mask(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, 0));
        cv::polylines(mask, stroke, false, cv::Scalar(255, 255, 255), 24, cv::LINE_8);
        // Softens the edge: a pixel with three white ones among its nine becomes 85.
        cv::blur(mask, mask, cv::Size(3, 3));
        // dst + (src - dst) * m / 255
        cv::Mat diff, weighted;
        // Signed 16-bit, because a difference can be negative and would be cut to 0 in 8 bits. On
        // the first pass blue differs by 95; a mask of 85 gives 95 * 85 / 255, rounded to 32, so
        // 80 becomes 112.
        cv::subtract(effect, picture, diff, cv::noArray(), CV_16SC3);
        cv::multiply(diff, mask, weighted, 1.0 / 255, CV_16SC3);
        // Goes back to 8 bits with saturation, straight into the picture.
        cv::add(picture, weighted, picture, cv::noArray(), CV_8UC3);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvBlurAndBlend)->Unit(benchmark::kMillisecond);

// The clone's dab: the source patch on white, blended through the brush mask at the cursor.
void BM_CloneDabs(benchmark::State& state)
{
    NImage picture(kWidth, kHeight, 24, RGB(40, 60, 80));
    NImage mask(kDab, kDab, 24, 0);
    // White inside the circle and black in the corners, which gives the dab its round shape.
    FillEllipseDC(mask.dc, 0, 0, kDab, kDab, RGB(255, 255, 255));
    for (auto _ : state)
    {
        for (int i = 0; i < kDabs; ++i)
        {
            // The centres stay inside the picture with room for the source, 100 pixels to the
            // right: x is at most 5799, so the source patch ends at 5909. Dab 1000 is at x = 100 +
            // 7000 % 5700 = 1400 and y = 100 + 13000 % 3700 = 2000.
            const int x = 100 + (i * 7) % (kWidth - 300), y = 100 + (i * 13) % (kHeight - 300);
            // The patch is created for each dab, so its creation is part of the cost.
            NImage patch(kDab, kDab, 24, RGB(255, 255, 255));
            StretchBlt(patch.dc, 0, 0, kDab, kDab, picture.dc, x + 100 - kDab / 2, y - kDab / 2, kDab, kDab,
                       SRCCOPY);
            picture.BlendImageWithMask(patch, mask, x - kDab / 2, y - kDab / 2);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
}
BENCHMARK(BM_CloneDabs)->Unit(benchmark::kMillisecond);

void BM_OpenCvDabs(benchmark::State& state)
{
    cv::Mat picture(kHeight, kWidth, CV_8UC3, cv::Scalar(80, 60, 40));
    cv::Mat mask(kDab, kDab, CV_8UC1, cv::Scalar(0));
    // A filled circle of radius 10 in a 20 x 20 mask; what falls outside the mask is clipped.
    cv::circle(mask, cv::Point(kDab / 2, kDab / 2), kDab / 2, cv::Scalar(255), cv::FILLED);
    for (auto _ : state)
    {
        for (int i = 0; i < kDabs; ++i)
        {
            const int x = 100 + (i * 7) % (kWidth - 300), y = 100 + (i * 13) % (kHeight - 300);
            cv::Mat patch;
            // The source rectangle has to lie inside the picture, or OpenCV throws; the ranges of
            // x and y see to that.
            picture(cv::Rect(x + 100 - kDab / 2, y - kDab / 2, kDab, kDab)).copyTo(patch);
            // A view and no copy: writing to it changes the picture.
            cv::Mat target = picture(cv::Rect(x - kDab / 2, y - kDab / 2, kDab, kDab));
            cv::Mat blended;
            cv::addWeighted(target, 0.5, patch, 0.5, 0, blended);
            // The target already has the right size and type, so copyTo writes into the picture's
            // own pixels, and only where the mask is not 0.
            blended.copyTo(target, mask);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
}
BENCHMARK(BM_OpenCvDabs)->Unit(benchmark::kMillisecond);

void BM_RedEyeCorrect(benchmark::State& state)
{
    NImage eye(2000, 2000, 24, RGB(200, 60, 40));
    for (auto _ : state)
        benchmark::DoNotOptimize(RedEyeCorrect(eye));
}
BENCHMARK(BM_RedEyeCorrect)->Unit(benchmark::kMillisecond);

void BM_OpenCvRedEye(benchmark::State& state)
{
    cv::Mat eye(2000, 2000, CV_8UC3, cv::Scalar(40, 60, 200));
    cv::Mat mask(2000, 2000, CV_8UC1, cv::Scalar(0));
    // Half axes of 1000 make the circle that fits the square; the corners stay 0 in the mask.
    cv::ellipse(mask, cv::Point(1000, 1000), cv::Size(1000, 1000), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    // The weight m of each pixel: its distance from the centre in per cent of the half side.
    cv::Mat weight(2000, 2000, CV_32FC1);
    // Distance / 10 is the percentage of the half side: 500 pixels from the centre gives 50, a
    // weight of 0.5. The corners, about 1414 away, are held at 1. The table is built once, outside
    // the timing.
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 2000; ++x)
            weight.at<float>(y, x) = std::min(100.0f, std::hypot(x - 1000.0f, y - 1000.0f) / 10.0f) / 100.0f;
    for (auto _ : state)
    {
        std::vector<cv::Mat> channels;
        cv::split(eye, channels);
        cv::Mat b, g, r, corrected, red;
        channels[0].convertTo(b, CV_32F);
        channels[1].convertTo(g, CV_32F);
        channels[2].convertTo(r, CV_32F);
        // The replacement for red is the mean of green and blue, here (60 + 40) / 2 = 50.
        corrected = (g + b) * 0.5f;
        // The centre takes the replacement in full and the rim keeps its red. Halfway out, the
        // first pass gives 50 * 0.5 + 200 * 0.5 = 125.
        red = corrected.mul(1.0f - weight) + r.mul(weight);
        red.convertTo(channels[2], CV_8U);
        cv::Mat out;
        cv::merge(channels, out);
        // Writes back through the mask, so that pixels outside the circle are left as they were.
        out.copyTo(eye, mask);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvRedEye)->Unit(benchmark::kMillisecond);

void BM_FloodFill(benchmark::State& state)
{
    NImage picture(kWidth, kHeight, 24, RGB(40, 60, 80));
    picture.FillRect(1000, 1000, 3000, 2000, RGB(200, 200, 200));
    FloodFillSettings settings;
    settings.style = 1;
    settings.tolerance = 2;
    bool light = false;
    for (auto _ : state)
    {
        // Alternates between 210 and 200, starting with 210, so that each fill really changes the
        // colour of the area it starts in.
        settings.colour1 = (light = !light) ? RGB(210, 210, 210) : RGB(200, 200, 200);
        benchmark::DoNotOptimize(FloodFillPicture(picture, POINT{2000, 2000}, settings));
    }
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond);

void BM_OpenCvFloodFill(benchmark::State& state)
{
    cv::Mat picture(kHeight, kWidth, CV_8UC3, cv::Scalar(80, 60, 40));
    // A block 3000 wide and 2000 high, 6 million pixels, with the start point inside it.
    picture(cv::Rect(1000, 1000, 3000, 2000)).setTo(cv::Scalar(200, 200, 200));
    bool light = false;
    for (auto _ : state)
    {
        const double v = (light = !light) ? 210 : 200;
        // The limits of 5 apply between neighbouring pixels. The step from the block to the
        // background is at least 120 in each channel, so the fill stops at the edge. The 8 lets it
        // spread diagonally too.
        cv::floodFill(picture, cv::Point(2000, 2000), cv::Scalar(v, v, v), nullptr, cv::Scalar(5, 5, 5),
                      cv::Scalar(5, 5, 5), 8);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvFloodFill)->Unit(benchmark::kMillisecond);

void BM_PerspectiveWarp(benchmark::State& state)
{
    NImage source(kWidth, kHeight, 24, RGB(40, 60, 80));
    for (auto _ : state)
    {
        NImage picture;
        // The warp changes its picture, so the source is copied every time; here the copy is
        // inside the measured time.
        picture.CopyFrom(source);
        // The four corner points, x before y, are the ones listed in the target array of the
        // OpenCV version below.
        benchmark::DoNotOptimize(
            picture.PerspectiveWarp(600, 300, kWidth, 0, kWidth - 400, kHeight, 0, kHeight - 200));
    }
}
BENCHMARK(BM_PerspectiveWarp)->Unit(benchmark::kMillisecond);

void BM_OpenCvWarpPerspective(benchmark::State& state)
{
    cv::Mat source(kHeight, kWidth, CV_8UC3, cv::Scalar(80, 60, 40));
    const cv::Point2f from[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    // Each entry is where the corner with the same index in the first array goes: the top left
    // moves to 600, 300 and the top right stays. The order of both arrays must agree.
    const cv::Point2f to[4] = {{600, 300}, {kWidth, 0}, {kWidth - 400, kHeight}, {0, kHeight - 200}};
    // Solved once before the loop, so only the resampling and the new output are timed.
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);
    for (auto _ : state)
    {
        cv::Mat out;
        // Output pixels that map outside the source are filled with black, the default border.
        cv::warpPerspective(source, out, transform, source.size(), cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvWarpPerspective)->Unit(benchmark::kMillisecond);
} // namespace
