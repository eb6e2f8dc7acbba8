// libburn under the disc objects.
#include "platform/imapi/BurnDrives.h"

#include "platform/imapi/Imapi2.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tvq::imapi
{
namespace
{
// Serialises work on libburn behind one process-wide lock, whose first taking also starts the
// library. Callers get the lock from LockBurn and keep it while they list addresses or grab,
// question and release a drive, because the functions that do this work do not lock for
// themselves. An address from the list goes to GrabbedDrive::Grab, which holds the drive until
// Release. The mutex is not recursive: a thread that already holds it would deadlock by calling
// LockBurn again.
std::mutex& BurnMutex()
{
    // Allocated and not deleted, so objects destroyed late in process exit can still lock it.
    static auto* lock = new std::mutex;
    return *lock;
}

void StartLibrary()
{
    static const bool started = [] {
        if (!burn_initialize())
            return false;
        // The burn reports its outcome as results; the library's own lines would only reach stderr.
        burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("tvq"));
        return true;
    }();
    (void)started;
}

void AddPseudoDrives(std::vector<std::string>& addresses)
{
    const char* named = std::getenv("TVQ_BURN_DRIVES");
    if (!named)
        return;
    std::string_view rest(named);
    while (!rest.empty())
    {
        // With "stdio:/tmp/a.img;;sr0" the cut falls at 16 and the first entry is kept; the empty
        // entry and "sr0" are dropped. A bare "stdio:" names no file and is dropped too.
        const size_t cut = rest.find(';');
        const std::string_view entry = rest.substr(0, cut);
        if (entry.starts_with("stdio:") && entry.size() > 6)
            addresses.emplace_back(entry);
        // Without this exit npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
}
} // namespace

std::unique_lock<std::mutex> LockBurn()
{
    std::unique_lock lock(BurnMutex());
    StartLibrary();
    return lock;
}

std::vector<std::string> ListDriveAddresses()
{
    std::vector<std::string> addresses;
    AddPseudoDrives(addresses);
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    int done = 0;
    // 0 means the scan is still under way, so it is called until it ends or fails; the pseudo
    // drives are returned either way.
    while ((done = burn_drive_scan(&infos, &count)) == 0)
    {
    }
    if (done < 0 || !infos)
        return addresses;
    for (unsigned int i = 0; i < count; ++i)
    {
        char address[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_d_get_adr(infos[i].drive, address) > 0)
            addresses.emplace_back(address);
        // The scan leaves each drive locked for this process: give them back at once.
        burn_drive_info_forget(&infos[i], 0);
    }
    burn_drive_info_free(infos);
    return addresses;
}

bool GrabbedDrive::Grab(const std::string& address)
{
    Release();
    if (address.empty())
        return false;
    // libburn takes a writable char pointer, so it gets a copy of the caller's string.
    std::string copy = address;
    if (burn_drive_scan_and_grab(&infos, copy.data(), 0) != 1 || !infos)
    {
        if (infos)
            burn_drive_info_free(infos);
        infos = nullptr;
        return false;
    }
    drive = infos[0].drive;
    // An address that names nothing libburn can use is a null drive: no drive.
    if (burn_drive_get_drive_role(drive) == 0)
    {
        Release();
        return false;
    }
    return true;
}

void GrabbedDrive::Release()
{
    // The drive goes back before the record that described it is freed. Clearing both pointers
    // makes a second call, such as the destructor's, do nothing.
    if (drive)
        burn_drive_release(drive, 0);
    if (infos)
        burn_drive_info_free(infos);
    drive = nullptr;
    infos = nullptr;
}

DriveFacts GrabbedDrive::Facts() const
{
    DriveFacts facts;
    if (!infos)
        return facts;
    auto trimmed = [](const char* text, size_t size) {
        // The field's size bounds the search for a terminator, and padding is cut from the end
        // only: "AB CD   " becomes "AB CD".
        std::string s(text, strnlen(text, size));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    facts.vendor = trimmed(infos[0].vendor, sizeof infos[0].vendor);
    facts.product = trimmed(infos[0].product, sizeof infos[0].product);
    facts.revision = trimmed(infos[0].revision, sizeof infos[0].revision);
    return facts;
}

long MediaTypeOfProfile(int profile)
{
    // Several profiles share a type (0x13 and 0x14 both give DVDDASHRW), so a type cannot be
    // turned back into its profile.
    switch (profile)
    {
    case 0x08: return IMAPI_MEDIA_TYPE_CDROM;
    case 0x09: return IMAPI_MEDIA_TYPE_CDR;
    case 0x0a: return IMAPI_MEDIA_TYPE_CDRW;
    case 0x10: return IMAPI_MEDIA_TYPE_DVDROM;
    case 0x11: return IMAPI_MEDIA_TYPE_DVDDASHR;
    case 0x12: return IMAPI_MEDIA_TYPE_DVDRAM;
    case 0x13:
    case 0x14: return IMAPI_MEDIA_TYPE_DVDDASHRW;
    case 0x15:
    case 0x16: return IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case 0x1a: return IMAPI_MEDIA_TYPE_DVDPLUSRW;
    case 0x1b: return IMAPI_MEDIA_TYPE_DVDPLUSR;
    case 0x2a: return IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER;
    case 0x2b: return IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case 0x40: return IMAPI_MEDIA_TYPE_BDROM;
    case 0x41:
    case 0x42: return IMAPI_MEDIA_TYPE_BDR;
    case 0x43: return IMAPI_MEDIA_TYPE_BDRE;
    case 0x50: return IMAPI_MEDIA_TYPE_HDDVDROM;
    case 0x51: return IMAPI_MEDIA_TYPE_HDDVDR;
    case 0x52: return IMAPI_MEDIA_TYPE_HDDVDRAM;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0xffff: return IMAPI_MEDIA_TYPE_DISK;
    default: return IMAPI_MEDIA_TYPE_UNKNOWN;
    }
}
} // namespace tvq::imapi
