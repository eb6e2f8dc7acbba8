// NString costs that callers feel: formatting log lines, growing a text one piece at a
// time (one exact reallocation per step) and splitting stored lists.
#include "base/NString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void FormatLogLine(benchmark::State& state)
{
    NString line;
    for (auto _ : state)
    {
        line.Format(u"%s: %d x %d, %d bpp, %.2f s (%s)", u"NImageFileJPG::Load", 4032, 3024, 24, 0.37,
                    u"/home/user/Pictures/2024/holiday/IMG_4711.JPG");
        benchmark::DoNotOptimize(static_cast<const WCHAR*>(line));
    }
}
BENCHMARK(FormatLogLine);

// The work buffer grows by 128 units per attempt, so long results cost many attempts.
void FormatLongText(benchmark::State& state)
{
    const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
    NString result;
    for (auto _ : state)
    {
        result.Format(u"<%s>", text.c_str());
        benchmark::DoNotOptimize(static_cast<const WCHAR*>(result));
    }
}
BENCHMARK(FormatLongText)->Arg(100)->Arg(1000)->Arg(4000)->Arg(16000);

void AppendInLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        NString text;
        for (int64_t i = 0; i < state.range(0); ++i)
            text += u"item;";
        benchmark::DoNotOptimize(static_cast<const WCHAR*>(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AppendInLoop)->Arg(10)->Arg(100)->Arg(1000);

void SplitList(benchmark::State& state)
{
    NString list;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        if (i)
            list += u'|';
        list += u"/home/user/Pictures/folder";
    }
    std::vector<NString> pieces;
    for (auto _ : state)
    {
        list.Split(pieces, u'|');
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SplitList)->Arg(10)->Arg(100)->Arg(1000);
} // namespace
