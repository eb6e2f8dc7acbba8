// The verbs of the organising tools: iptc, duplicates, import and extract-frames.
#include "base/TextConversions.h"
#include "browser/FileEntry.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "tools/organise/EditIPTCData.h"
#include "tools/organise/ExtractFrames.h"
#include "tools/organise/FindDoubleImages.h"
#include "tools/organise/PhotoImport.h"

#include <atomic>
#include <memory>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string Narrow(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

// The value after an option ("--keywords K"), or null at the end of the arguments.
const char* OptionValue(VerbArguments arguments, size_t& i)
{
    return i + 1 < arguments.size() ? arguments[++i] : nullptr;
}
} // namespace

int IptcVerb(VerbArguments arguments)
{
    CEditIPTCData context;
    EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    options = EditIPTCDataOptions();
    options.overwriteExisting = 0;
    struct
    {
        const char* option;
        NString CEditIPTCData::*field;
    } const fields[] = {{"--headline", &CEditIPTCData::headline}, {"--caption", &CEditIPTCData::caption},
                        {"--keywords", &CEditIPTCData::keywords}, {"--object-name", &CEditIPTCData::objectName},
                        {"--country", &CEditIPTCData::country},   {"--city", &CEditIPTCData::city},
                        {"--credit", &CEditIPTCData::credit},     {"--copyright", &CEditIPTCData::copyright},
                        {"--byline", &CEditIPTCData::byline}};
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--overwrite") == 0)
        {
            options.overwriteExisting = 1;
            continue;
        }
        if (std::strcmp(argument, "--empty-deletes") == 0)
        {
            options.emptyFieldsDeleteExisting = 1;
            continue;
        }
        if (std::strcmp(argument, "--delete-all") == 0)
        {
            options.deleteAllMetadataBefore = 1;
            continue;
        }
        bool taken = false;
        for (const auto& field : fields)
        {
            if (std::strcmp(argument, field.option) != 0)
                continue;
            const char* value = OptionValue(arguments, i);
            if (!value)
                return Usage();
            Utf8ToNString(std::string(value), context.*field.field);
            taken = true;
        }
        if (taken)
            continue;
        if (argument[0] == '-')
            return Usage();
        const std::u16string path = Wide(argument);
        if (path.size() >= MAX_PATH)
            return Usage();
        FileEntry entry;
        std::copy(path.begin(), path.end(), entry.Path);
        files.push_back(entry);
    }
    if (files.empty())
        return Usage();
    std::vector<NString> failed;
    if (ApplyIPTCData(context, nullptr, files, &failed))
        return 0;
    for (const NString& path : failed)
        std::fprintf(stderr, "tvqimg: iptc: %s: not written\n", Narrow(path).c_str());
    return 1;
}

int DuplicatesVerb(VerbArguments arguments)
{
    long method = 0, threshold = 80;
    bool subfolders = false;
    const char* folder = nullptr;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        const char* value = nullptr;
        if (std::strcmp(argument, "--method") == 0)
        {
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 0, 1, method))
                return Usage();
        }
        else if (std::strcmp(argument, "--similarity") == 0)
        {
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 0, 100, threshold))
                return Usage();
        }
        else if (std::strcmp(argument, "--subfolders") == 0)
            subfolders = true;
        else if (argument[0] != '-' && !folder)
            folder = argument;
        else
            return Usage();
    }
    if (!folder)
        return Usage();
    FinderScanRules rules;
    rules.picturesOnly = false;
    rules.includeSubfolders = subfolders;
    std::vector<NString> files;
    ScanFinderFolder(Wide(folder).c_str(), rules, files);
    std::vector<ResultListRow> rows;
    FindDuplicateFiles(files, static_cast<int>(method), static_cast<int>(threshold), nullptr, rows);
    SortResultRows(rows, 0, true);
    for (const ResultListRow& row : rows)
        std::printf("%s\t%s\t%s\n", Narrow(row.columns[0]).c_str(), Narrow(row.columns[1]).c_str(),
                    Narrow(row.columns[2]).c_str());
    return 0;
}

int ImportVerb(VerbArguments arguments)
{
    PhotoImportPlan plan;
    plan.subFolderType = 0;
    plan.remember = false;
    bool camera = false;
    std::vector<const char*> rest;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        const char* value = nullptr;
        long number = 0;
        if (std::strcmp(argument, "--camera") == 0)
            camera = true;
        else if (std::strcmp(argument, "--prefix") == 0)
        {
            if (!(value = OptionValue(arguments, i)))
                return Usage();
            Utf8ToNString(std::string(value), plan.fileNamePrefix);
            plan.fileNameType = 1;
        }
        else if (std::strcmp(argument, "--dated-names") == 0)
            plan.fileNameType = 2;
        else if (std::strcmp(argument, "--folders") == 0)
        {
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 0, 7, number))
                return Usage();
            plan.subFolderType = static_cast<int>(number);
        }
        else if (std::strcmp(argument, "--start") == 0)
        {
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 0, 9999, number))
                return Usage();
            plan.startNumber = static_cast<int>(number);
        }
        else if (std::strcmp(argument, "--move") == 0)
            plan.deleteAfterCopy = true;
        else if (std::strcmp(argument, "--remember") == 0)
            plan.remember = true;
        else if (argument[0] == '-')
            return Usage();
        else
            rest.push_back(argument);
    }
    if (rest.size() != 2)
        return Usage();
    const NString source(Wide(rest[0]).c_str());
    plan.basePath = Wide(rest[1]).c_str();
    plan.sourceText = source;
    std::unique_ptr<PhotoImportSource> from =
        camera ? MakeCameraImportSource(source) : MakeFolderImportSource(source);
    std::atomic<bool> cancel{false};
    PhotoTransferResult result;
    if (!RunPhotoTransfer(plan, *from, PhotoImportRegister(), cancel, nullptr, result))
    {
        std::fprintf(stderr, "tvqimg: import: %s cannot be read\n", rest[0]);
        return 1;
    }
    for (const NString& path : result.imported)
        std::printf("%s\n", Narrow(path).c_str());
    for (const NString& item : result.failed)
        std::fprintf(stderr, "tvqimg: import: %s: not copied\n", Narrow(item).c_str());
    return result.failed.empty() ? 0 : 1;
}

int ExtractFramesVerb(VerbArguments arguments)
{
    FrameExtractionJob job;
    std::vector<const char*> rest;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        const char* value = nullptr;
        long number = 0;
        if (std::strcmp(argument, "--rate") == 0)
        {
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 1, 60, number))
                return Usage();
            job.rate = static_cast<int>(number);
        }
        else if (std::strcmp(argument, "--start") == 0 || std::strcmp(argument, "--end") == 0)
        {
            const bool start = argument[2] == 's';
            if (!(value = OptionValue(arguments, i)) || !ParseNumber(value, 0, 86400, number))
                return Usage();
            (start ? job.startSeconds : job.endSeconds) = static_cast<double>(number);
        }
        else if (argument[0] == '-')
            return Usage();
        else
            rest.push_back(argument);
    }
    if (rest.size() != 2)
        return Usage();
    // OUT.gif or OUT.png is one animation in that file's folder; anything else a folder of PNG files.
    std::string out = rest[1];
    const auto endsWith = [&out](const char* tail)
    { return out.size() > 4 && out.compare(out.size() - 4, 4, tail) == 0; };
    if (endsWith(".gif") || endsWith(".png"))
    {
        job.animation = true;
        job.animatedPng = endsWith(".png");
        job.colorBits = job.animatedPng ? 24 : 8;
        const size_t slash = out.rfind('/');
        out = slash == std::string::npos ? std::string(".") : out.substr(0, slash);
    }
    job.outputFolder = Wide(out.c_str()).c_str();
    std::atomic<bool> cancel{false};
    FrameExtractionResult result;
    // A paged picture or an animation gives its pages or frames; anything else is read as a video.
    const std::u16string source = Wide(rest[0]);
    std::unique_ptr<NImageFile> picture;
    bool done = false;
    if (FileNameToFileType(source.c_str()) != kFileTypeVID &&
        OpenImageFile(picture, source.c_str(), false, false, nullptr, 0) == 0 && picture->GetPageCount() > 1)
    {
        // The start and end of a picture count its frames from 1.
        done = ExtractFramesFromPicture(PictureFrames(*picture, picture->GetFileType(),
                                                      static_cast<int>(picture->GetPageCount())),
                                        job, cancel, nullptr, result);
    }
    else
        done = ExtractFramesFromVideo(source.c_str(), job, cancel, nullptr, result);
    for (const NString& path : result.files)
        std::printf("%s\n", Narrow(path).c_str());
    if (!done || result.files.empty())
    {
        std::fprintf(stderr, "tvqimg: extract-frames: %s: %s\n", rest[0],
                     result.error.IsEmpty() ? "no frames" : Narrow(result.error).c_str());
        return 1;
    }
    return 0;
}
