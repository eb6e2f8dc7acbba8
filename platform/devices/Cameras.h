#pragma once
// Cameras and phones on libgphoto2: the devices found, each one's folders and files, a file read
// whole and a file deleted. The layer setting TVQ_CAMERA_FOLDER adds libgphoto2's "Directory
// Browse" camera on that folder, which stands for a camera wherever no real one is attached.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvq::devices
{
struct CameraFile
{
    std::string folder; // the camera's folder path, "/" separated
    std::string name;   // as the camera names it
    uint64_t size = 0;  // 0 when the camera does not say
    bool sizeKnown = false;
};

struct CameraId
{
    std::u16string name; // the model, as the shell shows the device
    std::string model;
    std::string port;
};

// The devices attached now, then the directory camera of the layer setting.
std::vector<CameraId> ListCameras();

class CameraSession
{
public:
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // The device of that name among ListCameras, opened; null when it is not there or cannot be
    // opened.
    static std::unique_ptr<CameraSession> Open(const std::u16string& name);

    // Every file below the root, depth first (folders in the camera's order); stops early when
    // cancel is set. False when the camera stops answering.
    bool ListFiles(std::vector<CameraFile>& files, const std::atomic<bool>* cancel);
    // One folder's own sub-folders (their names) and files, in the camera's order; false when the
    // camera cannot list that folder.
    bool ListFolder(const std::string& folder, std::vector<std::string>& folders, std::vector<CameraFile>& files);
    // The file of that name in a folder, with its size when the camera says it.
    CameraFile Describe(const std::string& folder, const std::string& name);
    // The file's bytes; false when the camera could not deliver it whole (its size, when known,
    // is checked).
    bool ReadFile(const CameraFile& file, std::vector<uint8_t>& bytes);
    bool DeleteFile(const CameraFile& file);

private:
    struct State;
    explicit CameraSession(std::unique_ptr<State> state);
    bool ListTree(const std::string& folder, std::vector<CameraFile>& files, const std::atomic<bool>* cancel,
                  int depth);
    bool ListFolderNames(const std::string& folder, std::vector<std::string>& folders);
    std::unique_ptr<State> m_state;
};
} // namespace tvq::devices
