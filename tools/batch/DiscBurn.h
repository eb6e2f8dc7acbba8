#pragma once
// Burning data discs: the recorders, the data-disc writer, the ISO 9660 + Joliet image of a list of
// files and the one burn sequence both burning tools run, with its estimated-progress thread.
#include "platform/winapi.h"

#include "base/NString.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

struct FileEntry;

// Held by the run page of the burning tool, one per wizard run.
struct BurnThreadState
{
    std::atomic<bool> stop{false};
    // True whenever no progress thread runs.
    std::atomic<bool> finished{true};
    std::jthread thread;
    // 2 for CD media, 6 single-layer DVD, 8 dual-layer DVD, 18 every other medium.
    std::atomic<int> mediaKind{2};
};

// Fills the file entries after the capacity check, before the image is built.
using DiscBurnPreparation = std::function<void(std::vector<FileEntry>& entries)>;

// The burn of one disc; false with a one-line error text on any failure.
bool RunDiscBurn(BurnThreadState& state, HWND owner, int recorderIndex, const WCHAR* volumeName,
                 std::vector<FileEntry>& entries, const DiscBurnPreparation& prepare, ULONGLONG capacityBytes,
                 ULONGLONG estimateBytes, bool finalize, bool verify, const WCHAR* folderToRecycle,
                 NString& errorText);
