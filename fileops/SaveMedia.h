#pragma once
// Writing a picture to a file: the one way the program writes an open image-file object in the
// format its target names with the user's quality settings, and the save of the shown picture,
// which backs the old file up, replaces it in one step and reports a failure. UI thread.
#include "imagefile/NImageFile.h"
#include "platform/kernel/Time.h"

class CEditObjectsHandler;
class EditObjectList;

// The product name that saved files carry as their EXIF Software.
inline constexpr char kSavedSoftware[] = "Orvanta Vistrel Quelt 27";
// The caption of the save's error box.
inline constexpr WCHAR kSaveErrorCaption[] = u"Orvanta Vistrel Quelt 27.0.3";
// A layered document's preview fits this square.
inline constexpr int kDocumentPreviewSide = 500;

// The save options from the user's quality settings.
NImageFileSaveOptions DefaultSaveOptions(bool stillImage);

// Writes the object in the format of the path's extension with the default options; the object's
// EXIF block gains a DateTime when it has none and its Software is replaced, and stays so. The
// drawing objects (none: no list) go with a layered document or PSD. The result code, 0 success.
NImageFileResult SaveImageWithDefaults(NImageFile* file, const WCHAR* path, bool stillImage,
                                       EditObjectList* objects = nullptr);
// The same into writePath in the format given, for a write that goes to a temporary first.
NImageFileResult SaveImageWithDefaultsAs(NImageFile* file, const WCHAR* writePath, NImageFileType type,
                                         bool stillImage, EditObjectList* objects = nullptr);

// The text of a failed write: the source, its line, the result's text and the routine, then the
// target; "Error: " before it when the routine asks for one.
NString SaveFailureText(int line, NImageFileResult result, const WCHAR* routine, const WCHAR* target,
                        bool errorPrefix = false);

// The shown picture written to the path with its drawing objects burnt in: an existing file is
// backed up first (kBackupFailed: then it is left alone) and replaced in one step, and its new
// content backed up too. Nothing is shown; code is the write's result.
struct ShownPictureSave
{
    enum Outcome
    {
        kWritten,
        kBackupFailed,
        kWriteFailed
    } outcome;
    NImageFileResult code;
};
ShownPictureSave WriteShownPicture(const WCHAR* path);
// The drawing objects drawn into the picture at zoom 1 for as long as the object lives (a save,
// a print); the picture as it was comes back at the end. Nothing without objects.
class BurnedInObjects
{
public:
    BurnedInObjects(NImageFile& file, CEditObjectsHandler* editor);
    ~BurnedInObjects();
    BurnedInObjects(const BurnedInObjects&) = delete;
    BurnedInObjects& operator=(const BurnedInObjects&) = delete;
    bool Burned() const { return burned; }

private:
    NImageFile& file;
    NImage kept;
    bool burned = false;
};

// Before a file is replaced: true when it does not exist or its content is backed up. After: its
// new content backed up.
bool BackUpBeforeReplacing(const WCHAR* path);
void BackUpAfterReplacing(const WCHAR* path);
// The box text of a backup that could not be made.
NString BackupFailureText(const WCHAR* path);

// The local time that saved files get as their DateTime; a test gives its own clock.
using SaveClock = void (*)(SYSTEMTIME* now);
void SetSaveClockForTesting(SaveClock clock);
