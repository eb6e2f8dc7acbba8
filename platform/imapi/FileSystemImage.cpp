// The file-system image on libisofs: ISO 9660 with Rock Ridge, and Joliet when asked, its files
// read from the streams they were added with while the image's own stream is read.
#include "platform/imapi/Imapi2.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
// libisofs's header wants the fixed-width types and libburn's source before it.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace tvq::imapi
{
namespace
{
// libburn's own declaration of the source libisofs hands out (libburn keeps it in a namespace under C++).
using BurnSource = ::burn::burn_source;

// Builds an ISO 9660 image in memory as a tree of libisofs nodes and delivers it as a forward-only
// IStream. Files are added through the root item, which wraps each caller's stream in callbacks
// for libisofs and counts its blocks against the medium's limit. CreateResultImage then fixes the
// options and starts libisofs's writer; file contents are fetched only while the result is being
// read. The streams added must therefore stay readable, and must not be moved by anyone else,
// until then. Reference counts tie the pieces together: a root item keeps its image alive and a
// file node keeps its stream.
void StartIsoLibrary()
{
    // A function-local static runs its initializer once, even when two threads create their first
    // image together.
    static const bool started = [] {
        if (iso_init() < 0)
            return false;
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("tvq"));
        return true;
    }();
    (void)started;
}

std::string NarrowName(BSTR text)
{
    return text ? Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

// libisofs's stream record, whose member named "class" its header keeps from C++: the same layout.
struct UserIsoStream
{
    // Objects of this type are cast to IsoStream, so the members must keep the order and types
    // libisofs expects.
    IsoStreamIface* iface;
    int refcount;
    void* data;
};

// What the callbacks need for one added file. It owns one reference to the stream, and the size is
// fixed when the file is added, since libisofs lays out the image before it reads any content.
struct FileData
{
    IStream* stream;
    off_t size;
    ino_t ino;
};

// Shared by all images in the process. Adding the same stream under two names gives two numbers,
// so libisofs treats them as separate files.
std::atomic<ino_t> nextIno{1};

FileData* DataOf(IsoStream* stream)
{
    return static_cast<FileData*>(reinterpret_cast<UserIsoStream*>(stream)->data);
}

int FileOpen(IsoStream* stream)
{
    LARGE_INTEGER start{};
    // Rewinds on every open, so a file can be read more than once, as FileRepeatable promises,
    // wherever the caller left the stream.
    return SUCCEEDED(DataOf(stream)->stream->Seek(start, STREAM_SEEK_SET, nullptr)) ? 1 : static_cast<int>(ISO_FILE_READ_ERROR);
}
int FileClose(IsoStream*) { return 1; }
off_t FileSize(IsoStream* stream) { return DataOf(stream)->size; }
int FileRead(IsoStream* stream, void* buffer, size_t count)
{
    FileData* data = DataOf(stream);
    size_t got = 0;
    // Short reads are joined until the request is met, so a result below count means the end of
    // the file. An error discards the partial result and is returned as libisofs's read error
    // code.
    while (got < count)
    {
        ULONG read = 0;
        const HRESULT hr = data->stream->Read(static_cast<char*>(buffer) + got, static_cast<ULONG>(count - got), &read);
        if (FAILED(hr))
            return static_cast<int>(ISO_FILE_READ_ERROR);
        got += read;
        if (read == 0 || hr == S_FALSE)
            break;
    }
    return static_cast<int>(got);
}
int FileRepeatable(IsoStream*) { return 1; }
void FileId(IsoStream* stream, unsigned int* fsId, dev_t* devId, ino_t* inoId)
{
    // A file system number of its own: libisofs tells files apart (and links them) by these.
    *fsId = 0x74767100u;
    *devId = 0;
    *inoId = DataOf(stream)->ino;
}
// Called by libisofs when the last reference to the record goes. It returns the stream reference
// taken in AddFile and deletes only the data; libisofs frees the record itself.
void FileFree(IsoStream* stream)
{
    FileData* data = DataOf(stream);
    data->stream->Release();
    delete data;
}

// Filled by position, so the order must follow IsoStreamIface. The optional callbacks at the end
// are left null.
IsoStreamIface fileStreamClass = {0, {'u', 's', 'e', 'r'}, FileOpen, FileClose, FileSize, FileRead,
                                  FileRepeatable, FileId, FileFree, nullptr, nullptr, nullptr, nullptr};

// The image's bytes as a stream read once from the start: libisofs makes them on its own thread
// as they are read.
class ImageStream final : public ole::ComObject<IStream>
{
public:
    // Takes over the source and drops it in the destructor. The size is asked once, before any
    // byte is read, and stays the fixed end of the stream.
    explicit ImageStream(BurnSource* source) : source(source), size(source->get_size(source)) {}

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        ULONG got = 0;
        while (got < bytes && position < size)
        {
            // Each request is capped at 1 MiB because the source takes an int length. With 1024
            // bytes left, a read of 2048 returns those 1024 and S_FALSE, the usual sign of a
            // stream's end.
            const int want = static_cast<int>(std::min<ULONGLONG>(bytes - got, 1u << 20));
            const int n = source->read_xt ? source->read_xt(source, static_cast<unsigned char*>(buffer) + got, want)
                                          : source->read(source, static_cast<unsigned char*>(buffer) + got, want);
            if (n < 0)
                return STG_E_READFAULT;
            if (n == 0)
                break;
            got += static_cast<ULONG>(n);
            position += static_cast<ULONGLONG>(n);
        }
        if (read)
            *read = got;
        return got < bytes ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    // Only where the stream stands can be asked: the image is made forwards.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override
    {
        // Seeking to 0 succeeds before the first read and fails after it, so the image can be read
        // through only once; a further pass needs a new result image.
        const bool stay = (origin == STREAM_SEEK_CUR && move.QuadPart == 0) ||
                          (origin == STREAM_SEEK_SET && static_cast<ULONGLONG>(move.QuadPart) == position);
        if (!stay)
            return STG_E_INVALIDFUNCTION;
        if (at)
            at->QuadPart = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // The writer takes its track length from here, so it has to match the bytes that Read
        // delivers.
        stat->cbSize.QuadPart = size;
        stat->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~ImageStream() override
    {
        // A stream let go before its end stops libisofs's writing thread.
        if (position < size && source->cancel)
            source->cancel(source);
        ::burn::burn_source_free(source);
    }
    BurnSource* source;
    ULONGLONG size;
    ULONGLONG position = 0;
};

class ImageResult final : public ole::ComObject<IFileSystemImageResult>
{
public:
    // Takes over the caller's reference to the stream instead of adding one; the destructor
    // releases it.
    ImageResult(IStream* stream, LONG blocks) : stream(stream), blocks(blocks) {}
    HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** value) override
    {
        if (!value)
            return E_POINTER;
        // Each caller gets a reference to the same stream, so they share one position: a second
        // caller goes on where the first stopped.
        stream->AddRef();
        *value = stream;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TotalBlocks(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = blocks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BlockSize(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = 2048;
        return S_OK;
    }

private:
    ~ImageResult() override { stream->Release(); }
    IStream* stream;
    LONG blocks;
};

// What the image and its root share: the libisofs image and the blocks its files take.
struct ImageState
{
    IsoImage* image = nullptr;
    // The limit for file data in blocks of 2048 bytes; 0 means no limit.
    LONG freeBlocks = 0;
    // Counts file contents only, not directories or volume descriptors.
    LONGLONG usedBlocks = 0;
};

class DirectoryItem final : public ole::ComObject<IFsiDirectoryItem>
{
public:
    // The state lives inside the image object, so the reference to the owner is what keeps the
    // pointer valid when the caller lets the image go first.
    explicit DirectoryItem(ImageState* state, IUnknown* owner) : state(state), owner(owner) { owner->AddRef(); }

    HRESULT STDMETHODCALLTYPE AddFile(BSTR path, IStream* fileData) override
    {
        const std::string name = NarrowName(path);
        // Files go straight into the root, so a name with a slash is refused rather than split
        // into directories.
        if (!fileData || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return IMAPI_E_INVALID_PARAM;
        STATSTG stat{};
        if (FAILED(fileData->Stat(&stat, STATFLAG_NONAME)))
            return IMAPI_E_FSI_INTERNAL_ERROR;
        // A started block counts whole: 2048 bytes take 1 block, 2049 take 2, and an empty file
        // takes none.
        const LONGLONG blocks = static_cast<LONGLONG>((stat.cbSize.QuadPart + 2047) / 2048);
        if (state->freeBlocks > 0 && state->usedBlocks + blocks > state->freeBlocks)
            return IMAPI_E_IMAGE_TOO_BIG;
        IsoDir* root = iso_image_get_root(state->image);
        IsoNode* existing = nullptr;
        // Looked up before anything is allocated, so a duplicate name returns with nothing to
        // undo.
        if (iso_dir_get_node(root, name.c_str(), &existing) == 1)
            return IMAPI_E_ITEM_EXISTS;

        // calloc rather than new, because libisofs releases the record with free.
        auto* stream = static_cast<UserIsoStream*>(std::calloc(1, sizeof(UserIsoStream)));
        if (!stream)
            return E_OUTOFMEMORY;
        // This reference belongs to the FileData created below and is given back by FileFree.
        fileData->AddRef();
        stream->iface = &fileStreamClass;
        stream->refcount = 1;
        stream->data = new FileData{fileData, static_cast<off_t>(stat.cbSize.QuadPart), nextIno++};
        IsoFile* file = nullptr;
        // The new file takes the stream's one reference, also when it fails.
        const int added =
            iso_image_add_new_file(state->image, root, name.c_str(), reinterpret_cast<IsoStream*>(stream), &file);
        if (added < 0)
        {
            if (!file)
                iso_stream_unref(reinterpret_cast<IsoStream*>(stream));
            return added == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE) ? IMAPI_E_ITEM_EXISTS : IMAPI_E_FSI_INTERNAL_ERROR;
        }
        const time_t now = time(nullptr);
        iso_node_set_permissions(reinterpret_cast<IsoNode*>(file), 0444);
        iso_node_set_mtime(reinterpret_cast<IsoNode*>(file), now);
        iso_node_set_atime(reinterpret_cast<IsoNode*>(file), now);
        iso_node_set_ctime(reinterpret_cast<IsoNode*>(file), now);
        // Counted only once the file is in the tree, so a failed attempt uses up none of the
        // limit.
        state->usedBlocks += blocks;
        return S_OK;
    }

private:
    ~DirectoryItem() override { owner->Release(); }
    ImageState* state;
    IUnknown* owner;
};

// Capacities in blocks of 2048 bytes: 359847 blocks are 736966656 bytes. Types not listed give 0,
// which AddFile takes as no limit.
LONG FreeBlocksOf(IMAPI_MEDIA_PHYSICAL_TYPE type)
{
    switch (type)
    {
    case IMAPI_MEDIA_TYPE_CDR:
    case IMAPI_MEDIA_TYPE_CDRW: return 359847;
    case IMAPI_MEDIA_TYPE_DVDPLUSR:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW:
    case IMAPI_MEDIA_TYPE_DVDDASHR:
    case IMAPI_MEDIA_TYPE_DVDDASHRW:
    case IMAPI_MEDIA_TYPE_DVDRAM: return 2295104;
    case IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER:
    case IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER: return 4173824;
    case IMAPI_MEDIA_TYPE_BDR:
    case IMAPI_MEDIA_TYPE_BDRE: return 12219392;
    default: return 0;
    }
}

class FileSystemImage final : public ole::ComObject<IFileSystemImage>
{
public:
    FileSystemImage()
    {
        StartIsoLibrary();
        if (iso_image_new("", &state.image) < 0)
            state.image = nullptr;
    }
    // Tested by CreateFileSystemImage before the object is handed out, so the other methods can
    // rely on an image being there.
    bool Made() const { return state.image != nullptr; }

    HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** value) override
    {
        if (!value)
            return E_POINTER;
        *value = new DirectoryItem(&state, static_cast<IFileSystemImage*>(this));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = state.freeBlocks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG value) override
    {
        if (value < 0)
            return IMAPI_E_INVALID_PARAM;
        // Applies to files added from now on; those already in the tree are not checked again.
        state.freeBlocks = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = SysAllocString(Utf8ToUtf16(volumeName).c_str());
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    // ISO 9660 keeps the first 32 characters, Joliet the first 16 (libisofs cuts them there).
    HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR value) override
    {
        std::u16string name = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
        // Counts UTF-16 units. If unit 31 is the first half of a surrogate pair, the cut moves
        // down to 31, because keeping half a character would leave invalid text to convert.
        if (name.size() > 32)
            name.resize(name[31] >= 0xD800 && name[31] <= 0xDBFF ? 31 : 32);
        volumeName = Utf16ToUtf8(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems* value) override
    {
        if (!value)
            return E_POINTER;
        *value = fileSystems;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems value) override
    {
        // ISO 9660 is always written; UDF is not made here.
        if ((value & ~(FsiFileSystemISO9660 | FsiFileSystemJoliet)) || !(value & FsiFileSystemISO9660))
            return IMAPI_E_INVALID_PARAM;
        fileSystems = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        IsoWriteOpts* options = nullptr;
        if (iso_write_opts_new(&options, 0) < 0)
            return E_OUTOFMEMORY;
        iso_write_opts_set_iso_level(options, 2);
        iso_write_opts_set_rockridge(options, 1);
        if (fileSystems & FsiFileSystemJoliet)
        {
            // Joliet comes on top of Rock Ridge, so either kind of reader finds long names; the
            // second option raises Joliet's own limit from 64 to 103 characters.
            iso_write_opts_set_joliet(options, 1);
            iso_write_opts_set_joliet_long_names(options, 1);
            // The Joliet tree shows the files' own names, without the ";1" of ISO 9660.
            iso_write_opts_set_omit_version_numbers(options, 2);
        }
        // Lets the volume name keep characters such as lower-case letters that strict ISO 9660
        // does not allow there.
        iso_write_opts_set_relaxed_vol_atts(options, 1);
        iso_image_set_volume_id(state.image, volumeName.c_str());
        ::burn_source* made_source = nullptr;
        // Computes the layout and starts the writer, so files, options and volume name must all be
        // settled before this call. Once it returns, the options are no longer needed.
        const int made = iso_image_create_burn_source(state.image, options, &made_source);
        auto* source = reinterpret_cast<BurnSource*>(made_source);
        iso_write_opts_free(options);
        if (made < 0 || !source)
            return IMAPI_E_FSI_INTERNAL_ERROR;
        auto* stream = new ImageStream(source);
        // The size is known before any content is produced, so the block count is ready at once;
        // it uses the same 2048 bytes that get_BlockSize reports.
        const LONG blocks = static_cast<LONG>(source->get_size(source) / 2048);
        *value = new ImageResult(stream, blocks);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) override
    {
        if (value < IMAPI_MEDIA_TYPE_UNKNOWN || value > IMAPI_MEDIA_TYPE_BDRE)
            return IMAPI_E_INVALID_PARAM;
        // Only the block limit depends on the medium; the choice of file systems is left alone. A
        // later put_FreeMediaBlocks replaces this value.
        state.freeBlocks = FreeBlocksOf(value);
        return S_OK;
    }

private:
    ~FileSystemImage() override
    {
        if (state.image)
            iso_image_unref(state.image);
    }
    ImageState state;
    std::string volumeName;
    FsiFileSystems fileSystems = FsiFileSystemISO9660 | FsiFileSystemJoliet;
};
} // namespace

HRESULT CreateFileSystemImage(REFIID riid, void** object)
{
    auto* image = new FileSystemImage;
    // A failed libisofs start or image creation shows up here, since a constructor cannot return
    // an error. The half-made object is released and the caller gets null.
    if (!image->Made())
    {
        image->Release();
        *object = nullptr;
        return E_OUTOFMEMORY;
    }
    return image->Hand(riid, object);
}
} // namespace tvq::imapi
