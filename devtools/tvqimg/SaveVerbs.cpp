// The verbs of saving and of the photo backups: save, quality-for-size, backup, backups, restore
// and open-preview.
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "fileops/OpenFileDialog.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/SaveAsChoices.h"
#include "fileops/SaveMedia.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
std::string Narrow(const WCHAR* text)
{
    return text ? Utf16ToUtf8(std::u16string(text)) : std::string();
}

long long FileBytes(const WCHAR* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    CloseHandle(file);
    return size.QuadPart;
}
} // namespace

int SaveVerb(VerbArguments arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments.size() == 3 && std::strcmp(arguments[2], "--still")))
        return Usage();
    // The quality settings at the program's defaults.
    ResetSettings();
    std::unique_ptr<NImageFile> file;
    const NImageFileResult read = OpenImageFile(file, Wide(arguments[0]).c_str(), false, false, nullptr, 0);
    if (read != kImageFileNoError)
        return Fail(read, arguments[0]);
    const NImageFileResult written =
        SaveImageWithDefaults(file.get(), Wide(arguments[1]).c_str(), arguments.size() == 3);
    return written == kImageFileNoError ? 0 : Fail(written, arguments[1]);
}

int QualityForSizeVerb(VerbArguments arguments)
{
    long target = 0;
    if (arguments.size() != 3 || !ParseNumber(arguments[2], 1, 1 << 22, target))
        return Usage();
    ResetSettings();
    std::unique_ptr<NImageFile> file;
    const NImageFileResult read = OpenImageFile(file, Wide(arguments[0]).c_str(), false, false, nullptr, 0);
    if (read != kImageFileNoError)
        return Fail(read, arguments[0]);
    const std::u16string extension = Wide(arguments[1]);
    int entry = 0;
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].extension.CompareNoCase(extension.c_str()) == 0)
            entry = static_cast<int>(i + 1);
    if (!EntryHasQuality(entry))
    {
        std::fprintf(stderr, "tvqimg: %s: the format has no quality\n", arguments[1]);
        return 1;
    }
    bool failed = false;
    const int quality = FindQualityForSize(static_cast<int>(target),
                                           [&](int q)
                                           {
                                               SetEntryQuality(entry, q);
                                               const NString trial = MakeTemporaryFile(extension.c_str());
                                               if (trial.IsEmpty() ||
                                                   SaveImageWithDefaults(file.get(), trial, true) != kImageFileNoError)
                                                   failed = true;
                                               const long long bytes = FileBytes(trial);
                                               DeleteFileW(trial);
                                               return static_cast<int>(bytes < 0 ? 0 : bytes / 1024);
                                           });
    if (failed)
    {
        std::fprintf(stderr, "tvqimg: %s: a trial could not be written\n", arguments[0]);
        return 1;
    }
    std::printf("%d\n", quality);
    return 0;
}

int BackupVerb(VerbArguments arguments)
{
    if (arguments.size() != 1)
        return Usage();
    PhotoBackUpHandler backups;
    backups.Load();
    const std::u16string path = Wide(arguments[0]);
    const bool kept = backups.BackupFile(path.c_str());
    const bool listed = backups.Save();
    if (!kept || !listed)
    {
        std::fprintf(stderr, "tvqimg: %s: %s\n", arguments[0], kept ? "the list was not written" : "not backed up");
        return 1;
    }
    return 0;
}

int BackupsVerb(VerbArguments arguments)
{
    if (arguments.size() != 1)
        return Usage();
    PhotoBackUpHandler backups;
    backups.Load();
    const std::u16string path = Wide(arguments[0]);
    std::vector<uint32_t> numbers;
    if (!backups.ListBackupNumbers(path.c_str(), numbers))
    {
        std::fprintf(stderr, "tvqimg: %s: no backups\n", arguments[0]);
        return 1;
    }
    WCHAR folder[MAX_PATH] = {};
    backups.GetBackupFolder(folder, MAX_PATH);
    const uint32_t id = backups.Entries()[static_cast<size_t>(backups.FindOriginal(path.c_str()))].id;
    for (uint32_t number : numbers)
    {
        NString entryFolder(folder);
        entryFolder.AppendChar(u'/');
        for (char c : std::to_string(id))
            entryFolder.AppendChar(static_cast<WCHAR>(c));
        std::printf("%u\t%s\n", number, Narrow(PhotoBackUpHandler::GetBackupFilePath(entryFolder, number)).c_str());
    }
    return 0;
}

int RestoreVerb(VerbArguments arguments)
{
    long number = 0;
    if (arguments.size() != 2 || !ParseNumber(arguments[1], 0, 0xFFFFFFFFL, number))
        return Usage();
    PhotoBackUpHandler backups;
    backups.Load();
    const bool restored = backups.RestoreBackup(Wide(arguments[0]).c_str(), static_cast<uint32_t>(number));
    backups.Save();
    if (!restored)
    {
        std::fprintf(stderr, "tvqimg: %s: not restored\n", arguments[0]);
        return 1;
    }
    return 0;
}

int OpenPreviewVerb(VerbArguments arguments)
{
    if (arguments.size() != 1)
        return Usage();
    std::unique_ptr<NImageFile> file;
    const NImageFileResult read = OpenImageFile(file, Wide(arguments[0]).c_str(), true, true, nullptr, 0);
    if (read != kImageFileNoError)
        return Fail(read, arguments[0]);
    const int width = file->originalWidth > 0 ? file->originalWidth : file->image.width;
    const int height = file->originalHeight > 0 ? file->originalHeight : file->image.height;
    const OpenPreviewPlace place = PlaceOpenPreview(file->image.width, file->image.height);
    std::printf("preview %d %d %d %d\nsize %d %d\ncolours %s\nmemory %s\n", place.x, place.y, place.width,
                place.height, width, height, Narrow(ColoursText(file->image.bitCount)).c_str(),
                Narrow(MemorySizeText(file->image.bitCount, width, height)).c_str());
    return 0;
}
