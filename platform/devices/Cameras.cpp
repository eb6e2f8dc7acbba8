// Cameras through libgphoto2: detection, the directory camera of the layer setting, listing,
// reading and deleting files.
#include "platform/devices/Cameras.h"

#include "platform/kernel/Sanitizers.h"
#include "platform/kernel/Utf.h"

#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-context.h>
#include <gphoto2/gphoto2-file.h>
#include <gphoto2/gphoto2-list.h>
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-result.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <dlfcn.h>

namespace tvq::devices
{
namespace
{
// Serves both as the name shown to the user and as the key looked up in the abilities list, so it
// must stay exactly the model name libgphoto2 uses.
constexpr char kDirectoryModel[] = "Directory Browse";
// A camera's folder tree is its own data: the walk is bounded.
constexpr int kMaxFolderDepth = 32;
// The walk shares one result vector, so there this caps the whole tree, not each folder. Reaching
// it ends the listing without an error.
constexpr size_t kMaxFiles = 1000000;

struct ListDeleter
{
    void operator()(CameraList* list) const { gp_list_free(list); }
};
using ListPtr = std::unique_ptr<CameraList, ListDeleter>;

// Gives null when the allocation fails; callers test for that before using the list.
ListPtr NewList()
{
    CameraList* list = nullptr;
    return ListPtr(gp_list_new(&list) == GP_OK ? list : nullptr);
}

struct AbilitiesDeleter
{
    void operator()(CameraAbilitiesList* list) const { gp_abilities_list_free(list); }
};
struct PortsDeleter
{
    void operator()(GPPortInfoList* list) const { gp_port_info_list_free(list); }
};
struct FileDeleter
{
    void operator()(::CameraFile* file) const { gp_file_unref(file); }
};

// The drivers keep what they allocate while libgphoto2 lists them, and are unloaded after: under
// the leak checker they stay loaded, so that its report can name them.
void KeepDriversLoaded()
{
#if TVQ_ASAN
    // The static initialiser runs the loading once per process, even if several threads arrive
    // together.
    static const bool kept = []
    {
        const auto keep = [](const char* variable, const char* built)
        {
            const char* folder = std::getenv(variable);
            // A variable that is unset or empty falls back to the folder fixed at build time.
            const std::string driverFolder = folder && *folder ? folder : built;
            if (DIR* listing = ::opendir(driverFolder.c_str()))
            {
                while (const dirent* entry = ::readdir(listing))
                {
                    const std::string name = entry->d_name;
                    // Takes names ending in .so with something before it: "x.so" passes, ".so" and
                    // "x.so.1" do not. The returned handle can be dropped because RTLD_NODELETE
                    // keeps the library mapped.
                    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                        ::dlopen((driverFolder + "/" + name).c_str(), RTLD_LAZY | RTLD_NODELETE);
                }
                ::closedir(listing);
            }
        };
        keep("CAMLIBS", TVQ_GPHOTO2_DRIVER_DIR);
        keep("IOLIBS", TVQ_GPHOTO2_PORT_DRIVER_DIR);
        return true;
    }();
    (void)kept;
#endif
}
} // namespace

struct ContextDeleter
{
    void operator()(GPContext* context) const { gp_context_unref(context); }
};

// Owns the open camera and its context. camera stays null until Open creates it, so a State given
// up earlier has no camera to release.
struct CameraSession::State
{
    std::unique_ptr<GPContext, ContextDeleter> context;
    Camera* camera = nullptr;
    ~State()
    {
        if (camera)
        {
            // The exit call needs the context, which is still alive here: members are destroyed
            // after the destructor's body.
            gp_camera_exit(camera, context.get());
            gp_camera_unref(camera);
        }
    }
};

namespace
{
using ContextPtr = std::unique_ptr<GPContext, ContextDeleter>;
using PortsPtr = std::unique_ptr<GPPortInfoList, PortsDeleter>;

// The ports now: attached USB devices appear in the list as it is loaded, so it is loaded each time.
PortsPtr LoadPorts()
{
    GPPortInfoList* ports = nullptr;
    if (gp_port_info_list_new(&ports) < GP_OK)
        return nullptr;
    // Owned before loading, so a failed load frees the list as well.
    PortsPtr held(ports);
    // GP_OK is 0 and errors are negative, so >= GP_OK also accepts results that carry a count or
    // an index.
    return gp_port_info_list_load(held.get()) >= GP_OK ? std::move(held) : nullptr;
}

// The drivers' abilities do not change while the program runs, and loading them opens every
// driver: they are loaded once and read under this lock.
std::mutex g_abilitiesLock;

// The caller must hold g_abilitiesLock, both for this call and while it uses the returned pointer.
// A failed load stores nothing, so the next call tries again.
CameraAbilitiesList* Abilities(GPContext* context)
{
    static std::unique_ptr<CameraAbilitiesList, AbilitiesDeleter> abilities;
    if (!abilities)
    {
        CameraAbilitiesList* loaded = nullptr;
        if (gp_abilities_list_new(&loaded) < GP_OK)
            return nullptr;
        std::unique_ptr<CameraAbilitiesList, AbilitiesDeleter> held(loaded);
        if (gp_abilities_list_load(held.get(), context) < GP_OK)
            return nullptr;
        abilities = std::move(held);
    }
    return abilities.get();
}

// Pairs each attached camera's model with its port. A failure gives an empty result, the same as
// no camera being attached.
std::vector<CameraId> Detect(GPPortInfoList* ports, GPContext* context)
{
    std::vector<CameraId> cameras;
    ListPtr list = NewList();
    if (!list)
        return cameras;
    {
        // Covers the shared abilities list only; the results land in the local list, which the
        // loop below reads without the lock.
        std::lock_guard lock(g_abilitiesLock);
        CameraAbilitiesList* abilities = Abilities(context);
        if (!abilities || gp_abilities_list_detect(abilities, ports, list.get(), context) < GP_OK)
            return cameras;
    }
    for (int i = 0; i < gp_list_count(list.get()); ++i)
    {
        const char* model = nullptr;
        const char* port = nullptr;
        // The bare "usb:" port is the USB family itself, not a device on it.
        if (gp_list_get_name(list.get(), i, &model) < GP_OK || gp_list_get_value(list.get(), i, &port) < GP_OK ||
            !model || !port || std::strcmp(port, "usb:") == 0)
            continue;
        cameras.push_back({Utf8ToUtf16(model), model, port});
    }
    return cameras;
}

// The directory camera is added after the detected ones, and also when ports or context is null.
// With TVQ_CAMERA_FOLDER set to /photos its port becomes "disk:/photos".
std::vector<CameraId> Cameras(GPPortInfoList* ports, GPContext* context)
{
    std::vector<CameraId> cameras = ports && context ? Detect(ports, context) : std::vector<CameraId>();
    if (const char* folder = std::getenv("TVQ_CAMERA_FOLDER"); folder && *folder)
        cameras.push_back({Utf8ToUtf16(kDirectoryModel), kDirectoryModel, std::string("disk:") + folder});
    return cameras;
}
} // namespace

std::vector<CameraId> ListCameras()
{
    KeepDriversLoaded();
    ContextPtr context(gp_context_new());
    PortsPtr ports = LoadPorts();
    return Cameras(ports.get(), context.get());
}

CameraSession::CameraSession(std::unique_ptr<State> state) : m_state(std::move(state)) {}
CameraSession::~CameraSession() = default;

// Detects the cameras afresh, then sets the abilities and the port before gp_camera_init connects.
// Each early return gives null and destroys state, which releases whatever was already created.
std::unique_ptr<CameraSession> CameraSession::Open(const std::u16string& name)
{
    KeepDriversLoaded();
    auto state = std::make_unique<State>();
    state->context.reset(gp_context_new());
    PortsPtr ports = LoadPorts();
    if (!state->context || !ports)
        return nullptr;
    const std::vector<CameraId> cameras = Cameras(ports.get(), state->context.get());
    const auto chosen =
        std::find_if(cameras.begin(), cameras.end(), [&name](const CameraId& camera) { return camera.name == name; });
    if (chosen == cameras.end() || gp_camera_new(&state->camera) < GP_OK)
        return nullptr;
    // Filled by value under the lock, so it can be used after the lock is released.
    CameraAbilities ability;
    {
        std::lock_guard lock(g_abilitiesLock);
        CameraAbilitiesList* abilities = Abilities(state->context.get());
        // The lookup gives an index or a negative error; a null abilities list is turned into
        // GP_ERROR so that one test covers both.
        const int model = abilities ? gp_abilities_list_lookup_model(abilities, chosen->model.c_str()) : GP_ERROR;
        if (model < GP_OK || gp_abilities_list_get_abilities(abilities, model, &ability) < GP_OK)
            return nullptr;
    }
    if (gp_camera_set_abilities(state->camera, ability) < GP_OK)
        return nullptr;
    // Looks in the same port list that detection used, so a detected port is found under the path
    // it was reported with.
    const int port = gp_port_info_list_lookup_path(ports.get(), chosen->port.c_str());
    GPPortInfo info;
    if (port < GP_OK || gp_port_info_list_get_info(ports.get(), port, &info) < GP_OK ||
        gp_camera_set_port_info(state->camera, info) < GP_OK || gp_camera_init(state->camera, state->context.get()) < GP_OK)
        return nullptr;
    return std::unique_ptr<CameraSession>(new CameraSession(std::move(state)));
}

// A camera that cannot describe a file does not fail the listing: the entry is returned with size
// 0 and sizeKnown false.
CameraFile CameraSession::Describe(const std::string& folder, const std::string& name)
{
    CameraFile file{folder, name, 0, false};
    CameraFileInfo info;
    // The size is meaningful only when its bit is set in fields; a successful call alone does not
    // promise it.
    if (gp_camera_file_get_info(m_state->camera, folder.c_str(), name.c_str(), &info, m_state->context.get()) >= GP_OK &&
        (info.file.fields & GP_FILE_INFO_SIZE))
    {
        file.size = info.file.size;
        file.sizeKnown = true;
    }
    return file;
}

// Appends to folders without clearing it. Empty names are skipped, as they would not lead to a
// subfolder's path.
bool CameraSession::ListFolderNames(const std::string& folder, std::vector<std::string>& folders)
{
    ListPtr names = NewList();
    if (!names ||
        gp_camera_folder_list_folders(m_state->camera, folder.c_str(), names.get(), m_state->context.get()) < GP_OK)
        return false;
    for (int i = 0; i < gp_list_count(names.get()); ++i)
    {
        const char* name = nullptr;
        if (gp_list_get_name(names.get(), i, &name) >= GP_OK && name && *name)
            folders.emplace_back(name);
    }
    return true;
}

// Lists one level only. A false result can still leave files filled, when the files were read but
// the subfolders were not.
bool CameraSession::ListFolder(const std::string& folder, std::vector<std::string>& folders,
                               std::vector<CameraFile>& files)
{
    folders.clear();
    files.clear();
    ListPtr names = NewList();
    if (!names || gp_camera_folder_list_files(m_state->camera, folder.c_str(), names.get(), m_state->context.get()) < GP_OK)
        return false;
    for (int i = 0; i < gp_list_count(names.get()) && files.size() < kMaxFiles; ++i)
    {
        const char* name = nullptr;
        if (gp_list_get_name(names.get(), i, &name) >= GP_OK && name && *name)
            files.push_back(Describe(folder, name));
    }
    return ListFolderNames(folder, folders);
}

// Walks depth first, adding a folder's own files before those of its subfolders. True also covers
// a walk cut short by cancel or by a limit, so a caller that needs to know about cancelling must
// look at its own flag.
bool CameraSession::ListTree(const std::string& folder, std::vector<CameraFile>& files,
                             const std::atomic<bool>* cancel, int depth)
{
    // The root has depth 0, so depths 0 to 32 are listed and anything deeper is left out without
    // an error.
    if (depth > kMaxFolderDepth || (cancel && cancel->load()))
        return true;
    ListPtr names = NewList();
    if (!names || gp_camera_folder_list_files(m_state->camera, folder.c_str(), names.get(), m_state->context.get()) < GP_OK)
        return false;
    for (int i = 0; i < gp_list_count(names.get()) && files.size() < kMaxFiles; ++i)
    {
        const char* name = nullptr;
        if (gp_list_get_name(names.get(), i, &name) < GP_OK || !name)
            continue;
        files.push_back(Describe(folder, name));
        // Checked after each file because Describe asks the camera every time, which would delay
        // cancelling in a large folder.
        if (cancel && cancel->load())
            return true;
    }
    std::vector<std::string> folders;
    if (!ListFolderNames(folder, folders))
        return false;
    for (const std::string& name : folders)
    {
        // The root already ends in a slash: "/" and "DCIM" give "/DCIM", while "/DCIM" and "100"
        // give "/DCIM/100".
        const std::string inner = folder == "/" ? "/" + name : folder + "/" + name;
        // One unreadable subfolder ends the whole walk with false; the files found until then stay
        // in the vector.
        if (!ListTree(inner, files, cancel, depth + 1))
            return false;
    }
    return true;
}

bool CameraSession::ListFiles(std::vector<CameraFile>& files, const std::atomic<bool>* cancel)
{
    files.clear();
    return ListTree("/", files, cancel, 0);
}

// Clears bytes first and fills it only at the end, so a failure leaves it empty.
bool CameraSession::ReadFile(const CameraFile& file, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    ::CameraFile* raw = nullptr;
    if (gp_file_new(&raw) < GP_OK)
        return false;
    std::unique_ptr<::CameraFile, FileDeleter> data(raw);
    if (gp_camera_file_get(m_state->camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL, data.get(),
                           m_state->context.get()) < GP_OK)
        return false;
    // The buffer belongs to data, so its contents are copied out before data goes out of scope.
    const char* bytesRead = nullptr;
    unsigned long size = 0;
    // A null buffer is accepted for size 0: an empty file is read successfully as no bytes.
    if (gp_file_get_data_and_size(data.get(), &bytesRead, &size) < GP_OK || (size && !bytesRead))
        return false;
    // A delivery shorter than the size the camera announced is not the whole file.
    if (file.sizeKnown && size != file.size)
        return false;
    bytes.assign(reinterpret_cast<const uint8_t*>(bytesRead), reinterpret_cast<const uint8_t*>(bytesRead) + size);
    return true;
}

// The file is identified by folder and name alone; its recorded size plays no part.
bool CameraSession::DeleteFile(const CameraFile& file)
{
    return gp_camera_file_delete(m_state->camera, file.folder.c_str(), file.name.c_str(), m_state->context.get()) >= GP_OK;
}
} // namespace tvq::devices
