/*
 * Tests reading and writing of WAV files with sox as the outside judge: files made by sox are read
 * by NWaveFile, and files written by NWaveFile are read by sox. Where the exact layout matters,
 * small helpers build or inspect the bytes by hand, which also gives the damaged files that
 * opening has to refuse. The fixture keeps everything in a temporary folder, and a writer is
 * closed before its file is examined, since the sizes in the header are checked as they stand
 * after Close.
 */
#include "media/NWaveFile.h"

#include "platform/kernel/Resource.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include "media/tests/MediaToolSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using mediatest::Output;

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the result.
std::vector<BYTE> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file that is already there, which lets the loops below use one name again and again.
// The stream closes at the end of the statement, so the bytes can be read at once.
void Put(const fs::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Lowest byte first, as RIFF stores its numbers: 16 becomes 10 00 00 00.
void AddDword(std::vector<BYTE>& to, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        to.push_back(BYTE(value >> (8 * i)));
}

// The terminating zero is left out, because chunk names are exactly four bytes.
void AddText(std::vector<BYTE>& to, const char* text) { to.insert(to.end(), text, text + std::strlen(text)); }

// Does not check the range: the caller must make sure that at + 3 is inside the vector.
uint32_t DwordAt(const std::vector<BYTE>& bytes, size_t at)
{
    // Each byte is widened to unsigned before the shift; a plain int would overflow for a top byte
    // of 0x80 or more.
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

// A RIFF WAVE file of our own chunks: "fmt " with the given bytes, then "data".
std::vector<BYTE> WaveBytes(const std::vector<BYTE>& format, const std::vector<BYTE>& data,
                            uint32_t dataSize = UINT32_MAX)
{
    // UINT32_MAX as the data size means the true one. Any other value goes into the data header as
    // given, so a test can declare more sound than the file holds.
    std::vector<BYTE> out;
    AddText(out, "RIFF");
    // Counts everything after the first 8 bytes: the WAVE name, two chunk headers and their
    // contents. A 16-byte format and 10 data bytes give 4 + 8 + 16 + 8 + 10 = 46, in a file of 54
    // bytes.
    AddDword(out, uint32_t(4 + 8 + format.size() + 8 + data.size()));
    AddText(out, "WAVE");
    AddText(out, "fmt ");
    AddDword(out, uint32_t(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    AddText(out, "data");
    AddDword(out, dataSize == UINT32_MAX ? uint32_t(data.size()) : dataSize);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Gives the 16 bytes a PCM "fmt " chunk holds. Zero channels or a zero rate are accepted on
// purpose, to build files that must be refused.
std::vector<BYTE> PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    // The byte rate and block size are derived: stereo 16-bit at 11,025 Hz gives 44,100 bytes a
    // second and 4 bytes a block.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8, WORD(channels * bits / 8), bits, 0};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&format);
    // Stops before cbSize, the last two bytes of the structure, which plain PCM files leave out.
    return {bytes, bytes + 16};
}

// A folder for each test, named after the process so that parallel runs do not collide, and
// removed afterwards.
class WaveFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tvq_wave_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::u16string Path(const char* name) const { return Utf8ToUtf16((folder / name).string()); }

    // Every byte of the data chunk, read in pieces of the size.
    static std::vector<BYTE> ReadAll(NWaveFile& file, DWORD piece)
    {
        std::vector<BYTE> all;
        std::vector<BYTE> buffer(piece);
        DWORD count = 0;
        // Ends on a failed read or on a read of nothing, which is how the end of the data is
        // reported. Bytes from a read that fails are not added.
        while (SUCCEEDED(file.Read(buffer.data(), piece, &count)) && count > 0)
            all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        return all;
    }

    fs::path folder;
};

// Sox makes the file and also says what its raw samples are, so no expected sound data has to be
// stored. The three cases cover one, two and three bytes a sample.
TEST_F(WaveFile, FilesMadeBySoxReadAsSoxGivesTheirSamples)
{
    struct Case
    {
        const char* options;
        WORD channels;
        DWORD rate;
        WORD bits;
    };
    for (const Case& c : {Case{"-r 8000 -c 1 -b 8 -e unsigned", 1, 8000, 8}, Case{"-r 44100 -c 2 -b 16", 2, 44100, 16},
                          Case{"-r 22050 -c 1 -b 24", 1, 22050, 24}})
    {
        SCOPED_TRACE(c.options);
        const fs::path wav = folder / "sox.wav";
        ASSERT_EQ(0, std::system(("sox -n " + std::string(c.options) + " '" + wav.string() +
                                  "' synth 0.3 sine 440 sine 660 2>/dev/null")
                                     .c_str()));
        // The raw output keeps the WAV's own encoding and has no header, so it should equal the
        // data chunk byte for byte.
        const std::string raw = Output("sox '" + wav.string() + "' -t raw -");
        NWaveFile file;
        ASSERT_EQ(S_OK, file.OpenForReading(Utf8ToUtf16(wav.string()).c_str()));
        const WAVEFORMATEX* format = file.GetFormat();
        ASSERT_NE(nullptr, format);
        EXPECT_EQ(c.channels, format->nChannels);
        EXPECT_EQ(c.rate, format->nSamplesPerSec);
        EXPECT_EQ(c.bits, format->wBitsPerSample);
        // GetSize counts the bytes of sound, not those of the whole file.
        EXPECT_EQ(raw.size(), file.GetSize());
        // An odd piece size crosses the buffer's refills at every offset.
        const std::vector<BYTE> samples = ReadAll(file, 3001);
        EXPECT_EQ(std::vector<BYTE>(raw.begin(), raw.end()), samples);
    }
}

// Writes through both write calls in turn and lets sox confirm the result, then checks the header
// fields one by one.
TEST_F(WaveFile, WrittenFilesAreReadBySoxWithTheirFormatLengthAndSamples)
{
    const std::u16string path = Path("ours.wav");
    // 88,208 bytes, not a round number, so the last write ends with a small remainder that Close
    // has to bring to the file.
    std::vector<BYTE> samples(22050 * 2 * 2 + 8); // a second of stereo 16-bit and two samples
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = BYTE(i * 7 + i / 300);
    {
        NWaveFile file;
        ASSERT_EQ(S_OK, file.OpenForWriting(path.c_str(), 2, 16, 22050));
        // Two parts of a ring, then the rest, across the write buffer's ends.
        EXPECT_EQ(DWORD(30000), file.WriteTwoParts(samples.data(), 10000, samples.data() + 10000, 20000));
        UINT count = 0;
        EXPECT_EQ(S_OK, file.Write(UINT(samples.size() - 30000), samples.data() + 30000, &count));
        EXPECT_EQ(samples.size() - 30000, count);
        EXPECT_EQ(S_OK, file.Close());
        // The size is still available after Close.
        EXPECT_EQ(samples.size(), file.GetSize());
    }
    const std::string wav = Utf16ToUtf8(path);
    EXPECT_EQ("2\n", Output("soxi -c '" + wav + "'"));
    EXPECT_EQ("22050\n", Output("soxi -r '" + wav + "'"));
    EXPECT_EQ("16\n", Output("soxi -b '" + wav + "'"));
    // Soxi counts samples per channel, so four bytes make one: 88,208 / 4 = 22,052.
    EXPECT_EQ(std::to_string(samples.size() / 4) + "\n", Output("soxi -s '" + wav + "'"));
    const std::string raw = Output("sox '" + wav + "' -t raw -");
    ASSERT_EQ(samples.size(), raw.size());
    EXPECT_EQ(0, std::memcmp(raw.data(), samples.data(), raw.size()));

    // The layout: a 16-byte "fmt ", a "fact" of 0 after closing, the data size and the RIFF size.
    const std::vector<BYTE> bytes = Bytes(wav);
    // 12 bytes of RIFF header, 24 of "fmt ", 12 of "fact" and 8 of the data header: the fields
    // read below all lie within these 56.
    ASSERT_GE(bytes.size(), 56u);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 12, "fmt ", 4));
    EXPECT_EQ(16u, DwordAt(bytes, 16));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 36, "fact", 4));
    EXPECT_EQ(4u, DwordAt(bytes, 40));
    EXPECT_EQ(0u, DwordAt(bytes, 44));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 48, "data", 4));
    EXPECT_EQ(samples.size(), DwordAt(bytes, 52));
    EXPECT_EQ(bytes.size() - 8, DwordAt(bytes, 4));
}

// For formats other than PCM the bytes after WAVEFORMATEX belong to the format. They must be
// written with it and come back on reading, or a decoder would lack its settings.
TEST_F(WaveFile, AnAdpcmFormatIsWrittenWholeWithItsExtraBytes)
{
    // The extra block of IMA-style ADPCM: samples per block, then two bytes of our own.
    std::vector<BYTE> block(sizeof(WAVEFORMATEX) + 4, 0);
    // Writes straight into the block, so structure and extra bytes lie together as one piece, and
    // the block has to outlive every use of the reference.
    WAVEFORMATEX& format = *reinterpret_cast<WAVEFORMATEX*>(block.data());
    // The last value is cbSize, 4, and has to equal the number of extra bytes that follow.
    format = {WAVE_FORMAT_ADPCM, 1, 8000, 4096, 256, 4, 4};
    // F4 01, low byte first, is 500.
    block[18] = 0xF4;
    block[19] = 0x01;
    block[20] = 0xAB;
    block[21] = 0xCD;
    const std::u16string path = Path("adpcm.wav");
    {
        NWaveFile file;
        ASSERT_EQ(S_OK, file.Open(path.c_str(), &format, WAVEFILE_WRITE));
        const std::vector<BYTE> data(512, 0x11);
        UINT count = 0;
        ASSERT_EQ(S_OK, file.Write(UINT(data.size()), data.data(), &count));
        ASSERT_EQ(S_OK, file.Close());
    }
    const std::vector<BYTE> bytes = Bytes(Utf16ToUtf8(path));
    ASSERT_GE(bytes.size(), 42u);
    // 18 bytes of structure and 4 extra, so the chunk is longer than the 16 bytes that PCM gets.
    EXPECT_EQ(22u, DwordAt(bytes, 16));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 20, block.data(), block.size()));

    NWaveFile file;
    ASSERT_EQ(S_OK, file.OpenForReading(path.c_str()));
    ASSERT_NE(nullptr, file.GetFormat());
    EXPECT_EQ(WAVE_FORMAT_ADPCM, file.GetFormat()->wFormatTag);
    // Checked before the comparison of 22 bytes, which relies on the extra bytes being there.
    EXPECT_EQ(4, file.GetFormat()->cbSize);
    EXPECT_EQ(0, std::memcmp(file.GetFormat(), block.data(), block.size()));
    EXPECT_EQ(512u, file.GetSize());
}

// The end of the data is not an error. Ten bytes read as 4, then 6 although 64 were asked for,
// then 0, each time with S_OK, so callers must go by the count.
TEST_F(WaveFile, ReadingPastTheDataGivesOnlyWhatIsLeft)
{
    const std::vector<BYTE> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<BYTE> bytes = WaveBytes(PcmFormat(1, 8000, 8), data);
    // A chunk after the data must not be read as sound.
    AddText(bytes, "LIST");
    AddDword(bytes, 4);
    AddText(bytes, "INFO");
    Put(folder / "short.wav", bytes);
    NWaveFile file;
    ASSERT_EQ(S_OK, file.OpenForReading(Path("short.wav").c_str()));
    BYTE buffer[64] = {};
    DWORD count = 0;
    ASSERT_EQ(S_OK, file.Read(buffer, 4, &count));
    EXPECT_EQ(4u, count);
    ASSERT_EQ(S_OK, file.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(6u, count);
    EXPECT_EQ(0, std::memcmp(buffer, data.data() + 4, 6));
    ASSERT_EQ(S_OK, file.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(0u, count);
}

// OpenForReading takes a name that may be a file or a resource of type WAV. With neither to be
// found it fails with E_FAIL.
TEST_F(WaveFile, AWavResourceIsReadWhenNoFileHasTheName)
{
    // Static, because registration is given only a pointer and these bytes must not go away with
    // the test.
    static const std::vector<BYTE> resource = WaveBytes(PcmFormat(2, 11025, 16), {9, 8, 7, 6});
    RegisterResource(nullptr, u"TESTCLICK", u"WAV", resource.data(), DWORD(resource.size()));
    NWaveFile file;
    ASSERT_EQ(S_OK, file.OpenForReading(u"TESTCLICK"));
    EXPECT_EQ(11025u, file.GetFormat()->nSamplesPerSec);
    BYTE buffer[8] = {};
    DWORD count = 0;
    ASSERT_EQ(S_OK, file.Read(buffer, sizeof buffer, &count));
    ASSERT_EQ(4u, count);
    EXPECT_EQ(9, buffer[0]);
    EXPECT_EQ(6, buffer[3]);
    EXPECT_EQ(E_FAIL, NWaveFile().OpenForReading(u"NO_SUCH_SOUND"));
}

// Damaged headers must be refused on opening, while files whose header is sound but whose data is
// short may open and then give only what exists.
TEST_F(WaveFile, HostileFilesAreRefusedOrReadOnlyAsFarAsTheyGo)
{
    std::vector<BYTE> fourteen = PcmFormat(1, 8000, 8);
    fourteen.resize(14);
    std::vector<BYTE> truncated = WaveBytes(PcmFormat(2, 44100, 16), std::vector<BYTE>(100, 1));
    // The format's contents begin at byte 20, so 30 bytes leave 10 of the 16.
    truncated.resize(30);
    std::vector<BYTE> adpcmExtraPastChunk(sizeof(WAVEFORMATEX), 0);
    *reinterpret_cast<WAVEFORMATEX*>(adpcmExtraPastChunk.data()) = {WAVE_FORMAT_ADPCM, 1, 8000, 4096, 256, 4, 60000};
    std::vector<BYTE> hugeFmt = WaveBytes(PcmFormat(1, 8000, 8), {1, 2});
    // Bytes 16 to 19 hold the size of the "fmt " chunk.
    hugeFmt[16] = hugeFmt[17] = hugeFmt[18] = hugeFmt[19] = 0xFF;
    std::vector<BYTE> noData = WaveBytes(PcmFormat(1, 8000, 8), {});
    // With no data, the last 8 bytes are the header of the data chunk, so cutting them removes the
    // chunk altogether.
    noData.resize(noData.size() - 8);
    std::vector<BYTE> notWave = WaveBytes(PcmFormat(1, 8000, 8), {1, 2});
    // The form name stands at byte 8, after RIFF and the size.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    const struct
    {
        const char* name;
        std::vector<BYTE> bytes;
    } refused[] = {
        {"empty", {}},
        {"garbage", std::vector<BYTE>(200, 0x5A)},
        {"fmt of 14 bytes", WaveBytes(fourteen, {1, 2, 3})},
        {"truncated in fmt", truncated},
        {"zero channels", WaveBytes(PcmFormat(0, 8000, 8), {1, 2})},
        {"zero rate", WaveBytes(PcmFormat(1, 0, 8), {1, 2})},
        {"extra bytes past the chunk", WaveBytes(adpcmExtraPastChunk, {1, 2})},
        {"fmt size past the end", hugeFmt},
        {"not WAVE", notWave},
        {"no data chunk", noData},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        Put(folder / "bad.wav", c.bytes);
        NWaveFile file;
        EXPECT_EQ(E_FAIL, file.OpenForReading(Path("bad.wav").c_str()));
        // A refused file must leave the object as if nothing had been opened, with no format to be
        // picked up by mistake.
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(nullptr, file.GetFormat());
    }

    // Every truncation of a whole file opens and reads without reaching past what is there.
    std::vector<BYTE> whole = WaveBytes(PcmFormat(2, 8000, 16), std::vector<BYTE>(40, 7));
    // Tries each length from 0 to all 84 bytes. There is nothing to expect here, since some cuts
    // may open and others not; the test is that no length makes opening or reading crash.
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        Put(folder / "cut.wav", std::vector<BYTE>(whole.begin(), whole.begin() + long(length)));
        NWaveFile cut;
        if (cut.OpenForReading(Path("cut.wav").c_str()) == S_OK)
            ReadAll(cut, 7);
    }

    // A data size past the end of the file reads what is there and then fails.
    Put(folder / "long.wav", WaveBytes(PcmFormat(1, 8000, 8), std::vector<BYTE>(100, 3), 0xFFFFFFF0u));
    NWaveFile file;
    ASSERT_EQ(S_OK, file.OpenForReading(Path("long.wav").c_str()));
    std::vector<BYTE> buffer(1 << 16);
    DWORD count = 0;
    // Here the file ends before its declared data does, which counts as a failure, unlike reading
    // up to the end of a data chunk that is complete.
    EXPECT_EQ(E_FAIL, file.Read(buffer.data(), DWORD(buffer.size()), &count));
    // The three error codes differ by cause: nothing opened, no buffer to read into, and no name
    // to open.
    EXPECT_EQ(CO_E_NOTINITIALIZED, NWaveFile().Read(buffer.data(), 1, &count));
    EXPECT_EQ(E_INVALIDARG, file.Read(nullptr, 1, &count));
    EXPECT_EQ(E_INVALIDARG, NWaveFile().OpenForReading(nullptr));
}

// A failed open leaves the object unopened, so Close and Write then report that it was not
// initialized instead of claiming success.
TEST_F(WaveFile, AnUnwritableOutputFailsWithoutAFile)
{
    NWaveFile file;
    const std::u16string unwritable = Path("no/such/folder/out.wav");
    EXPECT_EQ(E_FAIL, file.OpenForWriting(unwritable.c_str(), 1, 16, 8000));
    EXPECT_FALSE(fs::exists(Utf16ToUtf8(unwritable)));
    EXPECT_EQ(CO_E_NOTINITIALIZED, file.Close());
    UINT count = 0;
    EXPECT_EQ(CO_E_NOTINITIALIZED, file.Write(1, reinterpret_cast<const BYTE*>("x"), &count));
}
} // namespace
