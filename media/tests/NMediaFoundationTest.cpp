#include "media/NMediaFoundation.h"

#include "image/NImage.h"
#include "platform/winapi.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/media/FFmpegModule.h"
#include "platform/media/MediaFoundation.h"
#include "platform/media/VideoFrameReader.h"

#include "media/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr char kWarning[] = "Warning: NMediaFoundation InitCounter < NULL! Reseting to default value.";

struct Counts
{
    int shutdowns = 0;
    int released = 0;
};

class CountingPlayer : public NMediaFoundationPlayer
{
public:
    explicit CountingPlayer(Counts& counts) : counts(counts) {}
    ~CountingPlayer() override { ++counts.released; }
    HRESULT Shutdown() override
    {
        ++counts.shutdowns;
        return S_OK;
    }

private:
    Counts& counts;
};

// The object in a chosen state, as start-up and player creation would leave it.
class ProbedFoundation : public NMediaFoundation
{
public:
    ProbedFoundation(bool started, LONG count, Counts* playerCounts)
    {
        this->started = started;
        startUpCount = count;
        if (playerCounts)
            player = std::make_unique<CountingPlayer>(*playerCounts);
    }
    LONG Count() const { return startUpCount; }
    bool HasPlayer() const { return player != nullptr; }
};

class MediaFoundationTeardown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tvq_mf_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetModuleFileNameForTesting(Utf8ToUtf16((dir / "tvq").string()));
        SetDebugOutputSinkForTesting([](std::u16string_view) {});
    }
    void TearDown() override
    {
        SetDebugOutputSinkForTesting(nullptr);
        SetModuleFileNameForTesting(u"");
        fs::remove_all(dir);
    }
    // The warning lines in the library log so far.
    int Warnings() const
    {
        std::ifstream in(dir / "_NLogMsg.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        int n = 0;
        for (size_t at = text.find(kWarning); at != std::string::npos; at = text.find(kWarning, at + 1))
            ++n;
        return n;
    }
    fs::path dir;
};

TEST_F(MediaFoundationTeardown, ACountAlreadyAtZeroIsLoggedAndRepairedWithoutTouchingPlayerOrLibrary)
{
    for (const bool withPlayer : {false, true})
    {
        Counts counts;
        {
            ProbedFoundation foundation(true, 0, withPlayer ? &counts : nullptr);
            const LONG shutdownsBefore = tvq::media::ShutdownCallCount();
            const int warningsBefore = Warnings();
            foundation.Uninitialize();
            EXPECT_EQ(Warnings(), warningsBefore + 1) << withPlayer;
            EXPECT_EQ(foundation.Count(), 0) << withPlayer;
            EXPECT_FALSE(foundation.IsStarted()) << withPlayer;
            EXPECT_EQ(foundation.HasPlayer(), withPlayer);
            EXPECT_EQ(counts.shutdowns, 0);
            EXPECT_EQ(tvq::media::ShutdownCallCount(), shutdownsBefore) << withPlayer;

            // A second teardown, and the destructor's, do nothing.
            foundation.Uninitialize();
            EXPECT_EQ(Warnings(), warningsBefore + 1) << withPlayer;
            EXPECT_EQ(foundation.Count(), 0) << withPlayer;
            EXPECT_EQ(tvq::media::ShutdownCallCount(), shutdownsBefore) << withPlayer;
        }
        EXPECT_EQ(counts.shutdowns, 0);
        EXPECT_EQ(counts.released, withPlayer ? 1 : 0); // the member goes with the object
    }
}

TEST_F(MediaFoundationTeardown, AStartedObjectShutsItsPlayerDownThenTheLibraryOnce)
{
    struct Case
    {
        const char* what;
        bool started;
        LONG count;
        bool withPlayer;
        int libraryShutdowns;
        int playerShutdowns;
        LONG countAfter;
    } cases[] = {
        {"started, no player", true, 1, false, 1, 0, 0},
        {"started with a player", true, 1, true, 1, 1, 0},
        {"started twice over", true, 2, false, 1, 0, 1},
        {"not started", false, 1, true, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        Counts counts;
        ProbedFoundation foundation(c.started, c.count, c.withPlayer ? &counts : nullptr);
        const LONG before = tvq::media::ShutdownCallCount();
        foundation.Uninitialize();
        EXPECT_EQ(tvq::media::ShutdownCallCount() - before, c.libraryShutdowns) << c.what;
        EXPECT_EQ(counts.shutdowns, c.playerShutdowns) << c.what;
        EXPECT_EQ(counts.released, c.playerShutdowns) << c.what; // released right after its shutdown
        EXPECT_EQ(foundation.HasPlayer(), c.withPlayer && !c.started) << c.what;
        EXPECT_EQ(foundation.Count(), c.countAfter) << c.what;
        EXPECT_FALSE(foundation.IsStarted()) << c.what;
        foundation.Uninitialize();
        EXPECT_EQ(tvq::media::ShutdownCallCount() - before, c.libraryShutdowns) << c.what;
    }
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(MediaFoundationTeardown, TheDestructorIsTheTeardown)
{
    const LONG before = tvq::media::ShutdownCallCount();
    {
        ProbedFoundation foundation(true, 1, nullptr);
    }
    EXPECT_EQ(tvq::media::ShutdownCallCount() - before, 1);
    {
        NMediaFoundation fresh;
        EXPECT_FALSE(fresh.IsStarted());
    }
    EXPECT_EQ(tvq::media::ShutdownCallCount() - before, 1);
}
} // namespace

namespace
{
class Posters : public MediaFoundationTeardown
{
protected:
    static std::u16string Clip(const fs::path& dir, const std::string& name, const std::string& arguments)
    {
        return mediatest::MakeClip(dir, name, arguments, false);
    }
    std::string Log() const
    {
        std::ifstream in(dir / "_NLogMsg.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(Posters, StartUpIsCountedAndItsFailuresLogged)
{
    {
        NMediaFoundation foundation;
        const LONG before = tvq::media::StartupCallCount();
        EXPECT_TRUE(foundation.StartUp());
        EXPECT_TRUE(foundation.StartUp()); // once per object
        EXPECT_EQ(before + 1, tvq::media::StartupCallCount());
        EXPECT_FALSE(foundation.GetAudioStreams().size());
        EXPECT_TRUE(foundation.InitializePlayer(nullptr, WM_APP + 1));
        ASSERT_NE(nullptr, foundation.Player());
        const LONG shutdowns = tvq::media::ShutdownCallCount();
        EXPECT_TRUE(foundation.UninitializePlayer());
        EXPECT_EQ(shutdowns + 1, tvq::media::ShutdownCallCount());
        EXPECT_EQ(nullptr, foundation.Player());
    }
    const std::pair<HRESULT, const char*> failures[] = {
        {E_NOTIMPL, "Failed NMediaFoundation StartUp. Error Code: E_NOTIMPL"},
        {HRESULT(0xC00D36E3L), "Failed NMediaFoundation StartUp. Error Code: MF_E_BAD_STARTUP_VERSION"},
        {HRESULT(0xC00D36EFL), "Failed NMediaFoundation StartUp. Error Code: MF_E_DISABLED_IN_SAFEMODE"},
        {E_FAIL, "Failed NMediaFoundation StartUp. Error Code: hr = 0x80004005"}};
    for (const auto& [result, line] : failures)
    {
        tvq::media::SetStartupResultForTesting(result);
        NMediaFoundation foundation;
        EXPECT_FALSE(foundation.StartUp());
        EXPECT_FALSE(foundation.InitializePlayer(nullptr, WM_APP + 1));
        EXPECT_NE(std::string::npos, Log().find(line)) << line;
    }
    tvq::media::SetStartupResultForTesting(S_OK);
    EXPECT_NE(std::string::npos, Log().find("Failed NMediaFoundation InitializePlayer not active!"));
}

TEST_F(Posters, FourFramesOnlyFromAFastDrive)
{
    const std::u16string clip = Clip(dir, "poster.mp4", "-f lavfi -i testsrc=size=40x30:rate=2:duration=60 -c:v mpeg4");
    NMediaFoundation foundation;
    NImage four;
    ASSERT_TRUE(foundation.GrabFourFrameThumbnail(clip.c_str(), four));
    EXPECT_EQ(80, four.width);
    EXPECT_EQ(60, four.height);

    struct Case
    {
        bool fourFrames;
        bool slow;
        int decoder;
        int width;
    };
    const Case cases[] = {{true, false, 0, 80}, {true, true, 0, 40}, {false, false, 0, 40}, {true, false, 1, 80},
                          {true, true, 1, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fourFrames << c.slow << c.decoder);
        SetSlowDriveProbeForTesting(c.slow ? +[](const WCHAR*) { return true; } : +[](const WCHAR*) { return false; });
        NImage poster;
        ASSERT_TRUE(LoadVideoThumbnail(poster, clip.c_str(), c.fourFrames, c.decoder));
        EXPECT_EQ(c.width, poster.width);
    }
    SetSlowDriveProbeForTesting(nullptr);
    NImage none;
    EXPECT_FALSE(LoadVideoThumbnail(none, u"/no/such/clip.mp4", true, 0));
    EXPECT_FALSE(IsSlowDrive(Utf8ToUtf16(dir.string()).c_str()));
}

// A frame's rows end where the picture does: the scaler's vector code, which writes whole blocks
// past a row's end, must not reach the bytes after them (the C library's checks cannot see writes
// made inside FFmpeg, so the bytes after the rows are watched here).
TEST_F(Posters, AFrameIsConvertedWithinItsRows)
{
    const tvq::media::FFmpegEntries* module = tvq::media::FFmpegModule();
    ASSERT_NE(module, nullptr);
    for (const char* size : {"40x30", "30x20", "33x17"})
    {
        SCOPED_TRACE(size);
        const std::u16string clip = Clip(dir, std::string("rows-") + size + ".mp4",
                                         std::string("-f lavfi -i testsrc=size=") + size + ":rate=5:duration=1 -c:v mpeg4");
        tvq::media::VideoStreamFormat format;
        tvq::media::VideoOpenResult result{};
        tvq::media::FFmpegVideo* video = module->openVideo(Utf16ToUtf8(clip).c_str(), &format, &result);
        ASSERT_NE(video, nullptr);
        int64_t time = 0;
        ASSERT_TRUE(module->decodeFrame(video, &time));
        const size_t count = size_t(format.width) * size_t(format.height) * 4;
        std::vector<uint8_t> pixels(count + 256, 0xAB);
        EXPECT_TRUE(module->convertFrame(video, pixels.data(), count));
        EXPECT_TRUE(std::all_of(pixels.begin() + static_cast<std::ptrdiff_t>(count), pixels.end(),
                                [](uint8_t b) { return b == 0xAB; }))
            << "written past the frame's rows";
        EXPECT_NE(pixels[0], 0xAB) << "the frame itself is written";
        module->closeVideo(video);
    }
}
} // namespace
