// Scaling and colour adjustments on a 6000 x 4000 24-bit picture, on one thread and on all cores.
// Rates are megapixels of the source picture per second.
//
// Besides the Google Benchmark options it has two plain modes for bench/scale-vs-vips.sh:
//   bench_scale --write-picture FILE.ppm           writes the benchmark's picture
//   bench_scale --resize-ppm IN.ppm OUT.ppm W H MODE resizes a PPM picture and prints the time taken
#include "image/BufferScalers.h"
#include "image/NImage.h"
#include "image/NImageScaleEngine.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr UINT kWidth = 6000;
constexpr UINT kHeight = 4000;

struct Picture
{
    UINT width = 0;
    UINT height = 0;
    size_t stride = 0;
    std::vector<BYTE> bytes; // 24-bit rows, blue, green, red

    Picture() = default;
    Picture(UINT w, UINT h) : width(w), height(h), stride(DibStride(w, 24)), bytes(stride * h) {}
    ScalePixels View() { return {bytes.data(), width, height, stride}; }
};

// Smooth gradients with fine detail, the same on every run.
Picture MakePicture()
{
    Picture p(kWidth, kHeight);
    uint32_t noise = 12345;
    for (UINT y = 0; y < kHeight; ++y)
    {
        BYTE* row = p.bytes.data() + y * p.stride;
        for (UINT x = 0; x < kWidth; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            row[3 * x] = BYTE(std::clamp(int(x * 255 / kWidth) + grain, 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(int(y * 255 / kHeight) + grain, 0, 255));
            row[3 * x + 2] = BYTE(std::clamp(int(((x / 37 + y / 23) % 2) * 160 + 40) + grain, 0, 255));
        }
    }
    return p;
}

const Picture& SourcePicture()
{
    static const Picture picture = MakePicture();
    return picture;
}

// The picture as an image, rows bottom-up as in every NImage.
const NImage& SourceImage()
{
    static NImage image;
    if (!image.valid)
    {
        const Picture& p = SourcePicture();
        image.CreateFromBits(int(p.width), int(p.height), 24, p.bytes.data(), nullptr);
    }
    return image;
}

const char* const kModeNames[] = {"Nearest",       "AreaAverage", "BSplineBuffer", "Gaussian",
                                  "AreaAverage24", "Box",         "Bilinear",      "Bicubic",
                                  "CatmullRom",    "Lanczos3",    "BSpline",       "Blackman"};

class ThreadCount
{
public:
    explicit ThreadCount(int threads) : m_previous(omp_get_max_threads())
    {
        if (threads > 0)
            omp_set_num_threads(threads);
    }
    ~ThreadCount() { omp_set_num_threads(m_previous); }

private:
    int m_previous;
};

void SetRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// The resizer as the program calls it, into a new image; the source stays as it is.
void BenchResize(benchmark::State& state, int mode, int width, int height, int threads)
{
    NImage& source = const_cast<NImage&>(SourceImage());
    ThreadCount count(threads);
    for (auto _ : state)
    {
        NImage destination;
        source.ResizeInto(destination, width, height, mode, false);
        benchmark::DoNotOptimize(destination.pixels);
    }
    SetRate(state);
}

// The quick box operation behind the viewer and the thumbnails.
void BenchQuickBox(benchmark::State& state, int width, int height)
{
    NImage& source = const_cast<NImage&>(SourceImage());
    for (auto _ : state)
    {
        NImage destination;
        source.ResizeImageReturnNew(destination, width, height);
        benchmark::DoNotOptimize(destination.pixels);
    }
    SetRate(state);
}

template <class Operation> void BenchAdjust(benchmark::State& state, Operation operation, int threads)
{
    NImage image;
    image.CopyFrom(SourceImage());
    ThreadCount count(threads);
    for (auto _ : state)
    {
        operation(image);
        benchmark::DoNotOptimize(image.pixels);
    }
    SetRate(state);
}

void RegisterAll()
{
    const std::pair<int, int> targets[] = {{256, 171}, {1920, 1280}};
    for (int threads : {1, 0})
    {
        const std::string cores = threads == 1 ? "1-thread" : "all-cores";
        for (int mode = 0; mode <= 11; ++mode)
            for (auto [w, h] : targets)
            {
                const std::string name = "Resize/" + std::to_string(mode) + "-" + kModeNames[mode] + "/" +
                                         std::to_string(w) + "x" + std::to_string(h) + "/" + cores;
                benchmark::RegisterBenchmark(name.c_str(), BenchResize, mode, w, h, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.3);
            }
    }
    for (auto [w, h] : targets)
    {
        const std::string name = "QuickBox/" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), BenchQuickBox, w, h)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }

    using Op = void (*)(NImage&);
    const std::pair<const char*, Op> adjustments[] = {
        {"Brightness", [](NImage& i) { i.AdjustBrightness(1); }},
        {"Contrast", [](NImage& i) { i.AdjustContrast(10); }},
        {"Gamma", [](NImage& i) { i.AdjustGamma(1.1); }},
        {"RGB", [](NImage& i) { i.AdjustRGB(1, -1, 2); }},
        {"Saturation", [](NImage& i) { i.AdjustSaturation(20); }},
        {"Hue", [](NImage& i) { i.AdjustHue(15); }},
        {"Filter1-Smooth", [](NImage& i) { i.ApplyKernelFilter(1); }},
        {"Filter2-SmoothStrong", [](NImage& i) { i.ApplyKernelFilter(2); }},
        {"Filter6-Edges", [](NImage& i) { i.ApplyKernelFilter(6); }},
        {"Filter10-Dilation", [](NImage& i) { i.ApplyKernelFilter(10); }},
    };
    for (int threads : {1, 0})
        for (auto [label, op] : adjustments)
        {
            const std::string name =
                std::string("Adjust/") + label + "/" + (threads == 1 ? "1-thread" : "all-cores");
            benchmark::RegisterBenchmark(name.c_str(), BenchAdjust<Op>, op, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3);
        }
}

// A binary PPM (P6, maxval 255) mapped from its file, as vips maps its own format. Its rows are taken as
// they stand, top row first and red before blue, which scaling does not mind as long as the result is
// written back the same way (WritePpm with asStored).
class MappedPpm
{
public:
    explicit MappedPpm(const char* path)
    {
        const int fd = ::open(path, O_RDONLY);
        if (fd < 0)
            return;
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
        {
            m_size = static_cast<size_t>(info.st_size);
            void* map = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            m_data = map == MAP_FAILED ? nullptr : static_cast<const BYTE*>(map);
        }
        ::close(fd);
        if (m_data)
            ParseHeader();
    }
    ~MappedPpm()
    {
        if (m_data)
            ::munmap(const_cast<BYTE*>(m_data), m_size);
    }
    MappedPpm(const MappedPpm&) = delete;
    MappedPpm& operator=(const MappedPpm&) = delete;

    bool Valid() const { return m_rows != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t RowBytes() const { return 3 * size_t(m_width); }
    const BYTE* Rows() const { return m_rows; }

private:
    // "P6", width, height, 255, each after white space, then one white-space byte and the rows.
    void ParseHeader()
    {
        size_t at = 2;
        unsigned fields[3] = {};
        if (m_size < 3 || m_data[0] != 'P' || m_data[1] != '6')
            return;
        for (unsigned& field : fields)
        {
            while (at < m_size && std::isspace(m_data[at]))
                ++at;
            while (at < m_size && std::isdigit(m_data[at]) && field < 100000)
                field = field * 10 + unsigned(m_data[at++] - '0');
        }
        if (fields[0] == 0 || fields[1] == 0 || fields[2] != 255 || at >= m_size ||
            (m_size - at - 1) / (3 * size_t(fields[0])) < fields[1])
            return;
        m_width = int(fields[0]);
        m_height = int(fields[1]);
        m_rows = m_data + at + 1;
    }

    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    const BYTE* m_rows = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// Rows from the top; asStored writes rows in the order and channel order they are held in.
bool WritePpm(const char* path, const BYTE* rows, int width, int height, size_t stride, bool asStored)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file)
        return false;
    std::fprintf(file.get(), "P6\n%d %d\n255\n", width, height);
    std::vector<BYTE> row(3 * static_cast<size_t>(width));
    for (int top = 0; top < height; ++top)
    {
        const BYTE* in = rows + size_t(top) * stride;
        if (asStored)
            std::memcpy(row.data(), in, row.size());
        else
            for (int x = 0; x < width; ++x)
            {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
    }
    return true;
}

int ResizePpm(const char* in, const char* out, int width, int height, int mode)
{
    const MappedPpm source(in);
    if (!source.Valid() || mode < 0 || mode > 11 || width < 1 || height < 1)
    {
        std::fprintf(stderr, "cannot read %s as a binary PPM picture, or no such size or mode\n", in);
        return 1;
    }
    NImage destination;
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    if (source.RowBytes() % 4 == 0)
    {
        // What NImage::ResizeInto does for a 24-bit picture, with the picture where the file is mapped.
        done = destination.Create(width, height, 24, 0);
        const ScalePixels from{const_cast<BYTE*>(source.Rows()), UINT(source.Width()), UINT(source.Height()),
                               source.RowBytes()};
        if (done && mode < 5)
            ScaleBufferFast(destination.pixels, UINT(width), UINT(height), from.pixels, from.width,
                            from.height, 24, BYTE(mode));
        else if (done)
        {
            const auto kernel = CreateScaleFilter(mode);
            const ScalePixels to{destination.pixels, UINT(width), UINT(height), destination.stride};
            done = NImageScaleEngine(kernel.get()).ScaleBuffer(from, to, 3);
        }
    }
    else
    {
        // Rows that are not whole words: an image made from a padded copy.
        NImage image;
        done = image.Create(source.Width(), source.Height(), 24, 0);
        for (int r = 0; done && r < source.Height(); ++r)
            std::memcpy(image.Row(r), source.Rows() + size_t(r) * source.RowBytes(), source.RowBytes());
        done = done && image.ResizeInto(destination, width, height, mode, false);
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!done ||
        !WritePpm(out, destination.pixels, destination.width, destination.height, destination.stride, true))
    {
        std::fprintf(stderr, "resize or write failed\n");
        return 1;
    }
    std::printf("mode %d %dx%d -> %dx%d on %d threads: %.1f ms\n", mode, source.Width(), source.Height(),
                width, height, omp_get_max_threads(),
                std::chrono::duration<double, std::milli>(stop - start).count());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-picture") == 0)
    {
        const Picture& p = SourcePicture();
        return WritePpm(argv[2], p.bytes.data(), int(p.width), int(p.height), p.stride, false) ? 0 : 1;
    }
    if (argc == 7 && std::strcmp(argv[1], "--resize-ppm") == 0)
        return ResizePpm(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));

    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
