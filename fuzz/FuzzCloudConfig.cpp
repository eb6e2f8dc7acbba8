// The configuration files of cloud-storage clients are outside data: the same bytes are offered
// as every file the folder search reads, and the search answers without reading out of bounds.
#include "ui/CloudFolders.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A private home, configuration and data folder for the whole run; kept until the last exit
// handler has removed it.
const std::string& Root()
{
    static const std::string* root = [] {
        std::string pattern = (fs::temp_directory_path() / "tvqfuzzcloudXXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("HOME", (pattern + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Root(), ignored);
        });
        return new std::string(pattern);
    }();
    return *root;
}

void Write(const std::string& name, const uint8_t* data, size_t size)
{
    const fs::path path = fs::path(Root()) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* name : {"data/Dropbox/host.db", "home/.dropbox/info.json", "home/.dropbox/host.db",
                             "data/Google/Drive/user_default/sync_config.db", "data/ownCloud/owncloud.cfg",
                             "config/Nextcloud/nextcloud.cfg", "config/onedrive/config"})
        Write(name, data, size);
    NString folder;
    GetOneDriveFolder(folder);
    GetDropboxFolder(folder);
    GetGoogleDriveFolder(folder);
    GetOwnCloudFolder(folder);
    return 0;
}
