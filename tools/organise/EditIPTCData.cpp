// The IPTC wizard's job: the fields into each file's IPTC record, the settings of its options page.
#include "tools/organise/EditIPTCData.h"

#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "base/ProgressOverlay.h"
#include "base/TextConversions.h"
#include "browser/FileEntry.h"
#include "imagefile/JpegLossless.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NIptcBlock.h"
#include "platform/user/Message.h"
#include "ui/Overlays.h"

#include <libiptcdata/iptc-data.h>

#include <string>

namespace
{
// Writes one set of IPTC texts into a list of files and keeps texts and options in the registry
// between runs. ApplyIPTCData walks the list and hands each path to ApplyIPTCDataToFile, which
// reads the file's record into a block, passes every field through ApplyIPTCField or ApplyKeywords
// and writes the block back. The texts travel in the context, but the three options live in one
// process-wide object behind GetEditIPTCDataOptions. They must therefore be loaded or set before
// the job starts, or the defaults decide: overwrite on, the other two off.
constexpr int kApplicationRecord = 2;

// Ties a registry value name to a context member, so loading and saving walk one table and cannot
// disagree on names. The units include the terminating NUL.
struct TextSetting
{
    const char16_t* name;
    NString CEditIPTCData::*field;
    int units;
};
constexpr TextSetting kTextSettings[] = {
    {u"EditIPTCDataHeadline", &CEditIPTCData::headline, kIptcFieldUnits},
    {u"EditIPTCDataCaption", &CEditIPTCData::caption, kIptcCaptionUnits},
    {u"EditIPTCDataKeywords", &CEditIPTCData::keywords, kIptcFieldUnits},
    {u"EditIPTCDataObjectname", &CEditIPTCData::objectName, kIptcFieldUnits},
    {u"EditIPTCDataCountry", &CEditIPTCData::country, kIptcFieldUnits},
    {u"EditIPTCDataCity", &CEditIPTCData::city, kIptcFieldUnits},
    {u"EditIPTCDataCredit", &CEditIPTCData::credit, kIptcFieldUnits},
    {u"EditIPTCDataCopyright", &CEditIPTCData::copyright, kIptcFieldUnits},
    {u"EditIPTCDataByline", &CEditIPTCData::byline, kIptcFieldUnits},
};

// ApplyIPTCField knows an empty field by a null pointer, not by an empty text, so field texts pass
// through here first. Use the result while the text is alive and unchanged.
const WCHAR* TextOrNull(const NString& text)
{
    return text.IsEmpty() ? nullptr : static_cast<const WCHAR*>(text);
}

std::string Utf8Of(const WCHAR* text)
{
    std::string bytes;
    NStringToUtf8(NString(text), bytes);
    return bytes;
}

// A filled keyword field replaces every keyword by its comma-separated pieces, trimmed; it acts
// only with the overwrite option, else it counts as an empty field.
void ApplyKeywords(const CEditIPTCData& context, NIptcBlock& block)
{
    // The null text makes ApplyIPTCField either keep the present keywords or remove them by the
    // empty-fields option; this branch adds none.
    if (context.keywords.IsEmpty() || !GetEditIPTCDataOptions().overwriteExisting)
    {
        ApplyIPTCField(context, &block, nullptr, kApplicationRecord, kIptcKeywords);
        return;
    }
    // The old keywords go first because the loop adds datasets instead of replacing one. "sea,
    // sun" ends as two datasets, "sea" and "sun", with the blank after the comma trimmed away.
    block.RemoveDatasets(kApplicationRecord, kIptcKeywords);
    std::vector<NString> pieces;
    context.keywords.Split(pieces, u',');
    for (NString& piece : pieces)
    {
        piece.TrimLeft();
        piece.TrimRight();
        const std::string bytes = Utf8Of(piece);
        block.AddDataset(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                         kApplicationRecord, kIptcKeywords);
    }
}

// Dispatches waiting messages so that the overlay repaints and a cancel can arrive while the job
// holds this thread. The bound of 100 keeps a steady stream of messages from stalling the job.
// Handlers run inside this call, so state the caller looked at before may have changed afterwards.
void PumpWaiting()
{
    MSG message;
    for (int i = 0; i < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

EditIPTCDataOptions& GetEditIPTCDataOptions()
{
    static EditIPTCDataOptions options;
    return options;
}

void LoadEditIPTCDataSettings(CEditIPTCData& context)
{
    NRegistry registry(HKEY_CURRENT_USER);
    EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    options.deleteAllMetadataBefore = registry.ReadInt(kSettingsKeyPath, u"EditIPTCDataDeleteAllMetadataBefore", 0);
    options.emptyFieldsDeleteExisting =
        registry.ReadInt(kSettingsKeyPath, u"EditIPTCDataEmptyFieldsDeleteExistingEntries", 0);
    // The fallback 1 matches the default in EditIPTCDataOptions; the other two fall back to 0 as
    // they do there.
    options.overwriteExisting = registry.ReadInt(kSettingsKeyPath, u"EditIPTCDataOverwriteExistingEntries", 1);
    // A stored text longer than its field is cut to what the field's edit could deliver.
    for (const TextSetting& setting : kTextSettings)
    {
        NString& field = context.*setting.field;
        registry.ReadString(kSettingsKeyPath, setting.name, u"", field);
        // One unit is kept for the NUL: a stored caption of 2500 units is cut to 1999, any other
        // field to 1023.
        if (field.GetLength() > setting.units - 1)
            field = field.Left(setting.units - 1);
    }
}

// The options come from the shared object and only the texts from the context, so a caller must
// update both before saving.
void SaveEditIPTCDataSettings(const CEditIPTCData& context)
{
    NRegistry registry(HKEY_CURRENT_USER);
    const EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    registry.WriteInt(kSettingsKeyPath, u"EditIPTCDataDeleteAllMetadataBefore", options.deleteAllMetadataBefore);
    registry.WriteInt(kSettingsKeyPath, u"EditIPTCDataEmptyFieldsDeleteExistingEntries",
                      options.emptyFieldsDeleteExisting);
    registry.WriteInt(kSettingsKeyPath, u"EditIPTCDataOverwriteExistingEntries", options.overwriteExisting);
    for (const TextSetting& setting : kTextSettings)
        registry.WriteString(kSettingsKeyPath, setting.name, context.*setting.field);
}

// A null text removes a present dataset if empty fields delete, and otherwise changes nothing. A
// filled text is written when the dataset is absent, or when it is present and overwriting is on.
// True means the rule was applied, not that the block changed.
bool ApplyIPTCField(const CEditIPTCData&, NIptcBlock* block, const WCHAR* text, int record, int dataset)
{
    if (!block)
        return false;
    const EditIPTCDataOptions& options = GetEditIPTCDataOptions();
    const bool present = block->HasDataset(record, dataset);
    if (present && !text)
    {
        if (options.emptyFieldsDeleteExisting)
            block->RemoveDatasets(record, dataset);
        return true;
    }
    if (!text || (present && !options.overwriteExisting))
        return true;
    const std::string bytes = Utf8Of(text);
    block->SetDataset(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), record,
                      dataset);
    return true;
}

bool ApplyIPTCDataToFile(const CEditIPTCData& context, const WCHAR* path, NString* reason)
{
    // The times are taken before the cleaner or the block can write to the file, since each write
    // would give it a new modification time.
    const KeepFileTimes times(path);
    if (GetEditIPTCDataOptions().deleteAllMetadataBefore)
    {
        // Cleaning comes before the block is read; the other way round, the old datasets would be
        // in the block and be written back.
        CJPGCleaner cleaner;
        if (!cleaner.CleanFile(path, true, false, false, false, kJpegCopyNone))
        {
            if (reason)
                *reason = u"The file's metadata could not be removed.";
            return false;
        }
    }
    NIptcBlock block;
    // A failed read does not end the work: the fields then go into a new, empty record, and a file
    // that cannot be written is reported by the write below.
    if (!block.ReadFromFile(path))
    {
        // A record made here names its texts as UTF-8 from the start.
        if (block.CreateEmpty() && block.data)
            iptc_data_set_encoding_utf8(block.data);
    }
    ApplyIPTCField(context, &block, TextOrNull(context.headline), kApplicationRecord, kIptcHeadline);
    ApplyIPTCField(context, &block, TextOrNull(context.caption), kApplicationRecord, kIptcCaption);
    ApplyKeywords(context, block);
    const std::pair<const NString*, int> rest[] = {{&context.objectName, kIptcObjectName},
                                                   {&context.country, kIptcCountry},
                                                   {&context.city, kIptcCity},
                                                   {&context.credit, kIptcCredit},
                                                   {&context.copyright, kIptcCopyright},
                                                   {&context.byline, kIptcByline}};
    for (const auto& [text, dataset] : rest)
        ApplyIPTCField(context, &block, TextOrNull(*text), kApplicationRecord, dataset);
    const bool written = block.WriteToJpeg(path);
    if (times.Taken())
        times.Restore();
    if (!written && reason)
        *reason = u"The IPTC record could not be written into the file.";
    return written;
}

// A failed file does not stop the run; it only turns the result false and adds its path to failed.
// A cancel alone leaves the result true if the files reached so far were written.
bool ApplyIPTCData(CEditIPTCData& context, ProgressOverlay* overlay, const std::vector<FileEntry>& files,
                   std::vector<NString>* failed)
{
    auto* shown = dynamic_cast<NProgressOverlay*>(overlay);
    bool whole = true;
    // The count is read on every pass: a dispatched message may change the list.
    for (size_t i = 0; i < files.size(); ++i)
    {
        const int count = static_cast<int>(files.size());
        const FileEntry& file = files[i];
        SetProgressOverlayText(overlay, file.Path);
        SetProgressOverlayValue(shown, 0, count, static_cast<int>(i));
        PumpWaiting();
        // The list may have shrunk while messages were dispatched, so the index is tested again
        // and the path is fetched anew from files[i] instead of through the earlier reference.
        if (i >= files.size())
            break;
        if (!ApplyIPTCDataToFile(context, files[i].Path))
        {
            whole = false;
            if (failed)
                failed->push_back(NString(files[i].Path));
        }
        // With four files, the third shows 2 of 4 before its work and 3 of 4 after it.
        SetProgressOverlayValue(shown, 0, static_cast<int>(files.size()), static_cast<int>(i + 1));
        PumpWaiting();
        // The cancel is looked at only here, so one that arrives in the first pump still lets the
        // current file be finished.
        if (context.CancelRequested)
            break;
    }
    return whole;
}
