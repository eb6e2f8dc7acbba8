#pragma once
// The IPTC wizard's context and its job: up to nine IPTC text fields written into many JPEG files,
// each file's other datasets kept or replaced by the three options, its times restored.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class NIptcBlock;
class ProgressOverlay;
struct FileEntry;

// "EditIPTCDataDeleteAllMetadataBefore", "EditIPTCDataEmptyFieldsDeleteExistingEntries" and
// "EditIPTCDataOverwriteExistingEntries": the wizard's options for the whole process.
struct EditIPTCDataOptions
{
    int deleteAllMetadataBefore = 0;
    int emptyFieldsDeleteExisting = 0;
    int overwriteExisting = 1;
};
EditIPTCDataOptions& GetEditIPTCDataOptions();

// The application record's datasets of the nine fields.
inline constexpr int kIptcHeadline = 105, kIptcCaption = 120, kIptcKeywords = 25, kIptcObjectName = 5,
                     kIptcCountry = 101, kIptcCity = 90, kIptcCredit = 110, kIptcCopyright = 116, kIptcByline = 80;
// Units of a field's text with its NUL: an edit delivers one fewer.
inline constexpr int kIptcFieldUnits = 1024, kIptcCaptionUnits = 2000;

// One wizard run: CancelRequested stops the job after the current file; Idle is the finished flag.
class CEditIPTCData : public ToolContext
{
public:
    NString headline, caption, keywords, objectName, country, city, credit, copyright, byline;
};

// The three options and the nine texts from the program's settings key, texts bounded to their
// fields; and back.
void LoadEditIPTCDataSettings(CEditIPTCData& context);
void SaveEditIPTCDataSettings(const CEditIPTCData& context);

// One field into the block by the options: a null text is an empty field. False only without data.
bool ApplyIPTCField(const CEditIPTCData& context, NIptcBlock* block, const WCHAR* text, int record, int dataset);
// The nine fields into one file, its times kept; false with the reason when the file was not
// written.
bool ApplyIPTCDataToFile(const CEditIPTCData& context, const WCHAR* path, NString* reason = nullptr);
// The job over the wizard's files, the overlay showing each; stops after the file during which the
// cancel was asked. False when a file could not be written; their paths go into failed.
bool ApplyIPTCData(CEditIPTCData& context, ProgressOverlay* overlay, const std::vector<FileEntry>& files,
                   std::vector<NString>* failed = nullptr);
