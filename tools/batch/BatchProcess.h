#pragma once
// Batch processing's vocabulary: the command record, the catalogue of the commands the user can
// choose from, and how each command changes a picture.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <cstdint>
#include <vector>

class NLanguage;

// The kind of a command's parameter.
enum BatchOptionKind : int32_t
{
    kBatchOptionNone = 0,
    kBatchOptionNumber = 1,
    kBatchOptionChoice = 3,
    kBatchOptionOwnDialog = 4,
};

// The command numbers that act on geometry and colour themselves (the rest are catalogue effects).
enum BatchCommandId : int32_t
{
    kBatchSeparator = 0,
    kBatchResize = 1,
    kBatchAspectRatio = 2,
    kBatchWatermark = 3,
    kBatchMirror = 4,
    kBatchFlip = 5,
    kBatchRotateLeft = 6,
    kBatchRotateRight = 7,
    kBatchRotate180 = 8,
    kBatchBrightness = 9,
    kBatchContrast = 10,
    kBatchSaturation = 11,
    kBatchGamma = 12,
    kBatchTemperature = 13,
    kBatchHue = 14,
    kBatchColorDepth = 15,
    kBatchRgbOrder = 16,
    kBatchFrame = 65,
    kBatchCanvas = 71,
};

// One command of the catalogue or of the user's list; a value, its lists owned by it.
struct BatchCommand
{
    NString Desc;
    int32_t ID = 0;
    int32_t Option = 0;
    int32_t Value = 0;
    int32_t ValueMin = 0;
    int32_t ValueMax = 0;
    std::vector<int32_t> ComplexInt;
    std::vector<NString> ComplexStr;

    void Reset();
    // Reset, then the number, the description (null gives an empty one) and the kind.
    void Set(int32_t id, const WCHAR* description, int32_t option);
};

// The most commands, and items of one list, a list file may hold: far above any list a person
// builds, low enough that a hostile count cannot make the import hang.
inline constexpr int32_t kBatchListLimit = 1000;

// The description of the separator lines of the catalogue.
inline constexpr WCHAR kBatchSeparatorText[] = u"----------------------------";

class NBatchProcess
{
public:
    NBatchProcess() = default;
    virtual ~NBatchProcess() = default;

    // Each command of the list in order, on a copy of it.
    virtual void ApplyCommandList(NImage& picture, const WCHAR* sourcePath,
                                  const std::vector<BatchCommand>& list, float scale) const;
    // The geometry and colour commands; the others change nothing here. The scale is the preview's
    // reduction (1 for the job): pixel sizes follow it.
    virtual void ApplyCommand(NImage& picture, const WCHAR* sourcePath, BatchCommand command,
                              float scale) const;

    // Empties the catalogue and fills it in display order with texts of the language.
    void BuildCommandCatalogue(const NLanguage& language);
    // Lays the frame picture of the file around the picture; false (the picture unchanged) when
    // there is no such file or it does not load.
    static bool ApplyFramePicture(NImage& picture, bool preview, const WCHAR* framePath);

    // The list file: one section of keys, written as UTF-8 and whole, so that a failed write
    // leaves the old file; false when it could not be written.
    bool WriteCommandList(const WCHAR* path, const std::vector<BatchCommand>& list) const;
    // Replaces the list with the commands of the file (UTF-8, UTF-16 with its mark or
    // Windows-1252); a file without the section gives an empty list. A file that cannot be read,
    // or whose counts pass kBatchListLimit, is refused: the list stays as it was and the answer is
    // false with the reason.
    bool ReadCommandList(const WCHAR* path, std::vector<BatchCommand>& list, NString* reason = nullptr) const;

    std::vector<BatchCommand> Catalogue;
    std::vector<BatchCommand> Commands;
    // A confirmed cancel; no job running; outputs may replace existing files.
    bool CancelRequested = false;
    bool Idle = true;
    bool OverwriteConfirmed = false;
};

// The batch wizard's engine: the effect commands on top of the geometry and colour ones.
class BatchProcessHandler : public NBatchProcess
{
public:
    void ApplyCommandList(NImage& picture, const WCHAR* sourcePath, const std::vector<BatchCommand>& list,
                          float scale) const override;
};

// The catalogue effect a command runs after its own step, with the strength: the command's value
// or 1. False for the commands that run none.
bool BatchCommandEffect(int32_t id, int32_t value, int& effect, int& strength);
// A resize size typed by the user: a finite decimal number; 0 for any other text, as the standard
// conversion gives.
double ParseBatchNumber(const WCHAR* text);
