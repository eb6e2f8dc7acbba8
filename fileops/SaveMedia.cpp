// Saving pictures: the default save options, the EXIF stamps, the layered document's preview, and
// the save of the shown picture with its backups and its one-step replace.
#include "fileops/SaveMedia.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "fileops/FileCommands.h"
#include "fileops/MediaOpening.h"
#include "fileops/PhotoBackUpHandler.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Resources.h"
#include "ui/NMessageBox.h"

#include <cstdio>
#include <memory>

namespace
{
// Source of the time for new EXIF blocks, shared by all saves; while it is null the local system
// time is used.
SaveClock saveClock = nullptr;

constexpr int kExifIfd0 = 0;
constexpr int kTagSoftware = 305;
constexpr int kTagDateTime = 306;
constexpr int kSaveMediaLine = 130;
constexpr WCHAR kSaveSource[] = u"..\\CODES\\FileIO\\Save";

bool SavedFileExists(const WCHAR* path)
{
    // A null path and a directory both count as no file.
    const DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void AppendUpTo(NString& text, const WCHAR* part, int limit)
{
    // The limit applies to the whole text, not to the part: with 125 characters present and a
    // limit of 127, two more are added and the rest is dropped. A null part adds nothing.
    for (const WCHAR* p = part; p && *p && text.GetLength() < limit; ++p)
        text.AppendChar(*p);
}

void StampExif(NImageMetadata& metadata)
{
    NExifBlock& exif = metadata.exif;
    // The date is written just for a block created here; a picture that came with EXIF data keeps
    // its own date tag. The software tag below is replaced in both cases.
    if (!exif.present || !exif.data)
    {
        exif.CreateEmpty();
        SYSTEMTIME now{};
        if (saveClock)
            saveClock(&now);
        else
            GetLocalTime(&now);
        char text[64];
        // EXIF separates the date with colons too: 5 March 2024, 7:08:09 becomes "2024:03:05
        // 07:08:09".
        std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d %2.2d:%2.2d:%2.2d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
        exif.SetTagText(text, kExifIfd0, kTagDateTime);
    }
    exif.RemoveTag(kExifIfd0, kTagSoftware);
    exif.SetTagText(kSavedSoftware, kExifIfd0, kTagSoftware);
}

// The picture on white, fitted into the preview square; the picture itself is left as it was.
bool MakeDocumentPreview(NImage& picture, NImage& preview)
{
    if (!picture.valid || !preview.Create(picture.width, picture.height, 24, RGB(255, 255, 255)))
        return false;
    const bool alpha = picture.bitCount == 32;
    // Blending with AC_SRC_ALPHA expects colours already multiplied by their alpha. The picture is
    // converted in place to save a copy, so it must be converted back right after the blend.
    if (alpha)
        picture.PremultiplyAlpha();
    AlphaBlendImage(preview.dc, 0, 0, picture, 255, alpha ? AC_SRC_ALPHA : 0);
    if (alpha)
        picture.UnpremultiplyAlpha();
    return preview.Resize(kDocumentPreviewSide, kDocumentPreviewSide, 9, true);
}

// Shows the busy cursor for the life of the object, so each return path of the enclosing function
// puts the previous cursor back.
class WaitCursor
{
public:
    WaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous); }
    // A copy would restore the cursor a second time, possibly after another one had been set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous;
};

// The write of the shown picture into a temporary beside the target, which replaces the target
// only when the writer succeeded; the target keeps its content and permissions otherwise.
NImageFileResult WriteReplacing(NImageFile& file, const WCHAR* target, EditObjectList* objects)
{
    SafeSaveFile save;
    if (!save.Begin(target))
        return kImageFileFailedOpenWrite;
    // Read before the commit, while the path still names the old file. INVALID_FILE_ATTRIBUTES
    // means there are no permissions to carry over.
    const DWORD mode = GetFilePermissionBits(target);
    // The format is taken from the target's name and passed on separately, so the temporary's name
    // plays no part in choosing it.
    NImageFileResult result =
        SaveImageWithDefaultsAs(&file, save.TemporaryPath(), FileNameToFileType(target), false, objects);
    if (result != kImageFileNoError)
    {
        save.Discard();
        return result;
    }
    // A writer may have replaced the temporary by a file of its own: the old file's permissions
    // are given by path.
    if (mode != INVALID_FILE_ATTRIBUTES)
    {
        SetFilePermissionBits(save.TemporaryPath(), mode);
        save.SetPermissions(mode);
    }
    return save.Commit() ? kImageFileNoError : kImageFileFailedOpenWrite;
}

void RefreshListedFile(const WCHAR* target)
{
    // The list entry is touched only when the current index is valid and its path matches the
    // target, ignoring case. Saving under another name therefore leaves the entry of the original
    // file alone.
    if (!FileList || CurrentFileIndex < 0 || CurrentFileIndex >= FileCount)
        return;
    FileEntry& entry = FileList[CurrentFileIndex];
    if (NString(entry.Path).CompareNoCase(target) != 0)
        return;
    HANDLE handle = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    FILETIME written{};
    LARGE_INTEGER size{};
    // Time and size are taken over together or not at all, so the entry never mixes old and new
    // values.
    if (GetFileTime(handle, nullptr, nullptr, &written) && GetFileSizeEx(handle, &size))
    {
        entry.LastWriteTime = written;
        entry.Size = static_cast<ULONGLONG>(size.QuadPart);
    }
    CloseHandle(handle);
}
} // namespace

void SetSaveClockForTesting(SaveClock clock)
{
    // Passing null goes back to the local system time.
    saveClock = clock;
}

NImageFileSaveOptions DefaultSaveOptions(bool stillImage)
{
    NImageFileSaveOptions options;
    options.stillImageOnly = stillImage ? 1 : 0;
    options.jpegQuality = AppSettings.FormatJPGQuality;
    options.jngQuality = AppSettings.FormatJNGQuality;
    options.jp2Rate = AppSettings.FormatJP2Quality;
    // A quality setting of 100 selects lossless writing, here and for JXL, JXR and WEBP below; 99
    // is still lossy. JPG and JNG get a quality value alone.
    options.jp2Lossless = AppSettings.FormatJP2Quality == 100;
    options.jxlQuality = AppSettings.FormatJXLQuality;
    options.jxlLossless = AppSettings.FormatJXLQuality == 100;
    options.jxrQuality = AppSettings.FormatJXRQuality;
    options.jxrLossless = AppSettings.FormatJXRQuality == 100;
    options.webpQuality = AppSettings.FormatWEBPQuality;
    options.webpLossless = AppSettings.FormatWEBPQuality == 100;
    options.pngLevel = 6;
    options.tgaRle = 1;
    options.tiffCompression = 3;
    return options;
}

NImageFileResult SaveImageWithDefaultsAs(NImageFile* file, const WCHAR* writePath, NImageFileType type,
                                         bool stillImage, EditObjectList* objects)
{
    if (!file || !writePath)
        return kImageFileNotFound;
    NImageFileSaveOptions options = DefaultSaveOptions(stillImage);
    // The options hold just a pointer to this image, so it is declared out here to live until the
    // writer has returned.
    NImage preview;
    if (type == kFileTypeTVQ)
    {
        options.document = objects;
        // A preview that cannot be made does not stop the save: the option keeps its default and
        // the document is written anyway.
        if (MakeDocumentPreview(file->image, preview))
            options.preview = &preview;
    }
    else if (type == kFileTypePSD)
        options.document = objects;
    // Changes the metadata of the open file itself, before the write, so that the written file
    // carries the stamp.
    StampExif(file->metadata);
    return SaveOpenImageFile(file, writePath, type, &options);
}

NImageFileResult SaveImageWithDefaults(NImageFile* file, const WCHAR* path, bool stillImage, EditObjectList* objects)
{
    if (!path)
        return kImageFileNotFound;
    // For paths whose name tells the format. A caller that writes to a temporary passes the type
    // itself through SaveImageWithDefaultsAs.
    return SaveImageWithDefaultsAs(file, path, FileNameToFileType(path), stillImage, objects);
}

NString SaveFailureText(int line, NImageFileResult result, const WCHAR* routine, const WCHAR* target,
                        bool errorPrefix)
{
    NString head;
    AppendUpTo(head, kSaveSource, 127);
    AppendUpTo(head, u", ", 127);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", line);
    for (const char* d = digits; *d && head.GetLength() < 127; ++d)
        head.AppendChar(static_cast<WCHAR>(*d));
    AppendUpTo(head, u", ", 127);
    AppendUpTo(head, ImageFileErrorName(result), 127);
    AppendUpTo(head, u" - ", 127);
    AppendUpTo(head, routine, 127);
    NString text;
    if (errorPrefix)
        AppendUpTo(text, u"Error: ", 511);
    AppendUpTo(text, head, 511);
    AppendUpTo(text, u" - ", 511);
    AppendUpTo(text, target, 511);
    return text;
}

bool BackUpBeforeReplacing(const WCHAR* path)
{
    // With no file there is nothing to lose, so the save may go on. An existing file without a
    // backup handler gives false, and WriteShownPicture then refuses to replace it.
    if (!SavedFileExists(path))
        return true;
    PhotoBackUpHandler* backups = CurrentPhotoBackUps();
    return backups && backups->BackupFile(path);
}

BurnedInObjects::BurnedInObjects(NImageFile& file, CEditObjectsHandler* editor) : file(file)
{
    // The copy is the last condition, made once there is something to draw. If it fails, nothing
    // is drawn, because the destructor would have no pixels to restore.
    if (!editor || editor->objects.Count() == 0 || !file.image.valid || !kept.CopyFrom(file.image))
        return;
    burned = true;
    editor->DrawObjects(file.image.dc, true, file.image.width, file.image.height, 1.0f);
}

BurnedInObjects::~BurnedInObjects()
{
    // Puts back the pixels from before the drawing; when nothing was drawn, the image is not
    // touched.
    if (burned)
        file.image.CopyFrom(kept);
}

// The result of the backup is ignored: the new file is already in place, so a failure here does
// not turn the save into a failed one.
void BackUpAfterReplacing(const WCHAR* path)
{
    // The photo backups hold each content once: this adds the content just written.
    if (PhotoBackUpHandler* backups = CurrentPhotoBackUps())
        backups->BackupFile(path);
}

NString BackupFailureText(const WCHAR* path)
{
    NString text(u"The photo backup of ");
    text.Append(path);
    text.Append(u" could not be made; the file was left unchanged.");
    return text;
}

ShownPictureSave WriteShownPicture(const WCHAR* path)
{
    if (!CurrentImage || !path || !*path)
        return {ShownPictureSave::kWriteFailed, kImageFileNotFound};
    MediaHost* host = CurrentMediaHost();
    // Stays null without a media host; then no objects are drawn into the picture or handed to the
    // writer.
    CEditObjectsHandler* editor = host ? &host->ObjectEditor() : nullptr;
    // Declared before the burned-in objects and so destroyed after them: the busy cursor lasts
    // until the picture has been restored.
    WaitCursor wait;
    // The document type stores the objects as objects, so nothing is drawn into its picture; for
    // other types they are drawn in for the time of the write.
    const bool document = FileNameToFileType(path) == kFileTypeTVQ;
    NImageFile& shown = *CurrentImage;
    // The objects go into the written picture; the viewer goes on showing them as objects.
    BurnedInObjects burned(shown, document ? nullptr : editor);
    // Must be asked before the write, since afterwards a file is there in either case. It decides
    // whether the new content is backed up at the end.
    const bool existed = SavedFileExists(path);
    // Without the old content kept the file is not replaced.
    if (!BackUpBeforeReplacing(path))
        return {ShownPictureSave::kBackupFailed, kImageFileNoError};
    const NImageFileResult result = WriteReplacing(shown, path, editor ? &editor->objects : nullptr);
    // Runs after a failed write too; the values are read from the disk, so an unchanged target
    // just gives its old time and size again.
    RefreshListedFile(path);
    if (host && host->BrowserOpen())
        host->RefreshBrowser(false);
    if (result != kImageFileNoError)
        return {ShownPictureSave::kWriteFailed, result};
    // The objects are in the document only now: before, the "*" still guards them.
    if (document && editor)
        editor->SetModified(false, false);
    // A file that did not exist before gets no backup here.
    if (existed)
        BackUpAfterReplacing(path);
    return {ShownPictureSave::kWritten, kImageFileNoError};
}

bool Main_SaveMedia(const WCHAR* path, const void*)
{
    // WriteShownPicture makes the same test, but its failure would bring up a message; here a
    // missing picture or an empty path ends quietly with false.
    if (!CurrentImage || !path || !*path)
        return false;
    // The outcome selects the message: a failed backup has its own text, and a failed write names
    // the error code. The command states are updated only after a successful write.
    const ShownPictureSave save = WriteShownPicture(path);
    if (save.outcome == ShownPictureSave::kBackupFailed)
        ShowMessageDialog(kSaveErrorCaption, BackupFailureText(path), MainHwnd, u"DlgBackground");
    else if (save.outcome == ShownPictureSave::kWriteFailed)
        ShowMessageDialog(kSaveErrorCaption, SaveFailureText(kSaveMediaLine, save.code, u"Main_SaveMedia", path),
                          MainHwnd, u"DlgBackground");
    else if (MediaHost* host = CurrentMediaHost())
        host->UpdateCommandStates();
    // A failed save leaves the picture unsaved, so that the save question still guards it.
    if (save.outcome == ShownPictureSave::kWritten)
        ShownFileSaved = 1;
    return save.outcome == ShownPictureSave::kWritten;
}
