/*
 * Checks the video writers from their profile text up to finished files. One group of tests builds
 * WMV profile text from size, frame rate and options and looks for the exact attributes in it. The
 * fixture tests then write WMV and AVI files into a temporary folder, in the order Initialize,
 * SetVideoFormat, WriteFrame, End, and have ffprobe and ffmpeg read them back, so the writers are
 * judged by other programs. The last test feeds the same profile texts, whole and damaged, to the
 * profile manager.
 */
#include "media/NVideoFileAVI.h"
#include "media/NVideoFileWMV.h"
#include "media/NWaveFile.h"

#include "platform/kernel/Utf.h"
#include "platform/media/WindowsMedia.h"

#include "media/tests/MediaToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using mediatest::FileBytes;
using mediatest::Output;
using mediatest::Picture;
using mediatest::Quoted;

// An empty NString is replaced by a literal, so the view never depends on the pointer that an
// empty string converts to.
std::string Text(const NString& text) { return Utf16ToUtf8(U16View(text.IsEmpty() ? u"" : (const WCHAR*)text)); }

// The braces zero every field first, so sound stays off unless a caller sets it, and the profile
// comes from the video-only template.
VideoFileOptions Options(int preset, int bitRateIndex = 0, int codec = 0)
{
    VideoFileOptions options{};
    options.videoPreset = preset;
    options.videoBitRateIndex = bitRateIndex;
    options.videoCodecIndex = codec;
    return options;
}

// Video stays at preset 0 with bit rate index and codec 0, so two texts made here with the same
// size and frame rate can differ only in their audio part.
VideoFileOptions SoundOptions(int audioFormat, int rateChoice)
{
    VideoFileOptions options = Options(0);
    options.withSound = 1;
    options.audioFormat = audioFormat;
    options.audioRateChoice = rateChoice;
    return options;
}

// Only text is made here: no writer, file or profile manager takes part, so a failing profile test
// points at the text builder alone.
std::string Profile(int width, int height, int fps, const VideoFileOptions& options)
{
    return Text(MakeWmvProfileText(width, height, fps, options));
}

// A plain, case-sensitive substring search. Callers include the closing quote of a value, because
// without it a search for 100000 would also be satisfied by 1000000.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Crosses each fixed preset with each pixel class. The bit rate must follow both, while quality
// and frame time must follow the preset alone. The frame rate passed is 25 throughout, yet no row
// expects 400000, the frame time that 25 gives under the custom preset: these presets ignore the
// argument.
TEST(WmvProfile, EveryPresetGivesItsBitRateQualityAndFrameTimeByPixelClass)
{
    // One size in each pixel class: up to 500,000, 900,000, 2,000,000, 5,000,000 pixels, larger.
    const int sizes[5][2] = {{800, 480}, {1280, 700}, {1600, 1200}, {1920, 1080}, {3840, 2160}};
    // The rates stand in the same order as the sizes above, so one index picks both. Preset 2 is
    // left out because it takes its values from the options and has its own test.
    struct Preset
    {
        int preset;
        const char* rates[5];
        const char* quality;
        const char* frameTime;
    };
    // Frame times are in units of 100 ns: 1000000 is 100 ms, or 10 frames a second, and 500000 is
    // 20 frames a second.
    const Preset presets[] = {
        {0, {"500000", "800000", "1000000", "1500000", "2000000"}, "80", "1000000"},
        {1, {"800000", "1000000", "1500000", "2000000", "4000000"}, "77", "500000"},
        {3, {"1500000", "2000000", "2500000", "3500000", "8000000"}, "77", "416700"},
        {4, {"2500000", "3000000", "4000000", "6000000", "12000000"}, "77", "416700"},
    };
    for (const Preset& p : presets)
        for (int c = 0; c < 5; ++c)
        {
            // The width is enough to name the size in a failure message, as no two sizes share
            // one.
            SCOPED_TRACE(std::to_string(p.preset) + " " + std::to_string(sizes[c][0]));
            const std::string text = Profile(sizes[c][0], sizes[c][1], 25, Options(p.preset));
            EXPECT_TRUE(Has(text, std::string("bitrate=\"") + p.rates[c] + "\""));
            EXPECT_TRUE(Has(text, std::string("dwbitrate=\"") + p.rates[c] + "\""));
            EXPECT_TRUE(Has(text, std::string("quality=\"") + p.quality + "\""));
            EXPECT_TRUE(Has(text, std::string("avgtimeperframe=\"") + p.frameTime + "\""));
            EXPECT_TRUE(Has(text, "bicompression=\"WMV1\""));
            EXPECT_TRUE(Has(text, "biwidth=\"" + std::to_string(sizes[c][0]) + "\" biheight=\"" +
                                      std::to_string(sizes[c][1]) + "\""));
            // Placeholders in the template begin with a dollar sign, so one left over means that a
            // value was not filled in.
            EXPECT_FALSE(Has(text, "$"));
        }
    // The sizes the slideshow uses most, at the class borders.
    EXPECT_TRUE(Has(Profile(1920, 1080, 25, Options(0)), "bitrate=\"1500000\""));
    // 1280 x 720 is 921,600 pixels, just over the 900,000 border, so it gets the third rate. The
    // 1280 x 700 of the table is 896,000 pixels and gets the second, 800000.
    EXPECT_TRUE(Has(Profile(1280, 720, 25, Options(0)), "bitrate=\"1000000\""));
    // 800 x 480 is 384,000 pixels and stays in the lowest class.
    EXPECT_TRUE(Has(Profile(800, 480, 25, Options(0)), "bitrate=\"500000\""));
}

// Preset 2 reads its values from the arguments instead of a fixed row. Each loop varies one input
// and holds the others, and each index is also tried one past its table, where the placeholder
// must stay in the text.
TEST(WmvProfile, TheCustomPresetTakesFrameRateBitRateIndexAndCodec)
{
    // Mostly 10,000,000 divided by the frame rate with the fraction dropped: 15 gives 666666 and
    // 60 gives 166666. The exception is 24, which gives 416700, the value presets 3 and 4 use, and
    // not 416666.
    const std::pair<int, const char*> frameTimes[] = {{1, "10000000"}, {5, "2000000"}, {10, "1000000"},
                                                      {15, "666666"}, {20, "500000"},  {24, "416700"},
                                                      {30, "333333"}, {60, "166666"},  {25, "400000"}};
    for (const auto& [fps, time] : frameTimes)
        EXPECT_TRUE(Has(Profile(640, 480, fps, Options(2)), std::string("avgtimeperframe=\"") + time + "\"")) << fps;
    // The position in this list is the bit rate index, so the order is part of what is tested:
    // inserting a rate in the middle would change the meaning of indexes held by callers.
    const char* rates[19] = {"100000",   "200000",   "400000",   "500000",   "600000",   "800000",  "1000000",
                             "1500000",  "2000000",  "3000000",  "4000000",  "6000000",  "8000000", "10000000",
                             "12000000", "16000000", "20000000", "25000000", "30000000"};
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(Has(Profile(640, 480, 25, Options(2, i)), std::string("bitrate=\"") + rates[i] + "\"")) << i;
    // Index 18 is the last one. With 19 no rate is chosen and the placeholder remains, which the
    // writer test further down uses to make Initialize fail.
    EXPECT_TRUE(Has(Profile(640, 480, 25, Options(2, 19)), "bitrate=\"$BITRATE\""));
    // The first group of each subtype is the codec's four letters read as a little-endian number,
    // so 31564D57 is the bytes 57 4D 56 31, or WMV1. Subtype and compression name must therefore
    // change together.
    const std::pair<const char*, const char*> codecs[] = {{"{31564D57-0000-0010-8000-00AA00389B71}", "WMV1"},
                                                          {"{32564D57-0000-0010-8000-00AA00389B71}", "WMV2"},
                                                          {"{33564D57-0000-0010-8000-00AA00389B71}", "WMV3"},
                                                          {"{3253534D-0000-0010-8000-00AA00389B71}", "MSS2"},
                                                          {"{31435657-0000-0010-8000-00AA00389B71}", "WVC1"}};
    for (int i = 0; i < 5; ++i)
    {
        // Bit rate index 3 is a valid one, so the codec index is the only thing that varies here.
        const std::string text = Profile(640, 480, 25, Options(2, 3, i));
        EXPECT_TRUE(Has(text, std::string("subtype=\"") + codecs[i].first + "\"")) << i;
        EXPECT_TRUE(Has(text, std::string("bicompression=\"") + codecs[i].second + "\"")) << i;
    }
    // Five codecs are known, 0 to 4, so index 5 leaves its placeholder just as a bit rate index
    // that is too high does.
    EXPECT_TRUE(Has(Profile(640, 480, 25, Options(2, 3, 5)), "bicompression=\"$CODEC\""));
}

// Audio format and rate choice together select a full set of numbers for the audio stream. Formats
// 0 to 4 are tried with choice 0 only; formats 5 and 6 are tried with several choices, including
// one that has no rate of its own.
TEST(WmvProfile, SoundRowsAndRateChoicesFillTheAudioStream)
{
    // One expected audio setting. The values are kept as text because they are compared with
    // attributes in the profile, digit for digit.
    struct Row
    {
        int format;
        int choice;
        const char* bitRate;
        const char* sampleSize;
        const char* bytesPerSecond;
        const char* channels;
        const char* rate;
        const char* codecData;
    };
    // Bytes per second is the bit rate divided by eight in each row, for example 128040 / 8 =
    // 16005. Choice 9 of format 5 gives the same row as choice 2, and choice 7 of format 6 gives
    // 128016: an unknown choice falls back to about 128 kbit/s instead of leaving placeholders.
    const Row rows[] = {
        {0, 0, "10024", "407", "1253", "1", "11025", "00220000260000000000"},
        {1, 0, "16024", "651", "2003", "1", "22050", "004400000F0000000000"},
        {2, 0, "16024", "651", "2003", "1", "22050", "004400000F0000000000"},
        {3, 0, "32048", "744", "4006", "2", "22050", "00440000170000000000"},
        {4, 0, "64040", "1487", "8005", "2", "44100", "008800000F0000000000"},
        {5, 0, "64024", "2973", "8003", "2", "44100", "008800000F0000000000"},
        {5, 1, "96024", "4459", "12003", "2", "44100", "008800000F0000000000"},
        {5, 2, "128040", "2973", "16005", "2", "44100", "008800000F0000000000"},
        {5, 3, "192016", "8917", "24002", "2", "44100", "008800000F0000000000"},
        {5, 4, "256032", "5945", "32004", "2", "44100", "008800000F0000000000"},
        {5, 5, "320032", "7431", "40004", "2", "44100", "008800000F0000000000"},
        {5, 9, "128040", "2973", "16005", "2", "44100", "008800000F0000000000"},
        {6, 0, "64008", "2731", "8001", "2", "48000", "008800000F0000000000"},
        {6, 1, "96000", "4096", "12000", "2", "48000", "008800000F0000000000"},
        {6, 3, "192000", "8192", "24000", "2", "48000", "008800000F0000000000"},
        {6, 4, "256032", "8192", "32004", "2", "48000", "008800000F0000000000"},
        {6, 5, "320032", "8192", "40004", "2", "48000", "008800000F0000000000"},
        {6, 7, "128016", "5462", "16002", "2", "48000", "008800000F0000000000"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.format) + "/" + std::to_string(r.choice));
        const std::string text = Profile(640, 480, 25, SoundOptions(r.format, r.choice));
        EXPECT_TRUE(Has(text, std::string("inputname=\"Audio409\" bitrate=\"") + r.bitRate + "\""));
        EXPECT_TRUE(Has(text, std::string("lsamplesize=\"") + r.sampleSize + "\""));
        // The attributes are matched as one run, so their order and spacing count too. The sample
        // size appears a second time as the block alignment, and the two must agree.
        EXPECT_TRUE(Has(text, std::string("nChannels=\"") + r.channels + "\" nSamplesPerSec=\"" + r.rate +
                                  "\" nAvgBytesPerSec=\"" + r.bytesPerSecond + "\" nBlockAlign=\"" + r.sampleSize +
                                  "\" wBitsPerSample=\"16\" codecdata=\"" + r.codecData + "\""));
        EXPECT_FALSE(Has(text, "$"));
    }
    // The sound template: audio first as stream 1, video as stream 2; a format above 6 fills nothing.
    const std::string sound = Profile(640, 480, 25, SoundOptions(4, 0));
    EXPECT_TRUE(Has(sound, "name=\"Kest Video Audio\""));
    // If the audio stream were missing, find would return npos, the largest value, and the
    // comparison would fail, so this also proves that the audio stream is there.
    EXPECT_LT(sound.find("streamname=\"Audio Stream\""), sound.find("streamname=\"Video Stream\""));
    EXPECT_TRUE(Has(sound, "majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\""));
    EXPECT_TRUE(Has(Profile(640, 480, 25, SoundOptions(7, 0)), "$AUDIOBITRATE"));

    // Without the sound flag: the video-only template, no audio placeholder or stream.
    VideoFileOptions silent = SoundOptions(4, 0);
    // The audio format stays set to 4, so this shows that the flag alone decides whether the text
    // has sound.
    silent.withSound = 0;
    const std::string video = Profile(640, 480, 25, silent);
    EXPECT_TRUE(Has(video, "<profile version=\"589824\" storageformat=\"1\" name=\"Kest Video (CBR)\" description=\"\">"));
    EXPECT_TRUE(Has(video, "majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\""));
    // The search is case-sensitive: the capitals catch placeholders such as $AUDIOBITRATE, and the
    // next check catches the stream's name.
    EXPECT_FALSE(Has(video, "AUDIO"));
    EXPECT_FALSE(Has(video, "Audio Stream"));
    EXPECT_FALSE(Has(video, "$"));
}

// Gives each test an empty folder of its own for real output files, and the tools to look into
// them. Writers take UTF-16 paths while the command line tools take UTF-8, so the helpers convert
// between the two.
class VideoWriters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time from writing into each
        // other's folder.
        folder = fs::temp_directory_path() / ("tvq_writers_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    // GoogleTest calls this after a failed ASSERT as well, so files from a test that stopped early
    // do not stay behind.
    void TearDown() override { fs::remove_all(folder); }

    std::u16string Path(const std::string& name) const { return Utf8ToUtf16((folder / name).string()); }

    // ffprobe's answer for the streams: one line per stream with the entries, comma-separated.
    static std::string Streams(const std::u16string& path, const std::string& entries, bool count = false)
    {
        // With -count_frames ffprobe reads the streams through and can report nb_read_frames as a
        // real count, not a number taken from a header. It costs time, so it is asked for only
        // where frames are compared. The p=0 drops the section name from each line.
        return Output("ffprobe -v error " + std::string(count ? "-count_frames " : "") + "-show_entries stream=" +
                      entries + " -of csv=p=0 " + Quoted(Utf16ToUtf8(path)));
    }
    // Every frame of the first video stream, as bgr24 rows from the top.
    static std::string Frames(const std::u16string& path)
    {
        // Passthrough stops ffmpeg from repeating or dropping frames to even out the rate. Without
        // it the byte count would not tell how many frames the writer stored.
        return Output("ffmpeg -v error -i " + Quoted(Utf16ToUtf8(path)) +
                      " -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt bgr24 -");
    }

    // Valid from SetUp to TearDown; Path builds on it, so paths cannot be made in a fixture's
    // constructor.
    fs::path folder;
};

// Writes three seconds of video, 75 frames 40 ms apart, with sound, once for codec index 0 and
// once for 2. Both rounds use the same path, so the second must replace the first, and the frames
// decoded at the end come from codec 2.
TEST_F(VideoWriters, AWmvWithSoundIsAsfWithWindowsMediaVideoAndAudioOfItsSizeAndFrames)
{
    constexpr int kWidth = 176, kHeight = 144;
    const std::u16string path = Path("show.wmv");
    for (int codec : {0, 2})
    {
        SCOPED_TRACE(codec);
        // Audio format 4 is 44,100 Hz stereo, which the sound buffer below has to match. The
        // custom preset with bit rate index 8 asks for 2,000,000 bits a second.
        VideoFileOptions options = SoundOptions(4, 0);
        options.videoPreset = 2;
        options.videoBitRateIndex = 8;
        options.videoCodecIndex = codec;
        {
            NVideoFileWMV writer;
            // Initialize has to come first, as it loads the profile that SetVideoFormat works on.
            // The status is streamed into the assertion so a failure shows the writer's own
            // reason.
            ASSERT_TRUE(writer.Initialize(path.c_str(), kWidth, kHeight, 25, options)) << Text(writer.Status());
            EXPECT_EQ("Initialize started", Text(writer.Status()));
            ASSERT_TRUE(writer.SetVideoFormat(kWidth, kHeight, 24)) << Text(writer.Status());
            const std::vector<BYTE> sound(44100 * 4 / 5, 0); // 200 ms of stereo 16-bit silence
            for (int frame = 0; frame < 75; ++frame)
            {
                // Integer division changes the picture once a second: frames 0 to 24 show picture
                // 0, 25 to 49 picture 1, and 50 to 74 picture 2.
                const std::vector<BYTE> picture = Picture(kWidth, kHeight, frame / 25);
                ASSERT_TRUE(writer.WriteFrame(kWidth, kHeight, picture.data(), 24, DWORD(frame * 40)));
                // Five frames last 200 ms, the length of one sound buffer, so the 15 buffers cover
                // the same three seconds as the video without gap or overlap.
                if (frame % 5 == 0)
                {
                    ASSERT_TRUE(writer.WriteAudioSample(sound.data(), DWORD(sound.size()), DWORD(frame * 40)));
                }
            }
            // The file is finished and the writer destroyed at the end of this block, before
            // ffprobe opens the file.
            EXPECT_TRUE(writer.End()) << Text(writer.Status());
            writer.Close();
        }
        EXPECT_EQ("asf\n", Output("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                                  Quoted(Utf16ToUtf8(path))));
        // ffprobe prints fields in its own order, not in the order requested, which is why the
        // codec name comes before the type in the expected text.
        const std::string streams = Streams(path, "codec_type,codec_name,width,height,nb_read_frames", true);
        // WMV3 has no encoder here: its profile is written as wmv2.
        EXPECT_TRUE(Has(streams, codec == 0 ? "wmv1,video,176,144,75" : "wmv2,video,176,144,75")) << streams;
        EXPECT_TRUE(Has(streams, "wmav2,audio")) << streams;
        EXPECT_TRUE(Has(Streams(path, "codec_tag"), "0x0161")) << Streams(path, "codec_tag");
    }

    // Frames decoded again equal the pictures within the codec's tolerance.
    const std::string frames = Frames(path);
    // Rows of bgr24 output have no padding, so a frame is exactly 176 * 144 * 3 = 76,032 bytes and
    // frame n starts at n times that.
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    // Must stop the test on failure, because the loop below points straight into this buffer, up
    // to the end of frame 74.
    ASSERT_EQ(75 * frameBytes, frames.size());
    // One frame out of each second, so all three pictures are compared and a shift by a whole
    // second would show.
    for (int frame : {0, 30, 74})
        EXPECT_LT(mediatest::MeanDifference(Picture(kWidth, kHeight, frame / 25),
                                            reinterpret_cast<const BYTE*>(frames.data()) + frame * frameBytes, kWidth,
                                            kHeight),
                  10.0)
            << frame;
}

// Goes through the failures in the order a writer meets them: no Initialize, a profile that does
// not load, a file that cannot be created, then bad frames. Each one must leave its own status
// text.
TEST_F(VideoWriters, WmvFailuresLeaveTheirReasonAndNoFile)
{
    // SetVideoFormat without a preceding Initialize has no video properties to work on and must
    // return false.
    NVideoFileWMV early;
    EXPECT_FALSE(early.SetVideoFormat(320, 240, 24));
    EXPECT_EQ("m_pVideoProps Null", Text(early.Status()));

    NVideoFileWMV placeholder;
    // Bit rate index 19 leaves $BITRATE in the profile text, so the profile cannot be loaded. This
    // happens before any output file is created.
    EXPECT_FALSE(placeholder.Initialize(Path("never.wmv").c_str(), 320, 240, 25, Options(2, 19)));
    EXPECT_EQ("Unable to Load System Profile", Text(placeholder.Status()));
    EXPECT_FALSE(fs::exists(folder / "never.wmv"));

    // A folder that does not exist: writing cannot begin, and no file appears.
    const std::u16string unwritable = Path("missing/out.wmv");
    NVideoFileWMV writer;
    // Initialize succeeds even with an impossible path: the output is not opened until
    // SetVideoFormat, so a caller must check both results.
    ASSERT_TRUE(writer.Initialize(unwritable.c_str(), 320, 240, 25, Options(0)));
    EXPECT_FALSE(writer.SetVideoFormat(320, 240, 24));
    EXPECT_EQ("Unable to Initialize Writing", Text(writer.Status()));
    // After a failed SetVideoFormat, frames are refused as well, even with a valid picture.
    EXPECT_FALSE(writer.WriteFrame(320, 240, Picture(320, 240, 0).data(), 24, 0));

    // A frame of no bytes gets no sample: the writer says so rather than claim it was written.
    const std::u16string path = Path("empty-frame.wmv");
    NVideoFileWMV sampleless;
    ASSERT_TRUE(sampleless.Initialize(path.c_str(), 320, 240, 25, Options(0)));
    ASSERT_TRUE(sampleless.SetVideoFormat(320, 240, 24));
    EXPECT_FALSE(sampleless.WriteFrame(0, 0, nullptr, 24, 0));
    EXPECT_EQ("Unable to Allocate Sample", Text(sampleless.Status()));
    // A picture of the wrong size is refused by the writer: its text is kept, writing goes on.
    const std::vector<BYTE> small = Picture(16, 16, 0);
    // The return value is true although the frame was refused. Only the status tells the
    // difference, so a caller who needs to know about each frame has to read it.
    EXPECT_TRUE(sampleless.WriteFrame(16, 16, small.data(), 24, 40));
    EXPECT_EQ("Unable to Write Frame", Text(sampleless.Status()));
}

// Runs the same two-picture clip through each compressor code. What can change between rounds is
// the codec ffprobe finds, the tag stored in the file and how closely the decoded pixels match.
TEST_F(VideoWriters, AnAviPerCompressorHasItsCodecTagAndOneStream)
{
    // The requested code, then the codec name and the tag that ffprobe reports. Uncompressed video
    // is stored with a tag of four zero bytes, which ffprobe prints as [0] four times.
    const struct
    {
        const char* fourCC;
        const char* codec;
        const char* tag;
    } cases[] = {{"MJPG", "mjpeg", "MJPG"}, {"XVID", "mpeg4", "XVID"}, {"DIVX", "mpeg4", "DIVX"},
                 {"DX50", "mpeg4", "DX50"}, {"FMP4", "mpeg4", "FMP4"}, {"MP4V", "mpeg4", "MP4V"},
                 {"DIB ", "rawvideo", "[0][0][0][0]"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fourCC);
        const std::u16string path = Path("clip.avi");
        VideoFileOptions options{};
        // Copies the four letters without the terminator. The trailing space of "DIB " is part of
        // the code.
        std::memcpy(&options.aviFourCC, c.fourCC, 4);
        const std::vector<BYTE> first = Picture(160, 120, 0);
        const std::vector<BYTE> second = Picture(160, 120, 3);
        {
            NVideoFileAVI writer;
            ASSERT_TRUE(writer.Initialize(path.c_str(), 160, 120, 25, options));
            ASSERT_TRUE(writer.SetVideoFormat(160, 120, 24)) << Text(writer.Status());
            // Time 0 is slot 0. At 25 frames a second a slot lasts 40 ms, so the next picture, at
            // 1000 ms, is 25 slots later.
            ASSERT_TRUE(writer.WriteFrame(160, 120, first.data(), 24, 0));
            // The second picture fills every slot before its time: frames 1 to 24.
            ASSERT_TRUE(writer.WriteFrame(160, 120, second.data(), 24, 1000));
            EXPECT_TRUE(writer.End());
            writer.Close();
        }
        // Two calls to WriteFrame give 25 frames: the first picture once and the second 24 times.
        EXPECT_EQ(std::string(c.codec) + "," + c.tag + ",160,120,25\n",
                  Streams(path, "codec_name,codec_tag_string,width,height,nb_read_frames", true));
        if (std::strcmp(c.fourCC, "DX50") == 0 || std::strcmp(c.fourCC, "FMP4") == 0)
            continue; // the same encoder as XVID: its tag is what differs
        const std::string frames = Frames(path);
        const size_t frameBytes = 160 * 120 * 3;
        ASSERT_EQ(25 * frameBytes, frames.size());
        const auto* decoded = reinterpret_cast<const BYTE*>(frames.data());
        // Uncompressed frames must come back exactly, so their tolerance is zero, and the checks
        // use less-or-equal because a strict comparison could never pass.
        const double tolerance = std::strcmp(c.codec, "rawvideo") == 0 ? 0.0 : 6.0;
        EXPECT_LE(mediatest::MeanDifference(first, decoded, 160, 120), tolerance);
        // The first, a middle and the last of the filled slots.
        for (int frame : {1, 12, 24})
            EXPECT_LE(mediatest::MeanDifference(second, decoded + frame * frameBytes, 160, 120), tolerance) << frame;
    }
}

// The AVI writer, too, accepts any options in Initialize and finds an unknown compressor or a bad
// path only in SetVideoFormat.
TEST_F(VideoWriters, AnUnknownCompressorOrAnUnwritableFileFailsWithItsTextAndNoFile)
{
    VideoFileOptions options{};
    std::memcpy(&options.aviFourCC, "ABCD", 4);
    {
        NVideoFileAVI writer;
        ASSERT_TRUE(writer.Initialize(Path("unknown.avi").c_str(), 160, 120, 25, options));
        EXPECT_FALSE(writer.SetVideoFormat(160, 120, 24));
        EXPECT_EQ("Unable to Create Compressed Stream: Check your CODEC options", Text(writer.Status()));
        EXPECT_FALSE(writer.WriteFrame(160, 120, Picture(160, 120, 0).data(), 24, 0));
    }
    // Looked at after the writer is gone, so a file left behind or created while it was being
    // destroyed would also be found.
    EXPECT_FALSE(fs::exists(folder / "unknown.avi"));

    std::memcpy(&options.aviFourCC, "MJPG", 4);
    // A new writer with a valid compressor, so the missing folder is the only cause of failure
    // left.
    NVideoFileAVI writer;
    ASSERT_TRUE(writer.Initialize(Path("missing/out.avi").c_str(), 160, 120, 25, options));
    EXPECT_FALSE(writer.SetVideoFormat(160, 120, 24));
    EXPECT_EQ("Unable to Create the Movie File", Text(writer.Status()));
    // The base class itself refuses sound samples.
    EXPECT_FALSE(NVideoFile().WriteAudioSample(nullptr, 0, 0));
}

// Sound joins an AVI in a second step: the finished video and a WAV file are merged into the same
// AVI. The samples must come through unchanged, and a merge that fails must leave the AVI as it
// was.
TEST_F(VideoWriters, AddingSoundGivesTheAviAPcmStreamEqualToTheWav)
{
    const std::u16string avi = Path("clip.avi");
    VideoFileOptions options{};
    std::memcpy(&options.aviFourCC, "XVID", 4);
    {
        NVideoFileAVI writer;
        ASSERT_TRUE(writer.Initialize(avi.c_str(), 160, 120, 25, options));
        ASSERT_TRUE(writer.SetVideoFormat(160, 120, 24));
        const std::vector<BYTE> picture = Picture(160, 120, 1);
        ASSERT_TRUE(writer.WriteFrame(160, 120, picture.data(), 24, 0));
        // 2000 ms of video against one second of sound: the audio stream has to keep its own
        // length and not be stretched or padded to the video's.
        ASSERT_TRUE(writer.WriteFrame(160, 120, picture.data(), 24, 2000));
        ASSERT_TRUE(writer.End());
    }
    const std::u16string wav = Path("sound.wav");
    // 22,050 samples a second, two channels, two bytes each: 88,200 bytes.
    std::vector<BYTE> samples(22050 * 2 * 2); // a second of stereo 16-bit
    // The first term repeats every 256 bytes; adding i / 1000 breaks that up, so a block that is
    // lost, repeated or moved is more likely to show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = BYTE(i * 13 + i / 1000);
    {
        NWaveFile file;
        ASSERT_EQ(S_OK, file.OpenForWriting(wav.c_str(), 2, 16, 22050));
        UINT count = 0;
        ASSERT_EQ(S_OK, file.Write(UINT(samples.size()), samples.data(), &count));
        // Closing puts the final sizes into the WAV header, so it has to happen before the merge
        // reads the file.
        ASSERT_EQ(S_OK, file.Close());
    }
    NString status;
    ASSERT_TRUE(AddAudioStreamToAvi(avi.c_str(), wav.c_str(), &status)) << Text(status);
    // The video must stay the first stream, with the sound added after it as plain PCM.
    EXPECT_EQ("mpeg4,video\npcm_s16le,audio\n", Streams(avi, "codec_name,codec_type"));
    const std::string sound = Output("ffmpeg -v error -i " + Quoted(Utf16ToUtf8(avi)) + " -map 0:a -f s16le -");
    // The sizes must agree before the comparison below, which reads samples.size() bytes from both
    // buffers.
    ASSERT_EQ(samples.size(), sound.size());
    EXPECT_EQ(0, std::memcmp(sound.data(), samples.data(), samples.size()));

    // A failure leaves the video file as it was and says why.
    const std::vector<BYTE> before = FileBytes(Utf16ToUtf8(avi));
    EXPECT_FALSE(AddAudioStreamToAvi(avi.c_str(), Path("no-such.wav").c_str(), &status));
    EXPECT_FALSE(status.IsEmpty());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // next line reads it. It has no RIFF header.
    std::ofstream(folder / "garbage.wav") << std::string(300, 'x');
    EXPECT_FALSE(AddAudioStreamToAvi(avi.c_str(), Path("garbage.wav").c_str(), &status));
    // One comparison covers both failed merges, the missing WAV and the unreadable one.
    EXPECT_TRUE(before == FileBytes(Utf16ToUtf8(avi)));
}
} // namespace

namespace
{
// Links the text builder to the profile manager: generated texts must load with the right number
// of streams, and each damaged copy must be refused with one and the same error code.
TEST(WmvProfile, TheProfileManagerLoadsOurTextsAndRefusesBrokenOnes)
{
    IWMProfileManager* manager = nullptr;
    ASSERT_EQ(S_OK, WMCreateProfileManager(&manager));
    // Returns the result together with the stream count, which stays 0 when no profile is given.
    // The profile is released here, so callers own nothing.
    const auto load = [manager](const std::u16string& text) {
        IWMProfile* profile = nullptr;
        const HRESULT hr = manager->LoadProfileByData(text.c_str(), &profile);
        DWORD streams = 0;
        if (profile)
        {
            profile->GetStreamCount(&streams);
            profile->Release();
        }
        return std::make_pair(hr, streams);
    };
    // Kept as strings of their own, since the cases below cut and edit copies of them.
    const std::u16string video(U16View(MakeWmvProfileText(320, 240, 25, Options(0))));
    const std::u16string sound(U16View(MakeWmvProfileText(320, 240, 25, SoundOptions(4, 0))));
    EXPECT_EQ(std::make_pair(HRESULT(S_OK), DWORD(1)), load(video));
    EXPECT_EQ(std::make_pair(HRESULT(S_OK), DWORD(2)), load(sound));
    // Changes the first match only. If the pattern is not found, the text comes back whole, loads
    // without error and fails the loop below, so a case that no longer fits the template cannot
    // pass unnoticed.
    const auto replaced = [](std::u16string text, const std::u16string& from, const std::u16string& to) {
        const size_t at = text.find(from);
        return at == std::u16string::npos ? text : text.replace(at, from.size(), to);
    };
    // Cut or empty markup, numbers that are negative, too large, zero or not digits, a compression
    // name of two letters, an unknown major type and a wrong root element. The replaced values are
    // the ones that preset 0 and audio format 4 write.
    const std::u16string broken[] = {
        u"",
        u"<profile>",
        video.substr(0, video.size() / 2),
        replaced(video, u"biwidth=\"320\"", u"biwidth=\"-320\""),
        replaced(video, u"biwidth=\"320\"", u"biwidth=\"99999999999999999999\""),
        replaced(video, u"avgtimeperframe=\"1000000\"", u"avgtimeperframe=\"0\""),
        replaced(video, u"bicompression=\"WMV1\"", u"bicompression=\"WM\""),
        replaced(video, u"{73646976-0000-0010-8000-00AA00389B71}", u"{00000000-0000-0010-8000-00AA00389B71}"),
        replaced(sound, u"nChannels=\"2\"", u"nChannels=\"0\""),
        replaced(sound, u"nSamplesPerSec=\"44100\"", u"nSamplesPerSec=\"x\""),
        u"<notaprofile/>",
    };
    // EXPECT lets the loop go on after a failure, so every bad text is reported and the manager is
    // still released.
    for (const std::u16string& text : broken)
        EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, load(text).first) << Utf16ToUtf8(text).substr(0, 200);
    manager->Release();
}
} // namespace
