#include "imagefile/JxrCodec.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

// Last: they define min and max as macros.
#include <JXRGlue.h>
#include <JXRTest.h>

// The library's own release of what it allocated, exported but not declared by its headers.
extern "C" ERR WMPFree(void** memory);

// JXRGlue.h defines these as macros; the standard library's names must stay usable below.
#undef min
#undef max

namespace
{
// Where a failed assertion inside jxrlib returns to on this thread; null outside the guarded calls.
thread_local std::jmp_buf* t_assertionEscape = nullptr;

constexpr ERR kAssertionFailed = WMP_errFail;

// Runs one jxrlib call so that a failed assertion inside it becomes a failure result. The call must
// hold no objects with destructors: the jump passes over its frame. What the library allocated
// before the assertion stays with the decoder or encoder object, which its owner releases.
template <typename Call> ERR Guarded(Call call)
{
    std::jmp_buf escape;
    std::jmp_buf* const outer = t_assertionEscape;
    if (setjmp(escape) != 0)
    {
        t_assertionEscape = outer;
        return kAssertionFailed;
    }
    t_assertionEscape = &escape;
    const ERR result = call();
    t_assertionEscape = outer;
    return result;
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The container directory's entries jxrlib needs for the picture. The others become the
// compression tag, which it skips: unknown tags would be printed to standard error, the descriptive
// texts assert on their types, and the size of the EXIF and GPS directories is found by a recursion
// that a directory pointing to itself never ends. This program reads all metadata through the EXIF
// view of the original bytes instead.
bool KeptTag(uint16_t tag, uint32_t count, uint32_t value)
{
    switch (tag)
    {
    case WMP_tagPixelFormat:
    case WMP_tagCompression:
    case WMP_tagImageType:
    case WMP_tagImageWidth:
    case WMP_tagImageHeight:
    case WMP_tagWidthResolution:
    case WMP_tagHeightResolution:
    case WMP_tagImageOffset:
    case WMP_tagImageByteCount:
    case WMP_tagAlphaOffset:
    case WMP_tagAlphaByteCount:
    case WMP_tagImageDataDiscard:
    case WMP_tagAlphaDataDiscard:
        return true;
    case WMP_tagTransformation:
        return count == 1 && value < O_MAX;
    default:
        return false;
    }
}

// False when the directory does not lie within the bytes.
bool NeutraliseDirectory(std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    const uint32_t directory = Get32(bytes.data() + 4);
    if (directory < 8 || size < 2 || directory > size - 2)
        return false;
    const uint16_t entries = Get16(bytes.data() + directory);
    if (entries == 0 || entries == 0xFFFF || (size - directory - 2) / 12 < entries)
        return false;
    for (uint16_t i = 0; i < entries; ++i)
    {
        uint8_t* entry = bytes.data() + directory + 2 + size_t(i) * 12;
        if (!KeptTag(Get16(entry), Get32(entry + 4), Get32(entry + 8)))
        {
            entry[0] = WMP_tagCompression & 0xFF;
            entry[1] = WMP_tagCompression >> 8;
        }
    }
    return true;
}

// How the samples of a decoded row become blue, green, red (and alpha) bytes.
enum class Samples
{
    Bgr8,   // 24bppBGR
    Rgb8,   // 24bppRGB
    Bgrx8,  // 32bppBGR
    Bgra8,  // 32bppBGRA
    Rgba8,  // 32bppRGBA
    Grey8,  // 8bppGray
    Grey16, // 16bppGray
    Rgb16,  // 48bppRGB
    Rgba16, // 64bppRGBA
};

struct FormatEntry
{
    const GUID* format;
    Samples samples;
};

const FormatEntry kFormats[] = {
    {&GUID_PKPixelFormat24bppBGR, Samples::Bgr8},    {&GUID_PKPixelFormat24bppRGB, Samples::Rgb8},
    {&GUID_PKPixelFormat32bppBGR, Samples::Bgrx8},   {&GUID_PKPixelFormat32bppBGRA, Samples::Bgra8},
    {&GUID_PKPixelFormat32bppRGBA, Samples::Rgba8},  {&GUID_PKPixelFormat8bppGray, Samples::Grey8},
    {&GUID_PKPixelFormat16bppGray, Samples::Grey16}, {&GUID_PKPixelFormat48bppRGB, Samples::Rgb16},
    {&GUID_PKPixelFormat64bppRGBA, Samples::Rgba16},
};

bool HasAlpha(Samples samples)
{
    return samples == Samples::Bgra8 || samples == Samples::Rgba8 || samples == Samples::Rgba16;
}

void ConvertRow(Samples samples, const uint8_t* from, uint8_t* to, size_t width)
{
    switch (samples)
    {
    case Samples::Bgr8:
        std::memcpy(to, from, width * 3);
        break;
    case Samples::Bgra8:
        std::memcpy(to, from, width * 4);
        break;
    case Samples::Rgb8:
        for (size_t x = 0; x < width; ++x, from += 3, to += 3)
            to[0] = from[2], to[1] = from[1], to[2] = from[0];
        break;
    case Samples::Bgrx8:
        for (size_t x = 0; x < width; ++x, from += 4, to += 3)
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        break;
    case Samples::Rgba8:
        for (size_t x = 0; x < width; ++x, from += 4, to += 4)
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
        break;
    case Samples::Grey8:
        for (size_t x = 0; x < width; ++x, ++from, to += 3)
            to[0] = to[1] = to[2] = from[0];
        break;
    // 16-bit samples are little-endian: the high byte is the 8-bit value.
    case Samples::Grey16:
        for (size_t x = 0; x < width; ++x, from += 2, to += 3)
            to[0] = to[1] = to[2] = from[1];
        break;
    case Samples::Rgb16:
        for (size_t x = 0; x < width; ++x, from += 6, to += 3)
            to[0] = from[5], to[1] = from[3], to[2] = from[1];
        break;
    case Samples::Rgba16:
        for (size_t x = 0; x < width; ++x, from += 8, to += 4)
            to[0] = from[5], to[1] = from[3], to[2] = from[1], to[3] = from[7];
        break;
    }
}

float UsableResolution(float dpi)
{
    return std::isfinite(dpi) && dpi >= 1 && dpi <= 100000 ? dpi : 96;
}

// In the decoding child: a fault of the library ends the child with a failure and no report.
void EndQuietlyOnFaults()
{
    struct sigaction action = {};
    action.sa_handler = [](int) { _exit(2); };
    sigemptyset(&action.sa_mask);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(fault, &action, nullptr);
}
} // namespace

// glibc's assertion handler for the whole process: inside a guarded jxrlib call the failure jumps
// back to the call; everywhere else it does what the C library does.
extern "C" __attribute__((__noreturn__)) void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                                          const char* function) noexcept
{
    if (std::jmp_buf* escape = t_assertionEscape)
    {
        t_assertionEscape = nullptr;
        std::longjmp(*escape, 1);
    }
    using Handler = void (*)(const char*, const char*, unsigned int, const char*);
    if (const auto next = reinterpret_cast<Handler>(dlsym(RTLD_NEXT, "__assert_fail")))
        next(assertion, file, line, function);
    std::abort();
}

struct JxrReader::Session
{
    WMPStream* stream = nullptr;
    PKImageDecode* decoder = nullptr;
    Samples samples = Samples::Bgr8;
    PKPixelInfo pixels{};
};

bool HasJxrHeader(const uint8_t* data, size_t size)
{
    return data && size >= 8 && data[0] == 'I' && data[1] == 'I' && data[2] == WMP_valWMPhotoID &&
           data[3] <= 1;
}

JxrReader::~JxrReader()
{
    Close();
}

void JxrReader::EndDecode()
{
    if (m_child > 0)
    {
        kill(m_child, SIGKILL);
        while (waitpid(m_child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    m_child = -1;
    if (m_decoded)
        munmap(m_decoded, m_decodedBytes);
    m_decoded = nullptr;
    m_decodedBytes = 0;
}

void JxrReader::Close()
{
    EndDecode();
    if (!m_session)
        return;
    // The codec sessions of a decode live only in the decoding child, which ends with them.
    if (PKImageDecode* decoder = m_session->decoder)
    {
        decoder->fStreamOwner = FALSE;
        decoder->Release(&m_session->decoder);
    }
    if (m_session->stream)
        m_session->stream->Close(&m_session->stream);
    delete m_session;
    m_session = nullptr;
}

JxrStatus JxrReader::Open(const uint8_t* data, size_t size)
{
    Close();
    m_info = {};
    if (!HasJxrHeader(data, size))
        return JxrStatus::NotJxr;
    m_bytes.assign(data, data + size);
    if (!NeutraliseDirectory(m_bytes))
        return JxrStatus::Refused;

    m_session = new Session;
    if (Failed(CreateWS_Memory(&m_session->stream, m_bytes.data(), m_bytes.size())) ||
        Failed(PKImageDecode_Create_WMP(&m_session->decoder)))
        return JxrStatus::Refused;
    PKImageDecode* decoder = m_session->decoder;
    WMPStream* stream = m_session->stream;
    if (Failed(Guarded([&] { return decoder->Initialize(decoder, stream); })))
        return JxrStatus::Refused;

    const FormatEntry* entry = nullptr;
    for (const FormatEntry& candidate : kFormats)
        if (std::memcmp(candidate.format, &decoder->guidPixFormat, sizeof(GUID)) == 0)
            entry = &candidate;
    if (!entry)
        return JxrStatus::UnsupportedPixels;
    m_session->samples = entry->samples;
    m_session->pixels.pGUIDPixFmt = entry->format;
    if (Failed(PixelFormatLookup(&m_session->pixels, LOOKUP_FORWARD)))
        return JxrStatus::UnsupportedPixels;

    I32 width = 0, height = 0;
    decoder->GetSize(decoder, &width, &height);
    Float dpiX = 96, dpiY = 96;
    decoder->GetResolution(decoder, &dpiX, &dpiY);
    // The glue layer decodes a turned picture only into a whole-frame buffer it does not offer.
    if (width < 1 || height < 1 || decoder->WMP.wmiI.oOrientation >= O_RCW)
        return JxrStatus::Refused;
    m_info.width = width;
    m_info.height = height;
    m_info.alpha = HasAlpha(entry->samples);
    m_info.dpiX = UsableResolution(dpiX);
    m_info.dpiY = UsableResolution(dpiY);
    return JxrStatus::Done;
}

// The library writes its own format in whole macroblock rows, aligned as its fast output path
// wants: a buffer of that layout, which the rows are then converted from.
JxrReader::DecodedLayout JxrReader::Layout() const
{
    const size_t unitBytes = (m_session->pixels.cbitUnit + 7) / 8;
    DecodedLayout layout;
    layout.stride = (static_cast<size_t>(m_info.width) * unitBytes + 127) / 128 * 128;
    layout.rows = (static_cast<size_t>(m_info.height) + 15) / 16 * 16;
    return layout;
}

JxrStatus JxrReader::DecodeHere(uint8_t* buffer, const DecodedLayout& layout)
{
    PKImageDecode* decoder = m_session->decoder;
    const PKPixelInfo& pixels = m_session->pixels;
    decoder->WMP.wmiSCP.bfBitstreamFormat = SPATIAL;
    decoder->WMP.wmiSCP.uAlphaMode = (pixels.grBit & PK_pixfmtHasAlpha) ? 2 : 0;
    decoder->WMP.wmiSCP.sbSubband = SB_ALL;
    decoder->WMP.bIgnoreOverlap = FALSE;
    decoder->WMP.wmiI.cfColorFormat = pixels.cfColorFormat;
    decoder->WMP.wmiI.bdBitDepth = pixels.bdBitDepth;
    decoder->WMP.wmiI.cBitsPerUnit = pixels.cbitUnit;
    decoder->WMP.wmiI.cThumbnailWidth = decoder->WMP.wmiI.cWidth;
    decoder->WMP.wmiI.cThumbnailHeight = decoder->WMP.wmiI.cHeight;
    decoder->WMP.wmiI.bSkipFlexbits = FALSE;
    decoder->WMP.wmiI.cROILeftX = 0;
    decoder->WMP.wmiI.cROITopY = 0;
    decoder->WMP.wmiI.cROIWidth = decoder->WMP.wmiI.cThumbnailWidth;
    decoder->WMP.wmiI.cROIHeight = decoder->WMP.wmiI.cThumbnailHeight;
    decoder->WMP.wmiI.cPostProcStrength = 0;
    decoder->WMP.wmiSCP.bVerbose = FALSE;

    const PKRect rectangle = {0, 0, m_info.width, m_info.height};
    const U32 bufferStride = static_cast<U32>(layout.stride);
    return Failed(Guarded([&] { return decoder->Copy(decoder, &rectangle, buffer, bufferStride); }))
               ? JxrStatus::Refused
               : JxrStatus::Done;
}

JxrStatus JxrReader::Decode(uint8_t* rows, ptrdiff_t stride)
{
    const JxrStatus started = StartDecode();
    return started == JxrStatus::Done ? FinishDecode(rows, stride) : started;
}

JxrStatus JxrReader::StartDecode()
{
    EndDecode();
    if (!m_session || m_info.width < 1)
        return JxrStatus::Refused;
    const DecodedLayout layout = Layout();
    if (layout.stride > UINT32_MAX || layout.rows > SIZE_MAX / layout.stride)
        return JxrStatus::Refused;
    // The library decodes in a child process of its own, straight into memory the two share: a
    // damaged file that brings it down or holds it in a loop costs the child only.
    // Populated here at once: the rows are read back here, and faulting them in one page at a time
    // cost more than the conversion itself.
    const size_t bytes = layout.stride * layout.rows;
    void* const shared =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (shared == MAP_FAILED)
        return JxrStatus::Refused;
    m_decoded = static_cast<uint8_t*>(shared);
    m_decodedBytes = bytes;
    const pid_t child = fork();
    if (child == 0)
    {
        EndQuietlyOnFaults();
        // A decoder caught in a loop by a damaged file ends as well.
        alarm(static_cast<unsigned>(30 + bytes / (1u << 20)));
        _exit(DecodeHere(m_decoded, layout) == JxrStatus::Done ? 0 : 1);
    }
    if (child < 0)
    {
        EndDecode();
        return JxrStatus::Refused;
    }
    m_child = child;
    return JxrStatus::Done;
}

JxrStatus JxrReader::FinishDecode(uint8_t* rows, ptrdiff_t stride)
{
    if (m_child <= 0 || !rows)
    {
        EndDecode();
        return JxrStatus::Refused;
    }
    int outcome = 0;
    pid_t waited;
    do
        waited = waitpid(m_child, &outcome, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == m_child)
        m_child = -1;
    JxrStatus status = JxrStatus::Refused;
    if (waited > 0 && WIFEXITED(outcome) && WEXITSTATUS(outcome) == 0)
    {
        const DecodedLayout layout = Layout();
        const size_t width = static_cast<size_t>(m_info.width);
        for (size_t y = 0; y < static_cast<size_t>(m_info.height); ++y)
            ConvertRow(m_session->samples, m_decoded + y * layout.stride, rows + ptrdiff_t(y) * stride, width);
        status = JxrStatus::Done;
    }
    EndDecode();
    return status;
}

JxrExifBytes JxrExifView(const uint8_t* data, size_t size)
{
    JxrExifBytes view;
    if (!HasJxrHeader(data, size))
        return view;
    static constexpr uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    // Large blocks of calloc are fresh zero pages: the parts left out cost nothing.
    auto* const bytes = static_cast<uint8_t*>(std::calloc(size + sizeof kPrefix, 1));
    if (!bytes)
        return view;
    view.m_bytes.reset(bytes);
    view.m_size = size + sizeof kPrefix;
    std::memcpy(bytes, kPrefix, sizeof kPrefix);

    // The coded planes that lie wholly after the directory, in file order.
    std::vector<std::pair<size_t, size_t>> skipped;
    const uint32_t directory = Get32(data + 4);
    if (directory >= 8 && size >= 2 && directory <= size - 2)
    {
        const size_t entries = Get16(data + directory);
        const size_t directoryEnd = directory + 2 + entries * 12 + 4;
        if (directoryEnd <= size)
        {
            uint32_t values[4] = {};
            bool present[4] = {};
            for (size_t i = 0; i < entries; ++i)
            {
                const uint8_t* entry = data + directory + 2 + i * 12;
                const uint16_t tag = Get16(entry);
                if (tag >= WMP_tagImageOffset && tag <= WMP_tagAlphaByteCount && Get16(entry + 2) == 4 &&
                    Get32(entry + 4) == 1)
                {
                    values[tag - WMP_tagImageOffset] = Get32(entry + 8);
                    present[tag - WMP_tagImageOffset] = true;
                }
            }
            for (int plane : {0, 2})
            {
                const size_t begin = values[plane];
                if (present[plane] && present[plane + 1] && begin >= directoryEnd && begin < size)
                    skipped.emplace_back(begin, begin + std::min<size_t>(values[plane + 1], size - begin));
            }
            std::sort(skipped.begin(), skipped.end());
        }
    }
    size_t at = 0;
    for (const auto& [begin, end] : skipped)
    {
        if (begin > at)
            std::memcpy(bytes + sizeof kPrefix + at, data + at, begin - at);
        at = std::max(at, end);
    }
    if (at < size)
        std::memcpy(bytes + sizeof kPrefix + at, data + at, size - at);
    // The TIFF signature in place of the container's.
    bytes[sizeof kPrefix + 2] = 42;
    bytes[sizeof kPrefix + 3] = 0;
    return view;
}

JxrEncodeStatus EncodeJxrFromBmp(const char* bmpPath, const char* outputPath,
                                 const JxrEncodeSettings& settings, long& code)
{
    code = WMP_errSuccess;
    PKImageEncode* encoder = nullptr;
    if (Failed(code = PKImageEncode_Create_WMP(&encoder)))
        return JxrEncodeStatus::EncoderFailed;

    CWMIStrCodecParam parameters = {};
    parameters.bVerbose = FALSE;
    parameters.cfColorFormat = YUV_444;
    parameters.bdBitDepth = BD_LONG;
    parameters.bfBitstreamFormat = FREQUENCY;
    parameters.bProgressiveMode = TRUE;
    parameters.olOverlap = OL_ONE;
    parameters.cNumOfSliceMinus1H = parameters.cNumOfSliceMinus1V = 0;
    parameters.sbSubband = SB_ALL;
    parameters.uiDefaultQPIndex = settings.quantisation;
    parameters.cChannel = settings.alpha ? 4 : 3;
    parameters.uAlphaMode = settings.alpha ? 2 : 0;

    PKFactory* factory = nullptr;
    WMPStream* output = nullptr;
    if (Failed(code = PKCreateFactory(&factory, PK_SDK_VERSION)) ||
        Failed(code = factory->CreateStreamFromFilename(&output, outputPath, "wb")))
    {
        // A stream whose file did not open is left allocated by the library.
        if (output)
            WMPFree(reinterpret_cast<void**>(&output));
        if (factory)
            factory->Release(&factory);
        encoder->pStream = nullptr;
        PKFree(reinterpret_cast<void**>(&encoder));
        return JxrEncodeStatus::OutputFailed;
    }
    // From here the encoder owns the output stream and closes it on release.
    JxrEncodeStatus status = JxrEncodeStatus::Done;
    PKCodecFactory* codecs = nullptr;
    PKTestDecode* source = nullptr;
    WMPStream* input = nullptr;
    PKFormatConverter* converter = nullptr;
    if (Failed(code = Guarded(
                   [&] { return encoder->Initialize(encoder, output, &parameters, sizeof parameters); })))
        status = JxrEncodeStatus::EncoderFailed;
    else if (Failed(code = PKCreateCodecFactory(&codecs, WMP_SDK_VERSION)))
        status = JxrEncodeStatus::FactoryFailed;
    else if (Failed(code = CreateWS_File(&input, bmpPath, "rb")) ||
             Failed(code = PKImageDecode_Create_BMP(&source)) ||
             Failed(code = Guarded([&] { return source->Initialize(source, input); })))
        status = JxrEncodeStatus::SourceFailed;
    else
    {
        auto* decoder = reinterpret_cast<PKImageDecode*>(source);
        const PKPixelFormatGUID format =
            settings.alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
        PKRect rectangle = {0, 0, 0, 0};
        Float dpiX = 96, dpiY = 96;
        if (Failed(code = codecs->CreateFormatConverter(&converter)) ||
            Failed(code = converter->Initialize(converter, decoder, nullptr, format)))
            status = JxrEncodeStatus::SourceFailed;
        else
        {
            encoder->SetPixelFormat(encoder, format);
            decoder->GetSize(decoder, &rectangle.Width, &rectangle.Height);
            encoder->SetSize(encoder, rectangle.Width, rectangle.Height);
            decoder->GetResolution(decoder, &dpiX, &dpiY);
            encoder->SetResolution(encoder, dpiX, dpiY);
            if (settings.alpha)
                encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = settings.quantisation;
            encoder->WriteSource = PKImageEncode_WriteSource;
            if (Failed(code = Guarded([&] { return encoder->WriteSource(encoder, converter, &rectangle); })))
                status = JxrEncodeStatus::WriteFailed;
        }
    }
    if (converter)
        converter->Release(&converter);
    if (source)
    {
        source->fStreamOwner = FALSE;
        source->Release(&source);
    }
    if (input && input->state.file.pFile)
        input->Close(&input);
    else if (input)
        WMPFree(reinterpret_cast<void**>(&input));
    encoder->Release(&encoder);
    if (codecs)
        codecs->Release(&codecs);
    factory->Release(&factory);
    return status;
}
