#pragma once
// The writers of the animation tool: the chosen files, one frame each in list order, into one
// animated GIF, MNG or PNG, or one multi-page TIFF, DCX or PDF, through the format classes' page
// by page writing. The target appears only when the file was closed whole: a run that fails leaves
// no file, a cancelled one the file of the frames written so far.
#include "base/NString.h"
#include "browser/FileEntry.h"
#include "tools/batch/JpegToolJobs.h"

#include <functional>
#include <span>
#include <vector>

class ProgressOverlay;

enum class AnimationFormat
{
    Gif,
    Mng,
    Png,
    Tif,
    Dcx,
    Pdf
};

// The format a main-window command makes (40664, 40665, 41066, 40666, 40667, 40851); false for
// any other command.
bool AnimationFormatOfCommand(unsigned command, AnimationFormat& format);
// "gif", "mng", "png", "tif", "dcx" or "pdf".
const WCHAR* AnimationExtension(AnimationFormat format);

// The pages a DCX file's table holds.
inline constexpr size_t kDcxMaxPages = 1024;

struct AnimationJob
{
    unsigned delayMs = 100;  // between frames of GIF, MNG and PNG animations
    int tiffCompression = 3; // the TIFF writer's option
    bool resizeAll = false;  // every frame takes the size of the first file's picture
    // Before each file progress(index, count, path); after it progress(index + 1, count, nullptr),
    // which answers false when cancelling was confirmed.
    JpegJobProgress progress;
    ProgressOverlay* overlay = nullptr; // the animated-PNG writers report their frames here
    // The name of each animated source converted on its own by the PNG road (tool name, extension);
    // MakeWizardOutputName unless set.
    std::function<NString(const WCHAR* toolName, const WCHAR* extension)> outputName;
    // Every file the job wrote, in order.
    std::vector<NString> written;
    bool cancelled = false;
};

// Writes the files into the output in the format; true when every file went in. False with the
// error text: "Failed: Loading first media!" when the first file does not load, the failing path
// otherwise; a cancel is reported the same way but keeps the frames written so far.
bool WriteAnimation(AnimationFormat format, const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job,
                    NString& error);
bool WriteAnimationGIF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);
bool WriteAnimationMNG(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);
// Animated GIF, MNG and PNG sources are first converted each into an animated PNG of their own;
// when every file was such a source no combined file is written. All frames of an animated PNG
// take the first one's size: unless resized, another size is cut or widened from the top left.
bool WriteAnimationPNG(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);
bool WriteMultiPageTIF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);
// More files than the page table holds are refused before anything is written.
bool WriteMultiPageDCX(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);
// Each page is the file's picture on white with its drawing objects when it is a layered document.
bool WriteMultiPagePDF(const WCHAR* output, std::span<const FileEntry> files, AnimationJob& job, NString& error);

class EditObjectList;
class NImage;

// The picture as it looks: a white 24-bit canvas of its size with the picture blended on it (by
// its alpha at 32 bits) and the drawing objects, when given, drawn over it at zoom 1. False when
// the canvas cannot be made.
bool ComposeOnWhite(const NImage& picture, EditObjectList* objects, NImage& canvas);
