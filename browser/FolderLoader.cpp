// The folder loader's five passes: records, places, group subtitles, content classes with
// perceptual hashes, and checksums.
#include "browser/FolderLoader.h"
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NCrc32.h"
#include "browser/BrowserWorkers.h"
#include "browser/CBrowserCache.h"
#include "effects/PhotoContent.h"
#include "effects/VisionLibrary.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/Com.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// The waits before an item while the user's work goes first, by pass.
constexpr DWORD kRecordsWait = 40;
constexpr DWORD kPlacesWait = 10;
constexpr DWORD kHashesWait = 1;
constexpr DWORD kStartPause = 100;
constexpr DWORD kWheelPause = 300;
constexpr DWORD kRetryPause = 30;
constexpr int kOpenCageService = 1;
constexpr DWORD kChecksumBlock = 4096;

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}
LoaderGeocoderFactory& RegisteredFactory()
{
    static LoaderGeocoderFactory factory;
    return factory;
}

// Splits at every "|", keeping empty fields.
std::vector<std::u16string_view> SplitFields(std::u16string_view text)
{
    std::vector<std::u16string_view> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = text.find(u'|', start);
        fields.push_back(text.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start));
        if (bar == std::u16string_view::npos)
            return fields;
        start = bar + 1;
    }
}

std::u16string FormatCoordinate(double value)
{
    // to_chars ignores the locale: the text is read back by every later run and by the trees.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return u"0.000000";
    return std::u16string(buffer, end);
}

bool ParseCoordinate(std::u16string_view text, double& value)
{
    std::string narrow;
    for (char16_t c : text)
    {
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    if (narrow.empty())
        return false;
    const char* begin = narrow.data();
    if (*begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), value);
    return error == std::errc() && end == narrow.data() + narrow.size();
}

// A service's text as one field: a "|" would shift every field after it.
std::u16string FieldText(const NString& text)
{
    std::u16string field = text.IsEmpty() ? std::u16string(u"--") : std::u16string(static_cast<const WCHAR*>(text));
    std::replace(field.begin(), field.end(), u'|', u' ');
    return field;
}

std::u16string Text(const NString& text)
{
    return text.IsEmpty() ? std::u16string() : std::u16string(static_cast<const WCHAR*>(text));
}

class FolderLoader
{
public:
    FolderLoader(BrowserListView& list, std::stop_token stop, const FolderLoaderServices& services)
        : list(list), stop(std::move(stop)), services(services), cache(list.ThumbnailCache())
    {
    }

    void Run()
    {
        LoaderStopRequested = false;
        list.WheelPause = 0;
        Pause(kStartPause);
        TakeWalkOrder();
        // Each pass ends early only for a stop, which leaves the cache to the next run.
        const bool finished =
            !cache || (RecordsPass() && PlacesPass() && SubtitlesPass() && HashesPass() && ChecksumPass());
        if (finished && !Stopping() && MainHwnd)
            PostMessageW(MainHwnd, WM_APP_CACHEMAINTENANCE, 0, 0);
    }

private:
    bool Stopping() const { return stop.stop_requested() || LoaderStopRequested; }
    void Pause(DWORD milliseconds) const
    {
        if (services.pause)
            services.pause(milliseconds);
        else
            Sleep(milliseconds);
    }
    int FolderItems() const { return SubfolderList ? std::max(SubfolderCount, 0) : 0; }

    // Waits while thumbnails are asked for or the left button is held; false when stopped.
    bool WaitForTurn(DWORD wait) const
    {
        for (;;)
        {
            if (Stopping())
                return false;
            bool queued;
            {
                SectionLock lock(list.QueueLock);
                queued = !list.ThumbnailQueue.empty();
            }
            if (!queued && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000))
                return true;
            Pause(wait);
        }
    }

    // The files in display order of the grouped styles (files the groups do not hold are left
    // out), else in FileList order. Read once: the frame stops the loader before the lists change.
    void TakeWalkOrder()
    {
        fileOrder.clear();
        BrowserListView::GroupDisplay* display = list.GetGroupDisplay();
        const bool grouped = (list.ViewStyle() == 5 || list.ViewStyle() == 6) && display;
        if (!grouped)
        {
            for (int d = 0; FileList && d < FileCount; ++d)
                fileOrder.push_back(d);
            return;
        }
        std::unordered_map<std::u16string, int> index;
        for (int d = 0; FileList && d < FileCount; ++d)
            index.emplace(FileList[d].Path, d);
        SectionLock lock(list.ListLock);
        const ItemGroupList& groups = display->Groups();
        groupMode = groups.groupingMode;
        groupFiles.assign(groups.groups.size(), {});
        for (size_t g = 0; g < groups.groups.size(); ++g)
            for (const GroupItem& item : groups.groups[g].items)
            {
                // Exact comparison, as the groups' own path index compares.
                const auto found = item.path.IsEmpty() ? index.end() : index.find(static_cast<const WCHAR*>(item.path));
                if (found == index.end())
                    continue;
                fileOrder.push_back(found->second);
                groupFiles[g].push_back(found->second);
            }
        groupedWalk = true;
    }

    // Runs f on the file's current record under the list's lock; false when it has none.
    template <typename F> bool WithRecord(int d, F&& f)
    {
        if (!FileList || d < 0 || d >= FileCount)
            return false;
        const FileEntry& entry = FileList[d];
        SectionLock lock(list.ListLock);
        int record = -1;
        if (!cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record) || record < 0 ||
            static_cast<size_t>(record) >= cache->Records.size())
            return false;
        f(cache->Records[static_cast<size_t>(record)]);
        return true;
    }

    bool RecordsPass()
    {
        for (int d : fileOrder)
        {
            if (!WaitForTurn(kRecordsWait))
                return false;
            const bool current = WithRecord(d, [](CacheRecord&) {});
            list.EnsureThumbnail(FolderItems() + d, false);
            if (!current && list.WheelPause)
            {
                list.WheelPause = 0;
                Pause(kWheelPause);
            }
        }
        return !Stopping();
    }

    bool PlacesPass()
    {
        if (!AppSettings.GeoLocationEnabled)
            return true;
        std::unique_ptr<LoaderGeocoder> geocoder = services.geocoder ? services.geocoder() : nullptr;
        if (!geocoder || !geocoder->Ready())
            return !Stopping();
        for (int d : fileOrder)
        {
            if (!WaitForTurn(kPlacesWait))
                return false;
            std::u16string text;
            if (!WithRecord(d, [&](CacheRecord& r) { text = Text(r.LocationText); }))
                continue;
            double latitude = 0, longitude = 0;
            if (!ParseUnresolvedLocation(text.c_str(), latitude, longitude))
                continue;
            NString country, state, city, street, house;
            unsigned badAnswers = 0;
            geocoder->RenewHandle();
            bool resolved =
                geocoder->ReverseGeocode(latitude, longitude, country, state, city, street, house, kOpenCageService,
                                         badAnswers);
            if (!resolved && badAnswers > 0 && !Stopping())
            {
                Pause(kRetryPause);
                resolved = geocoder->ReverseGeocode(latitude, longitude, country, state, city, street, house,
                                                    kOpenCageService, badAnswers);
            }
            geocoder->ReleaseHandle();
            if (!resolved)
                continue;
            const std::u16string place = FormatResolvedLocation(latitude, longitude, country, state, city, street, house);
            WithRecord(d,
                       [&](CacheRecord& r)
                       {
                           // A record renewed meanwhile keeps what its producer found.
                           if (!r.LocationText.IsEmpty() && text == static_cast<const WCHAR*>(r.LocationText))
                               r.LocationText = place.c_str();
                       });
        }
        return !Stopping();
    }

    bool SubtitlesPass()
    {
        if (!AppSettings.GeoLocationEnabled || !groupedWalk || groupMode == kGroupByCountryState ||
            groupMode == kGroupByCountryCity)
            return !Stopping();
        BrowserListView::GroupDisplay* display = list.GetGroupDisplay();
        if (!display)
            return !Stopping();
        for (size_t g = 0; g < groupFiles.size(); ++g)
        {
            std::vector<std::u16string> cities;
            for (int d : groupFiles[g])
            {
                std::u16string city;
                WithRecord(d, [&](CacheRecord& r) { city = LocationCity(Text(r.LocationText).c_str()); });
                if (!city.empty() && std::find(cities.begin(), cities.end(), city) == cities.end())
                    cities.push_back(city);
            }
            if (cities.empty())
                continue;
            SectionLock lock(list.ListLock);
            ItemGroupList& groups = display->Groups();
            if (g >= groups.groups.size())
                break;
            std::u16string second = Text(groups.groups[g].secondText);
            for (const std::u16string& city : cities)
            {
                // A later run over the same groups names each city once.
                if (second.find(city) != std::u16string::npos)
                    continue;
                if (!second.empty())
                    second += u", ";
                second += city;
            }
            groups.groups[g].secondText = second.c_str();
        }
        if (HWND window = list.GroupDisplayWindow())
            PostMessageW(window, kListMessageRepaintSoon, 0, 0);
        return !Stopping();
    }

    static bool NeverDecoded(NImageFileType type)
    {
        return type == kFileTypeUnknown || type == kFileTypeSND || type == kFileTypeVID || type == kFileTypeQSLLIST;
    }

    bool HashesPass()
    {
        HMODULE module = nullptr;
        if (!services.loadVision || !services.loadVision(&module))
            return !Stopping();
        const bool finished = HashFiles(module);
        if (services.freeVision)
            services.freeVision(module);
        return finished;
    }

    bool HashFiles(HMODULE module)
    {
        for (int d = 0; FileList && d < FileCount; ++d)
        {
            if (!WaitForTurn(kHashesWait))
                return false;
            CacheRecord facts;
            if (!WithRecord(d, [&](CacheRecord& r) { facts = r; }))
                continue;
            if (facts.PhotoContentClass != 0 && (facts.AverageHash != 0 || facts.FileCrc32 != 0))
                continue;
            if (NeverDecoded(FileNameToFileType(FileList[d].Path)))
            {
                WithRecord(d, [](CacheRecord& r) { r.PhotoContentClass = 1; });
                continue;
            }
            NImage picture;
            if (!services.decode || !services.decode(FileList[d].Path, picture) || !picture.valid)
            {
                WithRecord(d, [](CacheRecord& r) { r.PhotoContentClass = 1; });
                continue;
            }
            BYTE photoClass = facts.PhotoContentClass;
            const bool classified = photoClass == 0 && services.classify && services.classify(module, picture, photoClass);
            uint64_t average = 0, difference = 0, histogram = 0, bins = 0;
            const bool hash = facts.AverageHash == 0;
            if (hash)
            {
                picture.ComputeAverageHash(&average);
                picture.ComputeDifferenceHash(&difference);
                picture.ComputeHistogramHash(&histogram, &bins);
            }
            WithRecord(d,
                       [&](CacheRecord& r)
                       {
                           if (classified)
                               r.PhotoContentClass = photoClass;
                           if (hash)
                           {
                               r.AverageHash = average;
                               r.DifferenceHash = difference;
                               r.HistogramImageHash = histogram;
                               r.LumaHistogramHash = bins;
                           }
                       });
        }
        return !Stopping();
    }

    // The file's checksum as NCrc32::OfFileFast gives it; 0 when it cannot be had whole.
    DWORD FileChecksum(const WCHAR* path) const
    {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        std::vector<BYTE> block(kChecksumBlock);
        uint32_t running = 0xFFFFFFFFu;
        bool any = false, whole = true;
        for (;;)
        {
            if (Stopping())
            {
                whole = false;
                break;
            }
            DWORD read = 0;
            if (!ReadFile(file, block.data(), kChecksumBlock, &read, nullptr))
            {
                // A checksum of part of the file would name another file's content.
                whole = false;
                break;
            }
            if (read == 0)
                break;
            running = Crc32Update(block.data(), read, running);
            any = true;
        }
        CloseHandle(file);
        return any && whole ? static_cast<DWORD>(~running) : 0;
    }

    bool ChecksumPass()
    {
        for (int d = 0; FileList && d < FileCount; ++d)
        {
            if (!WaitForTurn(kHashesWait))
                return false;
            DWORD stored = 1;
            if (!WithRecord(d, [&](CacheRecord& r) { stored = r.FileCrc32; }) || stored != 0)
                continue;
            const DWORD checksum = FileChecksum(FileList[d].Path);
            if (checksum == 0 || Stopping())
                continue;
            WithRecord(d, [&](CacheRecord& r) { r.FileCrc32 = checksum; });
        }
        return !Stopping();
    }

    BrowserListView& list;
    std::stop_token stop;
    const FolderLoaderServices& services;
    CBrowserCache* cache;
    std::vector<int> fileOrder;
    // The files of each group, in the groups' order, for the subtitles.
    std::vector<std::vector<int>> groupFiles;
    bool groupedWalk = false;
    int groupMode = 0;
};

bool DecodeFullPicture(const WCHAR* path, NImage& picture)
{
    NImageFileLoadOptions options;
    options.backgroundColor = 0;
    options.autoRotate = 1;
    return LoadImageFile(&picture, path, false, true, &options, kFileTypeUnknown) == kImageFileNoError;
}
} // namespace

LoaderGeocoderFactory SetLoaderGeocoderFactory(LoaderGeocoderFactory factory)
{
    std::lock_guard<std::mutex> guard(FactoryLock());
    return std::exchange(RegisteredFactory(), std::move(factory));
}

FolderLoaderServices DefaultFolderLoaderServices()
{
    FolderLoaderServices services;
    services.pause = [](DWORD milliseconds) { Sleep(milliseconds); };
    {
        std::lock_guard<std::mutex> guard(FactoryLock());
        services.geocoder = RegisteredFactory();
    }
    services.loadVision = [](HMODULE* module) { return LoadVisionDll(module); };
    services.freeVision = [](HMODULE module)
    {
        if (module)
            FreeLibrary(module);
    };
    services.classify = [](HMODULE module, NImage& picture, BYTE& photoClass)
    {
        PhotoFaces faces;
        return ClassifyPhotoContent(module, picture, &photoClass, faces, false);
    };
    services.decode = DecodeFullPicture;
    return services;
}

int RunFolderLoader(BrowserListView& list, std::stop_token stop, const FolderLoaderServices& services)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FolderLoader(list, std::move(stop), services).Run();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}

void FolderLoaderThread(BrowserListView& list, std::stop_token stop)
{
    RunFolderLoader(list, std::move(stop), DefaultFolderLoaderServices());
}

std::u16string FormatUnresolvedLocation(double latitude, double longitude)
{
    return FormatCoordinate(latitude) + u"|" + FormatCoordinate(longitude) + u"|ResolveFirst";
}

std::u16string FormatResolvedLocation(double latitude, double longitude, const NString& country,
                                      const NString& state, const NString& city, const NString& street,
                                      const NString& houseNumber)
{
    std::u16string text = FormatCoordinate(latitude) + u"|" + FormatCoordinate(longitude);
    for (const NString* part : {&country, &state, &city, &street, &houseNumber})
        text += u"|" + FieldText(*part);
    return text;
}

bool ParseUnresolvedLocation(const WCHAR* text, double& latitude, double& longitude)
{
    if (!text)
        return false;
    const std::u16string_view view(text);
    if (view.size() <= 3)
        return false;
    const std::vector<std::u16string_view> fields = SplitFields(view);
    if (fields.size() != 3 || fields[2] != u"ResolveFirst")
        return false;
    return ParseCoordinate(fields[0], latitude) && ParseCoordinate(fields[1], longitude);
}

std::u16string LocationCity(const WCHAR* text)
{
    if (!text)
        return {};
    const std::u16string_view view(text);
    if (view.size() <= 30)
        return {};
    const std::vector<std::u16string_view> fields = SplitFields(view);
    if (fields.size() < 7 || fields[4].empty() || fields[4] == u"--")
        return {};
    return std::u16string(fields[4]);
}
