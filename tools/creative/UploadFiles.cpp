// The e-mail and share tool's preparation of the files and the mail's hand-over.
#include "tools/creative/UploadFiles.h"

#include "app/AppLog.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/LanguageChoice.h"
#include "base/NMailSender.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"
#include "editor/EditObject.h"
#include "effects/EffectDispatcher.h"
#include "exchange/UploadHandler.h"
#include "fileops/PdfOfFiles.h"
#include "fileops/SaveMedia.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/JpegLossless.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/NMediaFoundation.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NMessageBox.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace
{
// One process-wide record of the options. LoadEmailSettings fills it, the preparation,
// SendFilesByMail and RunEmailFilesJob read it, and EmailSettingsRecord gives callers a reference
// to this same object, so a change made there takes effect at once but reaches the registry only
// through SaveEmailSettings.
EmailSettings Settings;
// Borrowed: nothing here creates or deletes it. Whoever registers the list has to register null
// before destroying it, or RunEmailFilesJob would write into a dead object.
UploadHandler* UploadList = nullptr;
// Every private folder a preparation made in this process.
std::vector<NString> PreparedFolders;

// The fallback covers a language file that has no text under the key, so a box never comes up
// empty.
NString MessageText(const WCHAR* key, const WCHAR* fallback)
{
    NString text = CreativeText(u"Messages", key);
    return text.IsEmpty() ? NString(fallback) : text;
}

std::string Native(const NString& path)
{
    return Utf16ToPathBytes(U16View(path));
}

// A file that cannot be examined counts as 0 bytes. It therefore passes the size limit for videos,
// and the copy that follows is what fails and drops it.
uint64_t FileSize(const NString& path)
{
    struct stat info{};
    return stat(Native(path).c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The name after the last slash, and its extension from the last dot.
std::u16string FileNameOf(const NString& path)
{
    const std::u16string text(U16View(path));
    const size_t slash = text.find_last_of(u"/\\");
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

// Only the last extension is replaced: "a.b.png" becomes "a.b.jpg". A name without a dot, or with
// its only dot in front, is kept whole and extended: "scan" gives "scan.jpg" and ".scan" gives
// ".scan.jpg".
std::u16string WithExtension(const std::u16string& name, const WCHAR* extension)
{
    const size_t dot = name.rfind(u'.');
    return (dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

// Goes by the format the name maps to, not by one spelling of the extension and not by the file's
// content.
bool EndsWithJpeg(const std::u16string& name)
{
    return FileNameToFileType(name.c_str()) == kFileTypeJPG;
}

// A path in the folder for the name that no file of the folder has: "name (1).ext" and so on.
NString FreePathIn(const NString& folder, const std::u16string& name)
{
    // The name is joined on directly, so the folder must already end with a separator.
    const std::u16string base(U16View(folder));
    std::u16string candidate = base + name;
    const size_t dot = name.rfind(u'.');
    const std::u16string stem = dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::u16string ext = dot == std::u16string::npos || dot == 0 ? u"" : name.substr(dot);
    // With "a.jpg" and "a (1).jpg" present, the first pass builds "a (1).jpg", the second "a
    // (2).jpg", and the test then ends the loop. Sources from different folders may share a name,
    // and this is what keeps their copies apart. The path is only found free, not reserved, so it
    // has to be written before the next one is asked for.
    for (int n = 1; GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES && n < 10000; ++n)
        candidate = base + stem + u" (" + Utf8ToUtf16(std::to_string(n)) + u")" + ext;
    return NString(candidate.c_str());
}

// The boxes of the preparation: the skinned notice, or the system's while a test answers boxes.
void ShowShareMessage(HWND page, const NString& text)
{
    // The handler can only be read by replacing it, so it is taken out, tested and put straight
    // back. Without the second call the installed handler would be lost after the first message.
    MessageBoxHandler answering = SetMessageBoxHandler({});
    const bool tested = static_cast<bool>(answering);
    SetMessageBoxHandler(std::move(answering));
    WriteAppLog(u"%s", static_cast<const WCHAR*>(text));
    if (tested)
        MessageBoxW(page, text, kSaveErrorCaption, MB_OK);
    else
        ShowMessageDialog(kSaveErrorCaption, text, page, u"DlgBackground");
}

// Takes at most one message from the queue and returns at once when there is none.
// PrepareUploadFiles calls it after each file it has handled, which gives the page a chance to
// react and CancelRequested a chance to be set between two files.
void DispatchOneMessage()
{
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Deletes only what is listed in files. A PDF built from them is not in that list and has to be
// deleted separately, and the private folder itself stays for RemovePreparedUploadFolders.
void RemoveFiles(CUploadFiles& context)
{
    for (const NString& file : context.files)
        DeleteFileW(file);
    context.files.clear();
}

// The preparation of one file of a format with a picture: loaded, drawn with its objects,
// resized, optimised and written into the folder under the name the target asks for; false when
// anything fails (nothing is left behind).
bool ConvertPicture(const NString& source, const NString& folder, int shareTarget, bool strip, NString& target)
{
    EditObjectList objects;
    NImageFileLoadOptions options;
    options.backgroundColor = RGB(255, 255, 255);
    options.autoRotate = AppSettings.ImageRotateJPGBasedOnExif != 0;
    // The file's drawn objects are received apart from its pixels. They have to be drawn into the
    // picture further down, or the copy would go out without them.
    options.document = &objects;
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, source, false, true, &options, 0) != kImageFileNoError || !file || !file->image.valid)
    {
        ShowInfoMessage(u"Failed to load: %s", static_cast<const WCHAR*>(source));
        return false;
    }
    // A reference into the loaded file, not a copy: the changes below reach the file object that
    // SaveImageWithDefaults writes, and file must live until the end of the function.
    NImage& picture = file->image;
    const EmailSettings& s = Settings;
    // A share target gets PNG for a 32-bit picture, which keeps its transparency, and JPEG for any
    // other depth: a 24-bit "photo.bmp" becomes "photo.jpg". For e-mail the source's extension
    // stays unless conversion to JPEG is switched on.
    std::u16string name = FileNameOf(source);
    if (shareTarget != kShareByEmail)
        name = WithExtension(name, picture.bitCount == 32 ? u".png" : u".jpg");
    else if (s.convertToJpg)
        name = WithExtension(name, u".jpg");
    target = FreePathIn(folder, name);
    // The objects go in at the original size, before the resizing, so that they shrink or grow
    // together with the picture.
    if (objects.Count() > 0 && picture.dc)
        objects.Draw(picture.dc, true, picture.width, picture.height, nullptr, 0, 0, 1.0f, false, 0, 0, false,
                     false);
    if (s.resize)
    {
        int width = 0, height = 0;
        // Both a size that EmailResizedSize refuses and a failed resize give the file up, so a
        // picture is never sent at a size other than the chosen one. Nothing has been written yet,
        // so there is nothing to delete.
        if (!EmailResizedSize(picture.width, picture.height, s.resizeWidth, s.resizeByHeight != 0, width, height) ||
            !picture.Resize(width, height, 9, false))
        {
            ShowInfoMessage(u"Failed to save: %s", static_cast<const WCHAR*>(target));
            return false;
        }
        // Sharpening follows the resizing because it is meant for the pixels that are finally
        // written; an unresized picture is not sharpened.
        if (s.resizeSharpen)
            picture.UnsharpMask(1, 0.5f, 3);
    }
    if (s.optimizeColors)
        ApplyImageEffect(picture, 15, source, 1, nullptr);
    // JPEG has no alpha channel, so transparent areas must be merged with white first. The test
    // uses the final target name, as the extension may have changed above.
    if (EndsWithJpeg(FileNameOf(target)) && picture.bitCount == 32)
        FlattenOnWhite(picture);
    NImageFileResult result = kImageFileNoError;
    if (strip)
    {
        // The writer's own, empty metadata: nothing of the source's EXIF, GPS or IPTC goes along.
        NImageFileSaveOptions saveOptions = DefaultSaveOptions(true);
        result = SaveImageFile(&picture, target, 0, &saveOptions);
    }
    else
    {
        // Passes the whole file object and not just its image, unlike the branch above, so the
        // writer still has what was loaded along with the pixels.
        result = SaveImageWithDefaults(file.get(), target, true);
    }
    // Success needs both a good result and a file that exists on disk, since the path is later
    // handed on as an attachment or upload. A partly written file is deleted.
    if (result != kImageFileNoError || GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES)
    {
        DeleteFileW(target);
        ShowInfoMessage(u"Failed to save: %s", static_cast<const WCHAR*>(target));
        return false;
    }
    return true;
}

// A still frame of the video as a JPEG: its first frame at full size, as the video's poster
// reader makes it (no player is opened for it).
bool WritePosterFrame(const NString& source, const NString& target, bool strip)
{
    NImageFileGeneric still;
    still.SetFileName(target);
    if (!LoadVideoThumbnail(still.image, source, false, AppSettings.VideoPreferedDecoder) || !still.image.valid)
    {
        ShowInfoMessage(u"Failed to load: %s", static_cast<const WCHAR*>(source));
        return false;
    }
    // The target is a JPEG here too, so a 32-bit frame must lose its alpha channel before it is
    // written.
    if (still.image.bitCount == 32)
        FlattenOnWhite(still.image);
    NImageFileSaveOptions saveOptions = DefaultSaveOptions(true);
    const NImageFileResult result = strip ? SaveImageFile(&still.image, target, kFileTypeJPG, &saveOptions)
                                          : SaveImageWithDefaults(&still, target, true);
    if (result != kImageFileNoError)
    {
        DeleteFileW(target);
        ShowInfoMessage(u"Failed to save: %s", static_cast<const WCHAR*>(target));
        return false;
    }
    return true;
}
} // namespace

EmailSettings& EmailSettingsRecord()
{
    return Settings;
}

// The value names must stay the same as in SaveEmailSettings, and the fallbacks equal the defaults
// of EmailSettings, so a first start and a fresh record behave alike. The numbers are taken as
// stored; an unusable resize length is caught later by EmailResizedSize.
void LoadEmailSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    EmailSettings& s = Settings;
    s.sendType = registry.ReadInt(key, u"EmailFilesSendType", 0);
    s.convertToJpg = registry.ReadInt(key, u"EmailFilesConvertToJPG", 1);
    s.resize = registry.ReadInt(key, u"EmailFilesResize", 0);
    s.resizeWidth = registry.ReadInt(key, u"EmailFilesResizeWidth", 800);
    s.resizeSharpen = registry.ReadInt(key, u"EmailFilesResizeSharpen", 1);
    s.posterFrame = registry.ReadInt(key, u"EmailFilesGenerateMoviePosterFrame", 0);
    s.resizeByHeight = registry.ReadInt(key, u"EmailFilesResizeByWidthHeight", 0);
    s.optimizeColors = registry.ReadInt(key, u"EmailFilesOptimizeColors", 0);
    s.removeMetadata = registry.ReadInt(key, u"EmailFilesRemoveMetadata", 0);
    s.target = registry.ReadInt(key, u"EmailFilesUploadPortalType", 0);
    s.webmailProvider = registry.ReadInt(key, u"EmailFilesWebmailProvider", 0);
}

void SaveEmailSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    const EmailSettings& s = Settings;
    registry.WriteInt(key, u"EmailFilesSendType", s.sendType);
    registry.WriteInt(key, u"EmailFilesConvertToJPG", s.convertToJpg);
    registry.WriteInt(key, u"EmailFilesResize", s.resize);
    registry.WriteInt(key, u"EmailFilesResizeWidth", s.resizeWidth);
    registry.WriteInt(key, u"EmailFilesResizeSharpen", s.resizeSharpen);
    registry.WriteInt(key, u"EmailFilesGenerateMoviePosterFrame", s.posterFrame);
    registry.WriteInt(key, u"EmailFilesResizeByWidthHeight", s.resizeByHeight);
    registry.WriteInt(key, u"EmailFilesOptimizeColors", s.optimizeColors);
    registry.WriteInt(key, u"EmailFilesRemoveMetadata", s.removeMetadata);
    registry.WriteInt(key, u"EmailFilesUploadPortalType", s.target);
    registry.WriteInt(key, u"EmailFilesWebmailProvider", s.webmailProvider);
}

bool EmailResizedSize(int width, int height, int length, bool byHeight, int& newWidth, int& newHeight)
{
    // Rejecting zero and negative sides here also keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0 || length <= 0 || length > 65535)
        return false;
    // For 1600 x 1200 and a length of 800, by width the ratio is 0.5 and the result 800 x 600; by
    // height the ratio is about 0.6667, the width about 1066.67, and the result 1066 x 800.
    const double other = byHeight ? static_cast<double>(width) * (static_cast<float>(length) / height)
                                  : static_cast<double>(height) * (static_cast<float>(length) / width);
    // Very long, thin pictures end here: 3000 x 2 at a width of 800 would be about 0.53 high,
    // which truncates to nothing. The outputs are left untouched on failure.
    if (!(other >= 1.0 && other < 65536.0))
        return false;
    newWidth = byHeight ? static_cast<int>(other) : length;
    newHeight = byHeight ? length : static_cast<int>(other);
    return true;
}

// Judges by the name alone and never opens the file. A video's poster frame is stored as .jpg, so
// SendFilesByMail treats it as a picture and makes it a PDF page.
bool IsSharePicture(const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeVID && type != 46;
}

bool CUploadFiles::PrepareUploadFiles(HWND page, std::span<const NString> sources)
{
    // Only the list is emptied. Copies of an earlier preparation stay on disk in their own folder,
    // where a mail may still need them.
    files.clear();
    CancelRequested = false;
    Idle = false;
    WCHAR created[MAX_PATH] = {};
    // A folder of its own for every preparation: no file of the shared temporary folder is ever
    // replaced, and a later mail cannot overwrite what an earlier one still attaches.
    if (!CreatePrivateTempFolderW(u"tvq-mail-", MAX_PATH, created))
    {
        ShowInfoMessage(u"Failed to create: %s", u"the temporary folder");
        // The result is true even here; an empty files list is the only sign of the failure, and
        // SendFilesByMail then returns false without a mail.
        Idle = true;
        return true;
    }
    folder = created;
    // Recorded before any file is written, so the folder is removed at the end even if the
    // preparation is cancelled or every file fails.
    PreparedFolders.push_back(folder);
    const EmailSettings& s = Settings;
    const int target = s.target;
    const bool strip = s.removeMetadata != 0;
    for (const NString& source : sources)
    {
        // From here on, an empty prepared path means that this source adds nothing. A failing file
        // never stops the loop; the next one is tried.
        if (source.IsEmpty())
            continue;
        const NImageFileType type = FileNameToFileType(source);
        const std::u16string name = FileNameOf(source);
        NString prepared;
        // Sound and unknown formats travel by e-mail only. For a share target they are passed over
        // without a message.
        if (type == kFileTypeSND || type == kFileTypeUnknown)
        {
            if (target == kShareByEmail)
            {
                prepared = FreePathIn(folder, name);
                // TRUE makes the copy fail rather than replace an existing file, so even a name
                // taken in the meantime cannot cost an earlier copy.
                if (!CopyFileW(source, prepared, TRUE))
                    prepared.Empty();
            }
        }
        else if (type == kFileTypeVID)
        {
            if (target == kShareByEmail && s.posterFrame)
            {
                prepared = FreePathIn(folder, WithExtension(name, u".jpg"));
                if (!WritePosterFrame(source, prepared, strip))
                    prepared.Empty();
            }
            else if (target != kShareByEmail && FileSize(source) >= kShareTargetSizeLimit)
            {
                ShowShareMessage(page, MessageText(u"UploadFileTooBig", u"The file is too big to upload."));
            }
            else
            {
                prepared = FreePathIn(folder, name);
                if (!CopyFileW(source, prepared, TRUE))
                    prepared.Empty();
            }
        }
        else
        {
            const bool jpeg = type == kFileTypeJPG;
            // A JPEG loses its metadata losslessly below; any other picture only by being written anew.
            if ((!s.convertToJpg || jpeg) && !s.resize && !s.optimizeColors && target == kShareByEmail &&
                (!strip || jpeg))
            {
                prepared = FreePathIn(folder, name);
                if (!CopyFileW(source, prepared, TRUE))
                    prepared.Empty();
            }
            else if (!ConvertPicture(source, folder, target, strip, prepared))
            {
                prepared.Empty();
            }
        }
        // Runs after every branch, so it covers copied JPEGs as well as converted ones and poster
        // frames. CleanFile works on the prepared copy; the source is never touched.
        if (!prepared.IsEmpty() && strip && EndsWithJpeg(FileNameOf(prepared)))
        {
            CJPGCleaner cleaner;
            // A copy that keeps its metadata must not go out.
            if (!cleaner.CleanFile(prepared, true, false, false, false, kJpegCopyNone))
            {
                DeleteFileW(prepared);
                ShowInfoMessage(u"Failed to remove the metadata: %s", static_cast<const WCHAR*>(source));
                prepared.Empty();
            }
        }
        if (!prepared.IsEmpty())
            files.push_back(prepared);
        // The file is listed before messages are handled, so a cancel at this point leaves it in
        // files, and RunEmailFilesJob can delete it with the rest.
        DispatchOneMessage();
        if (CancelRequested)
            break;
    }
    Idle = true;
    return true;
}

bool SendFilesByMail(CUploadFiles& context)
{
    context.attachments.clear();
    if (context.files.empty())
        return false;
    NMailSender sender;
    // Tested before the PDF is built, so that no work is done for a mail that cannot be sent. The
    // prepared copies are deleted because nothing will read them.
    if (!sender.library)
    {
        ShowInfoMessage(u"%s", u"Error: MAPI not installed.");
        RemoveFiles(context);
        return false;
    }
    // PDF mode needs send type 0 and at least one picture. With only sound files or videos there
    // would be no pages, and they go out as plain attachments.
    bool pdfMode = false;
    if (Settings.sendType == 0)
        for (const NString& file : context.files)
            pdfMode = pdfMode || IsSharePicture(file);

    NMailMessage message;
    message.subject = CreativeText(u"Messages", u"EmailCaptureSubject");
    std::vector<NString> pages;
    // Two JPEGs and an MP3 with send type 0 give two pages and one attachment; the finished PDF is
    // added after it. The pages keep the order of the list.
    for (const NString& file : context.files)
    {
        if (pdfMode && IsSharePicture(file))
            pages.push_back(file);
        else
            message.attachments.push_back(file);
    }
    if (pdfMode)
    {
        NString name = CreativeText(u"Messages", u"EmailCaptureFileNamePDF");
        const std::u16string bare(U16View(name));
        // A language file names the file, never a folder.
        if (!IsLatinScriptLanguage(AppSettings.GeneralLanguageFile) || bare.empty() ||
            bare.find_first_of(u"/\\") != std::u16string::npos || bare == u"." || bare == u"..")
            name = u"TVQ_files.pdf";
        // Goes through FreePathIn because a prepared file, such as a PDF that was itself chosen,
        // may already have this name in the folder.
        const NString pdf = FreePathIn(context.folder, std::u16string(U16View(name)));
        if (!WriteFilesToPdf(pdf, pages))
        {
            ShowInfoMessage(u"Failed MultiFrameEncodeStart(), %s", static_cast<const WCHAR*>(pdf));
            DeleteFileW(pdf);
            RemoveFiles(context);
            return false;
        }
        message.attachments.push_back(pdf);
    }
    // The formatted greeting is only for a mail with a single JPEG and no PDF.
    if (!pdfMode && context.files.size() == 1 && EndsWithJpeg(FileNameOf(context.files.front())))
    {
        std::unique_ptr<NImageFile> file;
        const bool opened = OpenImageFile(file, context.files.front(), true, true, nullptr, 0) == kImageFileNoError &&
                            file;
        // A picture with either side over 2000 goes out as a plain attachment: 3000 x 1500 gets no
        // greeting, 2000 x 1500 does. A file that cannot be opened is treated like a small one.
        if (!opened || (file->originalWidth <= 2000 && file->originalHeight <= 2000))
        {
            sender.greeting = CreativeText(u"Messages", u"EmailHello");
            sender.sender = u"Orvanta Vistrel Quelt";
            sender.footerLink = NString(GetUploadSettings().productAddress) + u"/products/1818";
            NString programFolder;
            GetProgramFolder(programFolder);
            sender.footerPicture = programFolder + u"/Objects/parcourriel.png";
            sender.links.clear();
            sender.htmlBody = IsDefaultMailClientOutlook() ? 1 : 0;
            sender.bodyFolder = context.folder;
        }
    }
    // Stored before sending, because the clean-up after a failure needs this list to reach the
    // PDF, which context.files does not contain. Single attachments are in both lists; deleting
    // them a second time has no effect.
    context.attachments = message.attachments;
    if (!sender.SendMail(message, nullptr))
    {
        ShowInfoMessage(u"%s", u"MAPI: Failed to send.");
        // Nothing reads the files now.
        for (const NString& attachment : context.attachments)
            DeleteFileW(attachment);
        RemoveFiles(context);
    }
    // Otherwise the files stay: the mail program reads them after the composer has returned.
    context.Idle = true;
    return true;
}

void SetMainUploadList(UploadHandler* list)
{
    UploadList = list;
}

UploadHandler* MainUploadList()
{
    return UploadList;
}

// The order matters: the preparation fills files, the cancel test comes next, and only then is
// anything handed over. The whole job runs inside the call, while the preparation keeps
// dispatching messages.
void RunEmailFilesJob(CUploadFiles& context, HWND page, std::span<const NString> sources)
{
    // The preparation dispatches messages: no second tool may start meanwhile.
    const ToolJobScope running;
    context.CancelRequested = false;
    context.Idle = true;
    context.PrepareUploadFiles(page, sources);
    if (context.CancelRequested)
    {
        // Cancelling discards the copies that were already finished; otherwise a part of the
        // selection would go out as if it were all of it.
        RemoveFiles(context);
        return;
    }
    const int target = Settings.target;
    if (target == kShareByEmail)
    {
        SendFilesByMail(context);
        return;
    }
    // Without a registered list the copies are not handed on and just stay in their folder until
    // the program ends.
    if (UploadHandler* list = MainUploadList())
    {
        list->files = context.files;
        // The list counts its modes from 0, the settings count share targets from 1 since 0 is
        // e-mail: kShareFacebook 1 becomes 0, kShareTwitter 6 becomes 5.
        list->mode = target - 1;
    }
}

void RemovePreparedUploadFolders()
{
    // The error code form of remove_all does not throw for a file that is still open, so one
    // locked folder does not keep the others from being removed. The list is emptied either way
    // and there is no second try.
    for (const NString& folder : PreparedFolders)
    {
        std::error_code ignored;
        std::filesystem::remove_all(Native(folder), ignored);
    }
    PreparedFolders.clear();
}
