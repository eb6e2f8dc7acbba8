#pragma once
// The pages of the settings dialog. Each is a modeless child dialog of the frame, made when the
// user first chooses it: it shows the current settings when it initialises, stores them on OK and
// ends without storing on Cancel.
#include "settings/FileAssociationCatalogue.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NDialog.h"
#include "ui/NTrackbar.h"

#include <array>
#include <vector>

// What every page shares: the skinned background, the end on OK and Cancel and its help topic.
class SettingsPage : public NDialog
{
public:
    SettingsPage(int resourceId, HWND parent, const WCHAR* helpTopic);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;

protected:
    const WCHAR* helpTopic;
};

class Settings_GeneralDlg : public SettingsPage
{
public:
    explicit Settings_GeneralDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    static constexpr int kBoxCount = 15;

private:
    bool Confirm(const WCHAR* captionKey, const WCHAR* messageKey);
    void ResetIntroWindows();

    std::array<NCheckBox, kBoxCount> boxes;
    std::array<NGroupBox, 6> groups;
    NButton resetDefaults, resetIntroWindows;
    int shownModernMenu = 0;
    std::array<int, 5> shownFilter{};
};

class Settings_ViewerDlg : public SettingsPage
{
public:
    explicit Settings_ViewerDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    static constexpr int kBoxCount = 10;

private:
    void ChooseBackgroundColour();

    std::array<NCheckBox, kBoxCount> boxes;
    std::array<NGroupBox, 5> groups;
    NButton colourButton;
    NComboBox acceleration;
};

class Settings_ViewStyleDlg : public SettingsPage
{
public:
    explicit Settings_ViewStyleDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void CheckCurrentItems();

    std::array<NRadioItem, 15> items; // column by column, fit modes 1 to 5 in each
    NGroupBox group;
};

class Settings_EditQuickFixToolsDlg : public SettingsPage
{
public:
    explicit Settings_EditQuickFixToolsDlg(HWND parent);
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    NCheckBox arrowScroll;
    NGroupBox group;
};

class Settings_BrowserDlg : public SettingsPage
{
public:
    explicit Settings_BrowserDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void BrowseStartUpFolder();
    void ChooseBackgroundColour();
    void ClearFolderHistory();
    void CheckStyle(int style);

    std::array<NCheckBox, 4> boxes;
    std::array<NRadioItem, 3> styles;
    std::array<NGroupBox, 4> groups;
    NButton browseButton, clearButton, colourButton;
    NComboBox mapList;
};

class Settings_BrowserThumbDlg : public SettingsPage
{
public:
    explicit Settings_BrowserThumbDlg(HWND parent);
    ~Settings_BrowserThumbDlg() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    static constexpr int kBoxCount = 5;

private:
    void DrawPreview();

    std::array<NCheckBox, kBoxCount> boxes;
    std::array<NGroupBox, 3> groups;
    std::array<NTrackbar, 3> trackbars;
    NComboBox compression;
    int width = 0, height = 0, border = 0;
    HBITMAP preview = nullptr;
};

class Settings_DBMaintenanceDlg : public SettingsPage
{
public:
    explicit Settings_DBMaintenanceDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void ShowInfo(const WCHAR* sizeText);
    void ShowCacheInfo();
    void ShowCacheFolder();
    void DeleteCache();
    void CompactCache();
    bool MoveCache(const NString& from, const NString& to);

    std::array<NGroupBox, 2> groups;
    NButton compactButton, deleteButton, browseButton;
    NString shownBase;
};

class Settings_ImportExportDlg : public SettingsPage
{
public:
    explicit Settings_ImportExportDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void ApplyLanguageTexts() override;

private:
    void Import();
    void Export();

    NGroupBox group;
    NButton importButton, exportButton;
};

class Settings_PhotoBackupDlg : public SettingsPage
{
public:
    explicit Settings_PhotoBackupDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void ShowStatistics();
    void ShowBackupFolder();
    void BrowseBaseFolder();
    void DeleteAll();
    void SearchLostBackups();
    void ImportBackups();

    std::array<NGroupBox, 2> groups;
    NButton searchButton, importButton, deleteButton, browseButton;
};

class Settings_MediaFilesDlg : public SettingsPage
{
public:
    explicit Settings_MediaFilesDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    static constexpr int kBoxCount = 6;

private:
    void ShowGamma();

    std::array<NCheckBox, kBoxCount> boxes;
    std::array<NRadioItem, 4> items; // video next, video loop, audio next, audio loop
    std::array<NGroupBox, 3> groups;
    NComboBox decoder;
    NTrackbar gamma;
};

class Settings_SkinDlg : public SettingsPage
{
public:
    explicit Settings_SkinDlg(HWND parent);
    ~Settings_SkinDlg() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The skin names the page lists from the skin folder, in the list's order.
    std::vector<NString> ListedSkins();

private:
    NString SelectedName();
    void DrawPreview();

    NGroupBox group;
    NComboBox list;
    NString shownSkin;
    HBITMAP preview = nullptr;
};

class Settings_LanguageDlg : public SettingsPage
{
public:
    explicit Settings_LanguageDlg(HWND parent);
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
};

class Settings_PlugInsDlg : public SettingsPage
{
public:
    explicit Settings_PlugInsDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void ApplyLanguageTexts() override;

private:
    void FillList();
    void Install();
    void Uninstall();
    void VisitWebAddress();
    void EnableRowButtons(bool on);

    NButton installButton, uninstallButton, visitButton;
};

class Settings_PresentationDlg : public SettingsPage
{
public:
    explicit Settings_PresentationDlg(HWND parent);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The most music files the slideshow keeps.
    static constexpr int kMaxMusic = 49;

private:
    void AddMusic();
    // False, with a message, when the list is full.
    bool AddMusicPath(const WCHAR* path);
    void RemoveMusic();
    void MoveMusic(bool up);
    void EnableRowButtons(bool on);

    std::array<NCheckBox, 6> boxes;
    std::array<NGroupBox, 3> groups;
    std::array<NComboBox, 3> lists;
    NTrackbar delay;
    NButton addButton, removeButton, upButton, downButton, playButton, stopButton;
    bool fullNoticeShown = false;
};

// The file-association page: which file kinds the program opens and its four extras, read back
// from the desktop's files when it opens and written on OK.
class Settings_FileAssociationsDlg : public SettingsPage
{
public:
    explicit Settings_FileAssociationsDlg(HWND parent);
    ~Settings_FileAssociationsDlg() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The live page of the window; null for any other window.
    static Settings_FileAssociationsDlg* FromPageWindow(HWND window);
    bool FolderVerbChecked() const { return folderBox.GetCheck(); }
    bool DriveVerbChecked() const { return driveBox.GetCheck(); }
    bool ListTypeChecked() const { return listBox.GetCheck(); }
    bool AutoPlayChecked() const { return autoPlayBox.GetCheck(); }
    FileAssociationTables& Tables() { return tables; }
    // The select-all box of the list, checked and repainted; and whether it is checked.
    void CheckSelectAll(HWND list);
    bool SelectAllChecked(HWND list) const;

private:
    HWND imageList = nullptr, videoList = nullptr, audioList = nullptr;
    FileAssociationTables tables;
    NCheckBox folderBox, driveBox, listBox, autoPlayBox, allImagesBox, allVideosBox, allAudioBox;
};

// The page's lists: each fills its list from its table and checks the rows the program owns.
void FillImageAssociationList(HWND page, HWND list);
void FillVideoAssociationList(HWND page, HWND list);
void FillAudioAssociationList(HWND page, HWND list);
// The two columns, the skin's colours and the check boxes of an association list.
void SetUpAssociationListView(HWND list);
