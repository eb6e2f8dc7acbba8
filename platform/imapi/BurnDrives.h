#pragma once
// libburn under the disc objects: the library started once, the list of drive addresses and the
// drives grabbed by address. libburn's drive table is one per process: every call here holds its
// lock. Not part of the layer's interface.
#include "platform/ole/Com.h"

#include <libburn/libburn.h>

#include <mutex>
#include <string>
#include <vector>

namespace tvq::imapi
{
// libburn declares itself in a namespace of its own under C++.
using namespace ::burn;

struct DriveFacts
{
    std::string vendor, product, revision;
};

// The lock every use of libburn's drives holds; the library is started by the first call.
std::unique_lock<std::mutex> LockBurn();

// The pseudo drives of TVQ_BURN_DRIVES, then those libburn's scan finds (none while a drive is
// grabbed: libburn scans only with no drive held).
std::vector<std::string> ListDriveAddresses();

// One drive held for this object alone (libburn's exclusive use): grabbed by address, released
// by Release or the destructor. Call with LockBurn held.
class GrabbedDrive
{
public:
    GrabbedDrive() = default;
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;
    ~GrabbedDrive() { Release(); }

    bool Grab(const std::string& address);
    void Release();
    burn_drive* Drive() const { return drive; }
    DriveFacts Facts() const;

private:
    burn_drive_info* infos = nullptr;
    burn_drive* drive = nullptr;
};

// The physical media type of a libburn profile number (a "stdio:" file is a randomly writable disk).
long MediaTypeOfProfile(int profile);

// The creator of MsftFileSystemImage (FileSystemImage.cpp).
HRESULT CreateFileSystemImage(REFIID riid, void** object);
} // namespace tvq::imapi

// What the writer needs of a recorder beyond its published interface: its address and the drive
// it holds.
struct IBurnRecorder : IUnknown
{
    virtual const std::string& Address() const = 0;
    // The drive while exclusive access is held, else null.
    virtual burn::burn_drive* HeldDrive() const = 0;
};
TVQ_INTERFACE_ID(IBurnRecorder, 0x6A1E5C20, 0x3B7D, 0x4E58, 0x9C, 0x11, 0x4F, 0x2D, 0x7A, 0x80, 0x31, 0x05)
