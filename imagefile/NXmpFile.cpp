// The XMP toolkit's file handlers behind NXmpFile, and the toolkit's one start per process.
#include "imagefile/NXmpFile.h"

#include "platform/kernel/Utf.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <mutex>

namespace
{
bool StartToolkit()
{
    if (!xmp_init())
        return false;
    // Registered before any packet is read, so that the prefix is ours and not one the toolkit
    // makes up when a file's packet names the namespace first.
    XmpStringPtr prefix = xmp_string_new();
    const bool registered = xmp_register_namespace(kMicrosoftPhotoNamespace, "MicrosoftPhoto", prefix);
    xmp_string_free(prefix);
    return registered;
}
} // namespace

bool XmpToolkitReady()
{
    static std::once_flag started;
    static bool ready = false;
    std::call_once(started, [] { ready = StartToolkit(); });
    return ready;
}

NXmpFile::~NXmpFile()
{
    Close();
}

void NXmpFile::Close()
{
    if (m_file)
    {
        xmp_files_close(m_file, XMP_CLOSE_NOOPTION);
        xmp_files_free(m_file);
        m_file = nullptr;
    }
    if (m_packet)
    {
        xmp_free(m_packet);
        m_packet = nullptr;
    }
}

bool NXmpFile::Open(const WCHAR* path, uint32_t format, bool forUpdate)
{
    Close();
    if (!path || !*path || format == kXmpFormatUnknown || !XmpToolkitReady())
        return false;
    const std::string native = Utf16ToPathBytes(U16View(path));
    const int options = XMP_OPEN_ONLYXMP | XMP_OPEN_USESMARTHANDLER | (forUpdate ? XMP_OPEN_FORUPDATE : XMP_OPEN_READ);
    m_file = xmp_files_open_new(native.c_str(), static_cast<XmpOpenFileOptions>(options));
    if (!m_file)
        return false;
    // The toolkit picks its handler by the name and the content; one of another format than the
    // asked one would write a packet where that format keeps none.
    XmpFileType found = XMP_FT_UNKNOWN;
    if (!xmp_files_get_file_info(m_file, nullptr, nullptr, &found, nullptr) || found != format)
    {
        Close();
        return false;
    }
    m_packet = xmp_new_empty();
    if (!m_packet)
    {
        Close();
        return false;
    }
    // False with no error is a file without a packet; with one, or when the file's own packet
    // does not parse (some handlers then answer an empty one), the packet is unreadable, and
    // writing over it would lose the file's other properties.
    if ((!xmp_files_get_xmp(m_file, m_packet) && xmp_get_error() != 0) || !FilePacketParses())
    {
        Close();
        return false;
    }
    return true;
}

bool NXmpFile::FilePacketParses() const
{
    XmpStringPtr raw = xmp_string_new();
    bool parses = true;
    if (raw && xmp_files_get_xmp_xmpstring(m_file, raw, nullptr) && xmp_string_len(raw) != 0)
    {
        XmpPtr parsed = xmp_new(xmp_string_cstr(raw), xmp_string_len(raw));
        parses = parsed != nullptr;
        if (parsed)
            xmp_free(parsed);
    }
    if (raw)
        xmp_string_free(raw);
    return parses;
}

bool NXmpFile::GetInt(const char* space, const char* name, int& value) const
{
    int32_t read = 0;
    if (!m_packet || !xmp_get_property_int32(m_packet, space, name, &read, nullptr))
        return false;
    value = read;
    return true;
}

bool NXmpFile::GetTexts(const char* space, const char* name, std::vector<std::string>& texts) const
{
    texts.clear();
    if (!m_packet)
        return false;
    XmpStringPtr value = xmp_string_new();
    if (!value)
        return false;
    uint32_t options = 0;
    bool found = xmp_get_property(m_packet, space, name, value, &options);
    if (found && (options & XMP_PROP_VALUE_IS_ARRAY))
    {
        // Items count from 1 and end at the first missing one; a fixed budget bounds the walk.
        constexpr int kMostItems = 4096;
        for (int i = 1; i <= kMostItems && xmp_get_array_item(m_packet, space, name, i, value, nullptr); ++i)
            texts.emplace_back(xmp_string_cstr(value));
    }
    else if (found)
        texts.emplace_back(xmp_string_cstr(value));
    xmp_string_free(value);
    return found;
}

bool NXmpFile::SetInt(const char* space, const char* name, int value)
{
    return m_packet && xmp_set_property_int32(m_packet, space, name, value, 0);
}

bool NXmpFile::PutAndClose()
{
    if (!m_file || !m_packet)
        return false;
    bool written = xmp_files_can_put_xmp(m_file, m_packet) && xmp_files_put_xmp(m_file, m_packet);
    // Without the put the close writes nothing; with it, the safe update writes a temporary and
    // replaces the file only when the whole of it was written.
    written = xmp_files_close(m_file, written ? XMP_CLOSE_SAFEUPDATE : XMP_CLOSE_NOOPTION) && written;
    xmp_files_free(m_file);
    m_file = nullptr;
    Close();
    return written;
}
