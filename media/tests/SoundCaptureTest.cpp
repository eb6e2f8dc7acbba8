#include "media/NDirectSound.h"
#include "media/NDirectSoundCapture.h"

#include "base/NLogMessage.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include "media/tests/MediaToolSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <cstdlib>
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

std::vector<std::string> g_shown;

int RecordBox(const WCHAR*, const WCHAR* text)
{
    g_shown.push_back(Utf16ToUtf8(U16View(text)));
    return 1;
}

std::vector<std::string> Texts(const std::vector<NString>& list)
{
    std::vector<std::string> out;
    for (const NString& text : list)
        out.push_back(Utf16ToUtf8(U16View(text)));
    return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The environment of one test process: set for the suite, put back after it.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old, hadValue = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    bool hadValue = false;
};

class SoundSetUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tvq_sound_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetModuleFileNameForTesting(Utf8ToUtf16((folder / "tvq").string()));
        SetDebugOutputSinkForTesting([](std::u16string_view) {});
        previousPresenter = SetNMessageBoxPresenter(RecordBox);
        g_shown.clear();
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        SetNMessageBoxPresenter(previousPresenter);
        SetDebugOutputSinkForTesting(nullptr);
        SetModuleFileNameForTesting(u"");
        fs::remove_all(folder);
    }

    fs::path folder;
    NMessageBoxPresenter previousPresenter = nullptr;
};

TEST_F(SoundSetUp, FormatCodesGiveTheirRateChannelsAndDepth)
{
    const struct
    {
        DWORD code;
        DWORD rate;
        WORD channels;
        WORD bits;
    } cases[] = {{WAVE_FORMAT_1M08, 11025, 1, 8},  {WAVE_FORMAT_1S08, 11025, 2, 8},  {WAVE_FORMAT_1M16, 11025, 1, 16},
                 {WAVE_FORMAT_1S16, 11025, 2, 16}, {WAVE_FORMAT_2M08, 22050, 1, 8},  {WAVE_FORMAT_2S16, 22050, 2, 16},
                 {WAVE_FORMAT_4M16, 44100, 1, 16}, {WAVE_FORMAT_4S16, 44100, 2, 16}, {WAVE_FORMAT_48S08, 48000, 2, 8},
                 {WAVE_FORMAT_48S16, 48000, 2, 16}, {0x3, 44100, 2, 16}};
    for (const auto& c : cases)
    {
        WAVEFORMATEX format{};
        const DWORD bytes = FormatCodeToWaveFormat(c.code, &format);
        EXPECT_EQ(c.rate, format.nSamplesPerSec) << c.code;
        EXPECT_EQ(c.channels, format.nChannels) << c.code;
        EXPECT_EQ(c.bits, format.wBitsPerSample) << c.code;
        EXPECT_EQ(c.channels * c.bits / 8, format.nBlockAlign) << c.code;
        EXPECT_EQ(c.rate * format.nBlockAlign, bytes) << c.code;
    }
}

TEST_F(SoundSetUp, WithoutASoundServerTheDevicesFailWithTheirTexts)
{
    ScopedVariable server("PULSE_SERVER", "unix:" + (folder / "no-server").string());
    NDirectSoundCapture capture(nullptr);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_NE(std::string::npos, g_shown.back().find("NDirectSoundCapture Initialize - Invalid Device")) << g_shown.back();
    EXPECT_NE(std::string::npos, g_shown.back().find("NDSoundUtils Error: 0x88780078")) << g_shown.back();
    EXPECT_FALSE(capture.StartCapture(nullptr, WAVE_FORMAT_4S16));
    EXPECT_FALSE(capture.IsCapturing());
    std::vector<NString> devices;
    EnumerateCaptureDevices(devices);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(nullptr, FindCaptureDevice(u"Anything"));

    g_shown.clear();
    NDirectSound output(nullptr, DSSCL_PRIORITY, false);
    EXPECT_FALSE(output.IsOpen());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_NE(std::string::npos, g_shown.back().find("m_ds->Initialize")) << g_shown.back();
    NDSoundUtils::ShowError(E_FAIL, nullptr);
    EXPECT_EQ("NDSoundUtils Unknown Error", g_shown.back());
}

// A PulseAudio daemon of the test's own: a socket in the test's folder, a null sink of 44.1 kHz
// stereo 16-bit whose monitor is the capture device, PULSE_SERVER pointing at it.
class SoundCapture : public SoundSetUp
{
protected:
    static void SetUpTestSuite()
    {
        daemonFolder = fs::temp_directory_path() / ("tvq_pulse_" + std::to_string(::getpid()));
        fs::create_directories(daemonFolder / "run");
        const std::string d = daemonFolder.string();
        socket = d + "/native";
        const std::string command =
            "env HOME=" + Quoted(d) + " XDG_RUNTIME_DIR=" + Quoted(d + "/run") + " XDG_CONFIG_HOME=" +
            Quoted(d + "/config") + " PULSE_RUNTIME_PATH=" + Quoted(d + "/run/pulse") + " PULSE_STATE_PATH=" +
            Quoted(d + "/state") + " PULSE_COOKIE=" + Quoted(d + "/cookie") +
            " DBUS_SESSION_BUS_ADDRESS= DISPLAY= pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 "
            "--disable-shm=yes --log-target=file:" + Quoted(d + "/log") + " -L " +
            Quoted("module-native-protocol-unix socket=" + socket + " auth-anonymous=1") + " -L " +
            Quoted("module-null-sink sink_name=tvqnull rate=44100 channels=2 format=s16le "
                   "sink_properties=device.description=TVQ-Null") +
            " > /dev/null 2>&1";
        // The daemon detaches only once it serves its socket.
        started = std::system(command.c_str()) == 0 && fs::exists(socket);
        std::ifstream(daemonFolder / "run/pulse/pid") >> daemonPid;
    }
    static void TearDownTestSuite()
    {
        if (daemonPid > 0)
        {
            // The daemon is no child of ours: its end is awaited through a process descriptor.
            const int process = int(::syscall(SYS_pidfd_open, pid_t(daemonPid), 0));
            ::kill(pid_t(daemonPid), SIGTERM);
            if (process >= 0)
            {
                pollfd ended{process, POLLIN, 0};
                ::poll(&ended, 1, 10'000);
                ::close(process);
            }
        }
        std::error_code ignored;
        fs::remove_all(daemonFolder, ignored);
    }
    void SetUp() override
    {
        SoundSetUp::SetUp();
        if (!started)
            GTEST_SKIP() << "no private PulseAudio daemon could start (pulseaudio from scripts/install-deps.sh)";
        server = std::make_unique<ScopedVariable>("PULSE_SERVER", "unix:" + socket);
        cookie = std::make_unique<ScopedVariable>("PULSE_COOKIE", (daemonFolder / "cookie").string());
    }
    void TearDown() override
    {
        cookie.reset();
        server.reset();
        SoundSetUp::TearDown();
    }

    // Plays the WAV file into the null sink and returns when it has been played. The sink is
    // suspended and resumed first: it then renders at the low latency the capture asks for, not
    // in the blocks of two seconds it started with, and the playback ends when the sound does.
    static void Play(const fs::path& wav)
    {
        const std::string server = "PULSE_SERVER=" + Quoted("unix:" + socket) + " ";
        ASSERT_EQ(0, std::system((server + "pactl suspend-sink tvqnull 1 && " + server + "pactl suspend-sink tvqnull 0 && " +
                                  server + "paplay -d tvqnull " + Quoted(wav.string()))
                                     .c_str()));
    }
    fs::path Tone(double seconds)
    {
        const fs::path tone = folder / "tone.wav";
        EXPECT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + Quoted(tone.string()) + " synth " +
                                  std::to_string(seconds) + " sine 440 vol 0.5")
                                     .c_str()));
        return tone;
    }
    static double Rms(const fs::path& wav)
    {
        const std::string stat = Output("sox " + Quoted(wav.string()) + " -n stat 2>&1");
        const size_t at = stat.find("RMS     amplitude:");
        return at == std::string::npos ? -1 : std::atof(stat.c_str() + at + 18);
    }

    static inline fs::path daemonFolder;
    static inline std::string socket;
    static inline bool started = false;
    static inline long daemonPid = 0;
    std::unique_ptr<ScopedVariable> server;
    std::unique_ptr<ScopedVariable> cookie;
};

TEST_F(SoundCapture, TheDeviceListNamesTheMonitorAndAnUnknownDescriptionIsTheDefault)
{
    std::vector<NString> list;
    EnumerateCaptureDevices(list);
    const std::vector<std::string> capture = Texts(list);
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ("Primary Sound Capture Driver", capture.front());
    EXPECT_TRUE(Contains(capture, "Monitor of TVQ-Null")) << capture.size();
    list.clear();
    EnumerateOutputDevices(list);
    EXPECT_TRUE(Contains(Texts(list), "TVQ-Null"));

    EXPECT_NE(nullptr, FindCaptureDevice(u"monitor of tvq-null"));
    EXPECT_EQ(nullptr, FindCaptureDevice(u"No Such Device"));
    EXPECT_EQ(nullptr, FindCaptureDevice(u"Primary Sound Capture Driver"));

    NDirectSound output(nullptr, DSSCL_EXCLUSIVE, false);
    ASSERT_TRUE(output.IsOpen());
    EXPECT_EQ(44100u, output.PrimaryFormat().nSamplesPerSec);
    EXPECT_EQ(2, output.PrimaryFormat().nChannels);
    EXPECT_EQ(16, output.PrimaryFormat().wBitsPerSample);
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
}

TEST_F(SoundCapture, AToneIntoTheSinkIsInTheRecording)
{
    const fs::path tone = Tone(0.5);
    const std::unique_ptr<GUID> monitor = FindCaptureDevice(u"Monitor of TVQ-Null");
    ASSERT_NE(nullptr, monitor);
    const fs::path wav = folder / "recorded.wav";
    {
        NDirectSoundCapture capture(monitor.get());
        ASSERT_TRUE(capture.StartCapture(Utf8ToUtf16(wav.string()).c_str(), WAVE_FORMAT_4S16));
        Play(tone);
        capture.WriteBuffer(false);
        capture.StopCapture();
        EXPECT_FALSE(capture.IsCapturing());
    }
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
    EXPECT_EQ("44100\n", Output("soxi -r " + Quoted(wav.string())));
    EXPECT_EQ("2\n", Output("soxi -c " + Quoted(wav.string())));
    EXPECT_GE(std::atof(Output("soxi -D " + Quoted(wav.string())).c_str()), 0.4);
    // The tone's RMS is 0.35; the silence of the null sink around it is 0.
    EXPECT_GT(Rms(wav), 0.1);
}

TEST_F(SoundCapture, AFormatTheDeviceLacksRecordsTheDevicesOwnAndMemoryGetsTheSound)
{
    const fs::path wav = folder / "asked-8bit.wav";
    {
        NDirectSoundCapture capture(FindCaptureDevice(u"Monitor of TVQ-Null").get());
        ASSERT_TRUE(capture.StartCapture(Utf8ToUtf16(wav.string()).c_str(), WAVE_FORMAT_2M08));
        EXPECT_EQ(44100u, capture.Format().nSamplesPerSec);
        capture.StopCapture();
    }
    EXPECT_EQ("44100\n", Output("soxi -r " + Quoted(wav.string())));
    EXPECT_EQ("2\n", Output("soxi -c " + Quoted(wav.string())));
    EXPECT_EQ("16\n", Output("soxi -b " + Quoted(wav.string())));

    // A WAV file that cannot be made is a failed start, not a recording that goes nowhere.
    NDirectSoundCapture unwritable(nullptr);
    EXPECT_FALSE(unwritable.StartCapture(Utf8ToUtf16((folder / "no/folder/x.wav").string()).c_str(), WAVE_FORMAT_4S16));
    EXPECT_FALSE(unwritable.IsCapturing());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_NE(std::string::npos, g_shown.back().find("StartCapture: OpenForWriting")) << g_shown.back();
    g_shown.clear();

    const fs::path tone = Tone(0.3);
    NDirectSoundCapture capture(nullptr);
    ASSERT_TRUE(capture.StartCapture(nullptr, WAVE_FORMAT_4S16));
    // Recording into memory: no file is written, the bytes are handed out.
    capture.WriteBuffer(true);
    Play(tone);
    BYTE* bytes = nullptr;
    DWORD length = 0;
    capture.GetBuffer(&bytes, &length, true);
    std::unique_ptr<BYTE[]> owned(bytes);
    EXPECT_GT(length, 44100u * 4 / 4);
    EXPECT_EQ(0u, length % 4);
    capture.StopCapture();
}
} // namespace

namespace
{
// A capture device of the test's own: its ring holds known bytes and its positions are set by
// the test, so that each write can be checked against the half it must take.
class FakeBuffer final : public tvq::ole::ComObject<IDirectSoundCaptureBuffer8>
{
public:
    explicit FakeBuffer(DWORD size) : ring(size)
    {
        for (DWORD i = 0; i < size; ++i)
            ring[i] = BYTE(i * 7 + i / 1000);
    }
    HRESULT STDMETHODCALLTYPE GetCaps(DSCBCAPS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* capture, DWORD* read) override
    {
        *capture = position;
        *read = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(void*, const DSCBUFFERDESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                   DWORD* bytes2, DWORD) override
    {
        const DWORD size = DWORD(ring.size());
        *part1 = ring.data() + offset;
        *bytes1 = std::min(bytes, size - offset);
        *part2 = bytes > *bytes1 ? ring.data() : nullptr;
        *bytes2 = bytes - *bytes1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start(DWORD flags) override
    {
        started = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        ++stops;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock(void*, DWORD, void*, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID, DWORD, REFGUID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFXStatus(DWORD, DWORD*) override { return E_NOTIMPL; }

    std::vector<BYTE> ring;
    DWORD position = 0;
    DWORD started = 0;
    int stops = 0;
};

class FakeCapture final : public tvq::ole::ComObject<IDirectSoundCapture>
{
public:
    explicit FakeCapture(DWORD formats) : formats(formats) {}
    HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(const DSCBUFFERDESC* description, IDirectSoundCaptureBuffer** out,
                                                  IUnknown*) override
    {
        format = *description->lpwfxFormat;
        buffer = new FakeBuffer(description->dwBufferBytes);
        buffer->AddRef(); // the test's own reference
        *out = buffer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(DSCCAPS* caps) override
    {
        *caps = {sizeof(DSCCAPS), 0, formats, 2};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(const GUID*) override { return S_OK; }

    DWORD formats;
    WAVEFORMATEX format{};
    FakeBuffer* buffer = nullptr;

protected:
    ~FakeCapture() override
    {
        if (buffer)
            buffer->Release();
    }
};

TEST_F(SoundSetUp, EachHalfIsWrittenWhenItHasFilledAndTheRestAtTheStop)
{
    FakeCapture* device = new FakeCapture(WAVE_FORMAT_4S16);
    const fs::path wav = folder / "halves.wav";
    std::vector<BYTE> expected;
    {
        NDirectSoundCapture capture(device);
        device->Release(); // the capture holds its own reference
        ASSERT_TRUE(capture.StartCapture(Utf8ToUtf16(wav.string()).c_str(), WAVE_FORMAT_4S16));
        FakeBuffer& ring = *device->buffer;
        EXPECT_EQ(DSCBSTART_LOOPING, ring.started);
        const DWORD size = DWORD(ring.ring.size());
        const DWORD half = size / 2;
        EXPECT_EQ(4u * 176400, size); // four seconds of 44.1 kHz stereo 16-bit
        ring.position = 1000;
        capture.WriteBuffer(false); // the first half is still filling: nothing
        ring.position = half + 8;
        capture.WriteBuffer(false); // the first half
        expected.insert(expected.end(), ring.ring.begin(), ring.ring.begin() + half);
        capture.WriteBuffer(false); // the second half is still filling: nothing
        ring.position = 400;
        capture.WriteBuffer(false); // the second half, after the ring wrapped
        expected.insert(expected.end(), ring.ring.begin() + half, ring.ring.end());
        ring.position = 5000;
        capture.PauseCapture(); // stops the device and writes only a whole half: none is due
        EXPECT_EQ(1, ring.stops);
        capture.ResumeCapture();
        capture.StopCapture(); // everything captured since: the start of the ring up to 5000
        expected.insert(expected.end(), ring.ring.begin(), ring.ring.begin() + 5000);
        EXPECT_FALSE(capture.IsCapturing());
    }
    NWaveFile file;
    ASSERT_EQ(S_OK, file.OpenForReading(Utf8ToUtf16(wav.string()).c_str()));
    ASSERT_EQ(expected.size(), file.GetSize());
    std::vector<BYTE> written(expected.size());
    DWORD count = 0;
    ASSERT_EQ(S_OK, file.Read(written.data(), DWORD(written.size()), &count));
    EXPECT_TRUE(written == expected);
}

TEST_F(SoundSetUp, MemoryCaptureHandsOutTheHalvesAndUnsupportedFormatsFallBack)
{
    FakeCapture* device = new FakeCapture(WAVE_FORMAT_2S08);
    NDirectSoundCapture capture(device);
    device->Release(); // the capture holds its own reference
    // 22.05 kHz mono 8-bit, not offered: stereo 8-bit of the same rate is.
    ASSERT_TRUE(capture.StartCapture(nullptr, WAVE_FORMAT_2M08));
    EXPECT_EQ(22050u, device->format.nSamplesPerSec);
    EXPECT_EQ(2, device->format.nChannels);
    EXPECT_EQ(8, device->format.wBitsPerSample);
    FakeBuffer& ring = *device->buffer;
    const DWORD half = DWORD(ring.ring.size()) / 2;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ring.position = 10;
    capture.GetBuffer(&bytes, &length, false);
    EXPECT_EQ(nullptr, bytes);
    ring.position = half;
    capture.GetBuffer(&bytes, &length, false);
    std::unique_ptr<BYTE[]> first(bytes);
    ASSERT_EQ(half, length);
    EXPECT_EQ(0, std::memcmp(first.get(), ring.ring.data(), half));
    // Forced: from the second half across the ring's end up to the position.
    ring.position = 300;
    capture.GetBuffer(&bytes, &length, true);
    std::unique_ptr<BYTE[]> rest(bytes);
    ASSERT_EQ(half + 300, length);
    EXPECT_EQ(0, std::memcmp(rest.get(), ring.ring.data() + half, half));
    EXPECT_EQ(0, std::memcmp(rest.get() + half, ring.ring.data(), 300));
    capture.StopCapture();

    const struct
    {
        DWORD offered;
        DWORD asked;
        DWORD rate;
        WORD channels;
        WORD bits;
    } fallbacks[] = {{WAVE_FORMAT_2S16, WAVE_FORMAT_2M08, 22050, 2, 16},
                     {0, WAVE_FORMAT_2M08, 44100, 2, 16},
                     {WAVE_FORMAT_1M08, WAVE_FORMAT_48S16, 44100, 2, 16},
                     {WAVE_FORMAT_1M08 | WAVE_FORMAT_48S16, WAVE_FORMAT_48S16, 48000, 2, 16}};
    for (const auto& f : fallbacks)
    {
        FakeCapture* other = new FakeCapture(f.offered);
        NDirectSoundCapture fallback(other);
        other->Release();
        ASSERT_TRUE(fallback.StartCapture(nullptr, f.asked));
        EXPECT_EQ(f.rate, fallback.Format().nSamplesPerSec) << f.offered;
        EXPECT_EQ(f.channels, fallback.Format().nChannels) << f.offered;
        EXPECT_EQ(f.bits, fallback.Format().wBitsPerSample) << f.offered;
    }
}

TEST_F(SoundSetUp, TheEnumerationsAreDsoundExportsByOrdinal)
{
    HMODULE dsound = LoadLibraryW(u"dsound.dll");
    ASSERT_NE(nullptr, dsound);
    EXPECT_EQ(reinterpret_cast<FARPROC>(DirectSoundEnumerateW), GetProcAddress(dsound, reinterpret_cast<LPCSTR>(3)));
    EXPECT_EQ(reinterpret_cast<FARPROC>(DirectSoundCaptureEnumerateW),
              GetProcAddress(dsound, reinterpret_cast<LPCSTR>(8)));
    EXPECT_EQ(nullptr, GetProcAddress(dsound, reinterpret_cast<LPCSTR>(4)));
    FreeLibrary(dsound);
}
} // namespace
