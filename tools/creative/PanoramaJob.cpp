// The panorama's stitching: temporary PNG copies of the pictures in a private folder, the vision
// library's stitcher over them, the stitched picture checked, cut and written to the output.
#include "tools/creative/CreatePanorama.h"

#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "effects/VisionLibrary.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "tools/creative/CreativeSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

PanoramaSettings& CreatePanoramaSettings()
{
    static PanoramaSettings settings;
    return settings;
}

void LoadPanoramaSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    CreatePanoramaSettings().autoCut = registry.ReadInt(kSettingsKeyPath, u"CreatePanoramaAutoCut", 1) != 0;
}

void SavePanoramaSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteInt(kSettingsKeyPath, u"CreatePanoramaAutoCut", CreatePanoramaSettings().autoCut ? 1 : 0);
}

namespace
{
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kMaskBlur = 5;
// The copies are read once by the stitcher and deleted: not worth compressing.
constexpr int kCopyPngLevel = 0;

NString PanoramaText(const WCHAR* key, const WCHAR* fallback)
{
    NString text = CreativeText(u"Dlg_CreatePanorama", key);
    return text.IsEmpty() ? NString(fallback) : text;
}

// A folder only this user can enter, removed with everything in it when the stitching ends.
class PrivateFolder
{
public:
    PrivateFolder()
    {
        WCHAR buffer[MAX_PATH] = {};
        if (CreatePrivateTempFolderW(u"tvq-panorama-", MAX_PATH, buffer))
            path = buffer;
    }
    ~PrivateFolder()
    {
        if (path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(Utf16ToUtf8(path), ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Made() const { return !path.empty(); }
    std::u16string File(const std::u16string& name) const { return path + name; }

private:
    std::u16string path; // with a trailing separator
};

class LoadedLibrary
{
public:
    explicit LoadedLibrary(const std::function<bool(HMODULE*)>& load)
    {
        if (!(load ? load(&module) : LoadVisionDll(&module)))
            module = nullptr;
    }
    ~LoadedLibrary() { Free(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The library is freed as soon as the stitcher returns.
    void Free()
    {
        if (module)
            FreeLibrary(module);
        module = nullptr;
    }
    HMODULE module = nullptr;
};

bool CopyForStitcher(const NString& source, const std::u16string& copy)
{
    NImage picture;
    if (LoadImageFile(&picture, source, false, true, nullptr, 0) != kImageFileNoError || !picture.valid)
        return false;
    NImageFileSaveOptions options;
    options.pngLevel = kCopyPngLevel;
    return SaveImageFile(&picture, copy.c_str(), kFileTypePNG, &options) == kImageFileNoError;
}

bool ReadWholeFile(const std::u16string& path, std::vector<char>& bytes)
{
    std::ifstream file(Utf16ToUtf8(path), std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Writes the panorama as a new file: the stitcher's own bytes, or the cut picture as PNG. Nothing
// stands at the output path until the whole file is written, and an existing file is never
// replaced.
bool WritePanorama(const WCHAR* outputPath, const std::u16string& stitched, NImage* cut)
{
    SafeSaveFile save;
    if (!save.Begin(outputPath))
        return false;
    if (cut)
    {
        if (SaveImageFile(cut, save.TemporaryPath(), kFileTypePNG, nullptr) != kImageFileNoError)
            return false;
    }
    else
    {
        std::vector<char> bytes;
        if (!ReadWholeFile(stitched, bytes))
            return false;
        DWORD written = 0;
        if (!bytes.empty() &&
            (!WriteFile(save.Handle(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
             written != bytes.size()))
            return false;
    }
    return save.Commit(false);
}
} // namespace

bool CutPanoramaBorder(NImage& picture)
{
    if (!picture.valid || picture.width < 1 || picture.height < 1)
        return false;
    NImage mask;
    if (!mask.CopyFrom(picture) || !mask.ConvertBitDepth(24, 0) || !mask.ReplaceColorsExcept(kBlack, kWhite))
        return false;
    // The blur takes isolated black pixels of the photo out of the border.
    mask.Blur(kMaskBlur);
    RECT r{};
    if (!mask.FindLargestNonBlackRect(&r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    NImage cut;
    if (!cut.Create(w, h, 24, kBlack) ||
        !picture.StretchBlitRect(cut.dc, 0, 0, w, h, r.left, r.top, w, h, SRCCOPY))
        return false;
    cut.dpiX = picture.dpiX;
    cut.dpiY = picture.dpiY;
    picture.Swap(cut);
    return true;
}

bool StitchPanoramaFiles(std::span<const NString> files, const WCHAR* outputPath, const PanoramaRun& run,
                         NString& error)
{
    const NString tooFew = PanoramaText(u"Err2", u"The photos could not be joined into a panorama: choose at least two overlapping photos.");
    if (files.size() < 2)
    {
        error = tooFew;
        return false;
    }
    if (!outputPath || !*outputPath)
    {
        error = u"No output file";
        return false;
    }
    PrivateFolder folder;
    if (!folder.Made())
    {
        error = u"Cannot create a temporary folder";
        return false;
    }
    std::vector<std::u16string> copies;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (run.progress)
            run.progress(files[i], i, files.size());
        const std::u16string copy = folder.File(u"orv" + Utf8ToUtf16(std::to_string(i)) + u".png");
        // Pictures that cannot be read or copied are left out; the stitcher decides about the rest.
        if (CopyForStitcher(files[i], copy))
            copies.push_back(copy);
    }
    if (run.progress)
        run.progress(nullptr, 0, 1);
    LoadedLibrary library(run.loadLibrary);
    const NString missing = PanoramaText(u"Err1", u"The panorama library cannot be loaded.");
    if (!library.module || !GetProcAddress(library.module, kVisionStitcherName))
    {
        error = missing;
        return false;
    }
    const WCHAR* inputs[kVisionStitcherInputs] = {};
    for (size_t i = 0; i < copies.size() && i < static_cast<size_t>(kVisionStitcherInputs); ++i)
        inputs[i] = copies[i].c_str();
    const std::u16string stitched = folder.File(u"panorama.png");
    const bool noPanorama = RunStitcher(library.module, stitched.c_str(), inputs);
    library.Free();
    if (run.progress)
        run.progress(nullptr, 1, 1);
    // Only a panorama that is there and loads is one, whatever the stitcher answered.
    NImage panorama;
    if (noPanorama || LoadImageFile(&panorama, stitched.c_str(), false, true, nullptr, 0) != kImageFileNoError ||
        !panorama.valid)
    {
        error = tooFew;
        return false;
    }
    NImage* cut = nullptr;
    if (run.autoCut)
    {
        // A panorama that cannot be cut is written as it came.
        CutPanoramaBorder(panorama);
        cut = &panorama;
    }
    if (!WritePanorama(outputPath, stitched, cut))
    {
        error.Format(GetFileAttributesW(outputPath) != INVALID_FILE_ATTRIBUTES ? u"%s exists already"
                                                                             : u"Cannot write %s",
                     outputPath);
        return false;
    }
    return true;
}
