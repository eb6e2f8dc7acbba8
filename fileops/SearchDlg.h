#pragma once
// The search dialog: media files below a folder found by a text in their path, a text in a JPEG's
// metadata (EXIF, comment, IPTC) or their rating, listed with the reason of the hit and sortable by
// either column. The search runs on the UI thread, one waiting message dispatched per file, and
// Stop ends it with the rows found so far.
#include "browser/FileEntry.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <functional>
#include <string>
#include <vector>

class SearchDlg : public NDialog
{
public:
    static constexpr int kResource = 348;
    // At most this many files are examined; larger files than kLargestFile are passed over.
    static constexpr size_t kMostCandidates = 1000000;
    static constexpr ULONGLONG kLargestFile = 52428800;

    struct Criteria
    {
        bool byPath = false, byMetadata = false, byRating = false;
        std::u16string pathText, metadataText;
        int rating = 3;
        // List entry 0 of the method box: every ticked criterion must hit; entry 1: one is enough.
        bool allMustHit = true;
        bool matchCase = false;
    };
    // The rating a file's thumbnail-cache record holds; false without a record.
    using RatingLookup = std::function<bool(const FileEntry&, int& rating)>;

    explicit SearchDlg(HWND owner);

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The media files below the folder, depth first, growing as found up to the cap.
    static void CollectCandidates(const std::u16string& folder, bool subfolders, bool hidden,
                                  std::vector<FileEntry>& candidates, size_t cap = kMostCandidates);
    // The reason of a hit (0 path, 1 metadata, 2 rating, 3 several) or -1 for none.
    static int MatchReason(const Criteria& criteria, const FileEntry& candidate, const RatingLookup& rating);
    // Whether a JPEG's EXIF values, comment or IPTC datasets contain the text.
    static bool JpegMetadataHolds(const WCHAR* path, const std::u16string& text, bool matchCase);

    // Until the thumbnail cache is reachable from here no record holds a rating.
    RatingLookup ratings;

private:
    void EnableInputs(bool enable);
    void UpdateStates();
    void SortBy(int column);
    Criteria ReadCriteria() const;

    std::vector<FileEntry> candidates;
    bool idle = false, stopRequested = false, running = false;
    int sortedColumn = 0;
    bool nextAscending = true;
    NButton okButton, cancelButton, browseButton, allButton, selectedButton;
};
