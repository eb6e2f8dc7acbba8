#pragma once
// A prepared message with file attachments handed to the user's mail program through Simple MAPI
// ("MAPI32.DLL", bound by name), so that its compose window opens filled in; optionally an HTML
// body that shows the pictures, with a link above each one that has one and a footer picture.
#include "base/NString.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

struct NMailMessage
{
    NString to, cc, bcc; // one address each; empty for none
    NString subject;
    NString noteText;
    std::vector<NString> attachments;
};

class NMailSender
{
public:
    NMailSender();
    ~NMailSender();
    NMailSender(const NMailSender&) = delete;
    NMailSender& operator=(const NMailSender&) = delete;

    bool LoadMapi();
    void UnloadMapi();
    // True when the mail program took the message or the user cancelled it.
    bool SendMail(NMailMessage& message, HWND owner);

    // The HTML body of the message: every inserted text escaped, paths as file URLs.
    std::string BuildHtmlBody(const NMailMessage& message) const;

    HMODULE library = nullptr;
    FARPROC sendMail = nullptr;
    BYTE htmlBody = 0;
    NString greeting;
    NString sender;
    NString footerLink;
    NString footerPicture;
    std::vector<NString> links;
    // Where the HTML body is written: empty for the temporary folder, the file then removed after
    // the hand-over; otherwise a folder of the caller's, where the file stays.
    NString bodyFolder;
};

// Whether the default mail program of the user (or else of the machine) is Outlook or Windows Live Mail.
bool IsDefaultMailClientOutlook();

// The text with &, <, >, " and ' as character references.
std::string EscapeHtml(const std::string& text);
// A file URL of an absolute path, every byte but the unreserved ones and "/" percent-encoded.
std::string FileUrlOfPath(const std::string& path);
