#include "media/AudioExtraction.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include "media/tests/MediaTestSupport.h"
#include "media/tests/MediaToolSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using mediatest::Output;
using mediatest::Quoted;

uint32_t DwordAt(const std::vector<BYTE>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

class AudioExtraction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tvq_extract_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetModuleFileNameForTesting(Utf8ToUtf16((folder / "tvq").string()));
        SetDebugOutputSinkForTesting([this](std::u16string_view line) { log += Utf16ToUtf8(line); });
    }
    void TearDown() override
    {
        SetDebugOutputSinkForTesting(nullptr);
        SetModuleFileNameForTesting(u"");
        fs::remove_all(folder);
    }

    std::u16string Clip(const std::string& name, const std::string& arguments)
    {
        return mediatest::MakeClip(folder, name, arguments, false);
    }
    std::u16string Path(const std::string& name) const { return Utf8ToUtf16((folder / name).string()); }
    static std::string Soxi(const char* option, const std::u16string& path)
    {
        return Output(std::string("soxi ") + option + " " + Quoted(Utf16ToUtf8(path)) + " 2>&1");
    }
    // The WAV file's sizes agree with its length: data after a header of 46 bytes.
    static void ExpectWholeSizes(const std::u16string& path)
    {
        const fs::path file = Utf16ToUtf8(path);
        const uintmax_t length = fs::file_size(file);
        std::vector<BYTE> header(46);
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(header.data()), 46);
        ASSERT_GE(length, 46u);
        EXPECT_EQ(length - 8, DwordAt(header, 4));
        EXPECT_EQ(18u, DwordAt(header, 16));
        EXPECT_EQ(length - 46, DwordAt(header, 42));
    }

    fs::path folder;
    std::string log;
};

TEST_F(AudioExtraction, ALongInputGivesExactlyThirtyMinutes)
{
    // 45 minutes: one minute encoded, then repeated without encoding again.
    Clip("minute.mp3", "-f lavfi -i sine=f=440:r=8000 -t 60 -ac 1 -b:a 8k");
    const std::u16string input = Clip("long.mp3", "-stream_loop 44 -i " + Quoted((folder / "minute.mp3").string()) +
                                                      " -c copy");
    const std::u16string output = Path("long.wav");
    ASSERT_TRUE(ExtractAudioToWav(input.c_str(), output.c_str())) << log;
    EXPECT_EQ("8000\n", Soxi("-r", output));
    EXPECT_EQ("1\n", Soxi("-c", output));
    EXPECT_EQ(std::to_string(1800 * 8000) + "\n", Soxi("-s", output));
    ExpectWholeSizes(output);
}

TEST_F(AudioExtraction, TheSamplesAreThoseOfTheDecoder)
{
    const std::u16string input = Clip("tone.wav", "-f lavfi -i sine=f=300:r=22050 -t 0.5 -ac 2 -c:a pcm_s16le");
    const std::u16string output = Path("tone-out.wav");
    ASSERT_TRUE(ExtractAudioToWav(input.c_str(), output.c_str())) << log;
    EXPECT_EQ(Output("sox " + Quoted(Utf16ToUtf8(input)) + " -t raw -"),
              Output("sox " + Quoted(Utf16ToUtf8(output)) + " -t raw -"));
    ExpectWholeSizes(output);

    // The limit cuts at whole sample frames.
    ASSERT_TRUE(ExtractAudioToWav(input.c_str(), output.c_str(), 101));
    EXPECT_EQ(std::to_string(22050 * 101 / 1000) + "\n", Soxi("-s", output));
    ExpectWholeSizes(output);
}

TEST_F(AudioExtraction, AChangeOfFormatEndsTheSoundWithCorrectSizes)
{
    Clip("a.mp3", "-f lavfi -i sine=f=440:r=44100 -t 3 -ac 1 -b:a 64k -id3v2_version 0 -write_xing 0");
    Clip("b.mp3", "-f lavfi -i sine=f=880:r=22050 -t 1 -ac 1 -b:a 32k -id3v2_version 0 -write_xing 0");
    const fs::path joined = folder / "joined.mp3";
    ASSERT_EQ(0, std::system(("cat " + Quoted((folder / "a.mp3").string()) + " " + Quoted((folder / "b.mp3").string()) +
                              " > " + Quoted(joined.string()))
                                 .c_str()));
    const std::u16string output = Path("joined.wav");
    ASSERT_TRUE(ExtractAudioToWav(Utf8ToUtf16(joined.string()).c_str(), output.c_str())) << log;
    EXPECT_EQ("44100\n", Soxi("-r", output));
    // About the first three seconds: the second file's sound is not in it.
    const long samples = std::stol(Soxi("-s", output));
    EXPECT_GE(samples, 3 * 44100 - 1152);
    EXPECT_LE(samples, 3 * 44100 + 2 * 1152);
    ExpectWholeSizes(output);
}

TEST_F(AudioExtraction, FailuresAreLoggedAndAnswerFalse)
{
    const std::u16string silent = Clip("silent.mp4", "-f lavfi -i testsrc=size=64x48:rate=5 -t 1 -pix_fmt yuv420p");
    const std::u16string output = Path("out.wav");
    EXPECT_FALSE(ExtractAudioToWav(silent.c_str(), output.c_str()));
    EXPECT_NE(std::string::npos, log.find("Failed, hr = 0xC00D36B3")) << log;

    log.clear();
    const std::u16string missing = Path("missing.mp3");
    EXPECT_FALSE(ExtractAudioToWav(missing.c_str(), output.c_str()));
    EXPECT_NE(std::string::npos, log.find("Error opening input file: " + Utf16ToUtf8(missing))) << log;

    log.clear();
    const std::u16string input = Clip("tone.wav", "-f lavfi -i sine=f=300:r=8000 -t 0.1 -c:a pcm_s16le");
    const std::u16string unwritable = Path("no/folder/out.wav");
    EXPECT_FALSE(ExtractAudioToWav(input.c_str(), unwritable.c_str()));
    EXPECT_NE(std::string::npos, log.find("Cannot create output file: " + Utf16ToUtf8(unwritable))) << log;

    // Garbage is no media file.
    std::ofstream(folder / "garbage.mp3") << std::string(5000, '\x55');
    EXPECT_FALSE(ExtractAudioToWav(Path("garbage.mp3").c_str(), output.c_str()));
}
} // namespace
