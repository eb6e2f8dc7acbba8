#pragma once
// jxrlib and its glue layer behind plain types. Their headers bring names that clash with the
// rest of the program (Bool, U8, min and max macros, GUID), so only JxrCodec.cpp includes them.
//
// Debian builds jxrlib with its assertions on, and they fire on damaged files: while one of these
// calls runs, a failed assertion inside the library returns the call as a failure on this thread
// instead of ending the process. Its entropy decoder also reads far out of bounds on damaged
// streams, so the pixels are decoded in a child process that hands them back through shared
// memory: a fault there is a failed decode, never the program's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

enum class JxrStatus
{
    Done,
    NotJxr,           // no JPEG XR container
    Refused,          // the library cannot open or decode the picture, or it is damaged
    UnsupportedPixels // a pixel format this reader does not turn into 8-bit samples
};

struct JxrPictureInfo
{
    int width = 0; // as shown, after the container's orientation
    int height = 0;
    bool alpha = false;
    float dpiX = 96;
    float dpiY = 96;
};

// Decodes JPEG XR bytes. The reader hands jxrlib its own copy of them, in which every directory
// entry the picture does not need is made neutral: jxrlib complains about, asserts on or loops over
// unknown tags, descriptive texts, an impossible orientation and self-referencing metadata
// directories.
class JxrReader
{
public:
    JxrReader() = default;
    ~JxrReader();
    JxrReader(const JxrReader&) = delete;
    JxrReader& operator=(const JxrReader&) = delete;

    JxrStatus Open(const uint8_t* data, size_t size);
    const JxrPictureInfo& Info() const { return m_info; }
    // The whole picture into rows of blue, green, red and, when Info().alpha, alpha samples: the
    // top row at rows, each next one stride bytes on (negative for bottom-up memory). Grey, 16-bit
    // and RGB-ordered formats are converted.
    JxrStatus Decode(uint8_t* rows, ptrdiff_t stride);
    // The same in two steps, so that the caller makes its picture while the child decodes:
    // StartDecode begins the decode, FinishDecode waits for it and converts the rows.
    JxrStatus StartDecode();
    JxrStatus FinishDecode(uint8_t* rows, ptrdiff_t stride);

private:
    void Close();
    // The rows the library decodes into: stride bytes each, whole macroblock rows.
    struct DecodedLayout
    {
        size_t stride = 0;
        size_t rows = 0;
    };
    DecodedLayout Layout() const;
    // The decode itself, in the calling process, into a buffer of the layout.
    JxrStatus DecodeHere(uint8_t* buffer, const DecodedLayout& layout);

    // Ends a decode under way (its child stopped) and frees its memory.
    void EndDecode();

    std::vector<uint8_t> m_bytes;
    // The decode under way: its child and the memory the two share.
    int m_child = -1;
    uint8_t* m_decoded = nullptr;
    size_t m_decodedBytes = 0;
    struct Session;
    Session* m_session = nullptr;
    JxrPictureInfo m_info;
};

// True when the bytes start with a JPEG XR container header that jxrlib accepts ("II", 0xBC and
// version 0 or 1).
bool HasJxrHeader(const uint8_t* data, size_t size);

// The bytes of a JxrExifView.
class JxrExifBytes
{
public:
    const uint8_t* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    friend JxrExifBytes JxrExifView(const uint8_t* data, size_t size);
    struct Free
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, Free> m_bytes;
    size_t m_size = 0;
};

// The container's directory read as TIFF (its tag numbers are TIFF's, apart from the signature):
// the APP1 form of an EXIF block ("Exif", two zero bytes, the TIFF structure) for the camera texts
// and the EXIF and GPS directories it points to. The coded picture and alpha plane that follow the
// directory are left zero: no metadata lies in them, and a photograph's megabytes are then neither
// copied nor touched. Empty when the bytes are no container.
JxrExifBytes JxrExifView(const uint8_t* data, size_t size);

struct JxrEncodeSettings
{
    uint8_t quantisation = 1; // 1 is lossless
    bool alpha = false;       // 32-bit source with alpha, written as a planar alpha channel
};

enum class JxrEncodeStatus
{
    Done,
    EncoderFailed, // the encoder cannot be made
    OutputFailed,  // the output stream cannot be created
    FactoryFailed, // the codec factory cannot be made
    SourceFailed,  // the BMP cannot be opened as a source
    WriteFailed    // the encoder fails on the pixels
};

// Transcodes a bottom-up 24-bit or 32-bit BMP file into a JPEG XR file; both names are in the
// form jxrlib opens. code receives the library's error code of a failure.
JxrEncodeStatus EncodeJxrFromBmp(const char* bmpPath, const char* outputPath,
                                 const JxrEncodeSettings& settings, long& code);
