#pragma once
// The program's file associations, "Browse with" verbs and AutoPlay handler as the freedesktop
// files that hold them: the program's desktop entry with its MIME types, three hidden entries
// beside it (folders, drives, AutoPlay), the MIME package that declares the types the system lacks
// and the user's mimeapps.list, where the program is put first for each associated type. One
// object reads the files once, takes the changes of one registration run and writes each file
// once at the end, and only when it changed.
#include "settings/FileAssociationCatalogue.h"

#include <set>
#include <string>
#include <vector>

inline constexpr char kFolderVerbEntryName[] = "orvanta-vistrel-quelt-27-browse-folder.desktop";
inline constexpr char kDriveVerbEntryName[] = "orvanta-vistrel-quelt-27-browse-drive.desktop";
inline constexpr char kAutoPlayEntryName[] = "orvanta-vistrel-quelt-27-autoplay.desktop";
inline constexpr char kMimePackageName[] = "orvanta-vistrel-quelt-27.xml";

// The MIME type an extension (with its dot) is associated under: the system's, when it has a
// picture, video or sound type for it, else the kind's own type (null: the kind found by the
// extension, else a type of the program's made from the extension).
std::string AssociationMimeType(const std::u16string& extension, const FileAssociationKind* kind);
// The native path of the program's MIME package.
std::string MimePackagePath();

class DesktopIntegration
{
public:
    DesktopIntegration();
    DesktopIntegration(const DesktopIntegration&) = delete;
    DesktopIntegration& operator=(const DesktopIntegration&) = delete;

    // The program whose entries these are (the running one) and the icon its entries show.
    const std::u16string& Program() const { return program; }

    // The extension's type opens with the program (it goes first in the type's defaults) or, given
    // another program's kind, no longer with this program.
    void SetExtensionProgId(const std::u16string& extension, const std::u16string& progId);
    // The type of the extension released: the program's name leaves its defaults.
    void ReleaseExtension(const std::u16string& extension);
    // The program's entry is wanted (its name, command and icon).
    void RegisterProgram() { programWanted = true; }
    // A hidden entry for the type, listed among the type's added applications; or taken away.
    void AddHiddenEntry(const char* entry, const std::string& name, const std::string& arguments,
                        const std::vector<std::string>& types);
    void RemoveHiddenEntry(const char* entry);
    // The kind's extension opens with the program, and the program's entry starts the program
    // that runs now.
    bool IsExtensionOwned(const std::u16string& progId, const std::u16string& extension) const;
    // The hidden entry exists and every type lists it.
    bool IsHiddenEntryListed(const char* entry, const std::vector<std::string>& types) const;

    // Writes what changed. Entries that could not be written are not named in mimeapps.list;
    // when a run took the program's last name out of the list, the entries and the MIME package
    // go too.
    void Commit();

    // The object of the registration run under way, null outside one.
    static DesktopIntegration*& Active();

private:
    struct Hidden
    {
        std::string entry;
        bool wanted = false;
        std::string text;
        std::vector<std::string> types;
    };
    bool EntryStartsProgram(const std::string& entry) const;
    std::vector<std::string> ProgramTypes() const;
    std::string PackageText(const std::vector<std::string>& types) const;
    void WritePackage(const std::string& text);

    std::u16string program;
    std::u16string icon;
    std::string list;      // mimeapps.list as this run has it
    std::string listRead;  // as it was read
    bool listUsable = true;
    std::vector<std::string> entryTypes; // the program entry's MimeType as read
    std::set<std::string> added, released;
    std::vector<Hidden> hidden;
    bool programWanted = false;
    bool removedOurs = false;
};

// Runs the step on the registration run's object, or on an object of its own that it then commits.
template <typename Step>
void WithDesktopIntegration(Step step)
{
    if (DesktopIntegration* active = DesktopIntegration::Active())
    {
        step(*active);
        return;
    }
    DesktopIntegration own;
    step(own);
    own.Commit();
}
