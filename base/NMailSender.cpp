/*
 * Turns an NMailMessage into the C structures of Simple MAPI and passes them to MAPISendMail,
 * which the constructor looks up in MAPI32.DLL. With htmlBody set, SendMail first has
 * BuildHtmlBody render the attachments as pictures in a page, which CreateBodyFile saves and which
 * then travels as the only attachment. The MAPI structures merely point into local strings and
 * vectors, so these must stay unchanged until the call returns. When loading fails, library and
 * sendMail are both null and SendMail answers false. A separate function asks the registry which
 * mail program is the default.
 */
#include "base/NMailSender.h"

#include "base/NLogMessage.h"
#include "base/NRegistry.h"
#include "base/TextConversions.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Library.h"
#include "platform/mapi/Mapi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Texts reach Simple MAPI in the ANSI code page, at most 259 bytes each.
constexpr size_t kMapiTextBytes = 259;

// Looks at the first byte to be dropped and steps back while it is a UTF-8 continuation byte. With
// 258 ASCII letters and one two-byte character (260 bytes), byte 259 is a continuation, byte 258
// the lead, so the cut falls at 258 and the whole character goes.
std::string Ansi(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    if (bytes.size() > kMapiTextBytes)
    {
        size_t cut = kMapiTextBytes;
        // Never half a character.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes.resize(cut);
    }
    return bytes;
}

// Not shortened, unlike Ansi: a path or link with its end missing would lead somewhere else.
std::string Utf8(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

bool NamesOutlook(const NString& text)
{
    return text.Find(u"Outlook") >= 0 || text.Find(u"Live Mail") >= 0;
}

// A folder of that name does not count, only a regular file.
bool FileExists(const std::string& path)
{
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A new file of unique name in the folder (the user's temporary folder when empty), never one
// that exists (mkstemp).
bool CreateBodyFile(const std::string& body, const NString& inFolder, std::string& path)
{
    WCHAR folder[260] = {};
    const DWORD length = inFolder.IsEmpty() ? GetTempPathW(260, folder) : 0;
    std::string base = !inFolder.IsEmpty() ? Utf8(inFolder) : length ? Utf8(NString(folder)) : std::string("/tmp/");
    if (base.empty() || base.back() != '/')
        base += '/';
    std::string name = base + "emailbody-XXXXXX.html";
    // The 5 is the length of ".html", which mkstemps must leave alone; it overwrites the six X in
    // name itself, so name afterwards holds the real path.
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0)
        return false;
    size_t written = 0;
    // One write may take only part of the data, so it continues from where the last one stopped;
    // an incomplete file is removed below.
    while (written < body.size())
    {
        const ssize_t n = write(fd, body.data() + written, body.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    path = name;
    if (written != body.size())
    {
        unlink(name.c_str());
        return false;
    }
    return true;
}
} // namespace

// Works in one pass over the bytes, so the & of an inserted reference is not escaped again. The
// bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string EscapeHtml(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string FileUrlOfPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    if (path.empty() || path[0] != '/')
        url += '/';
    for (unsigned char c : path)
    {
        const char slashed = c == '\\' ? '/' : static_cast<char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || slashed == '/')
        {
            url += slashed;
        }
        else
        {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

NMailSender::NMailSender() { LoadMapi(); }

NMailSender::~NMailSender() { UnloadMapi(); }

bool NMailSender::LoadMapi()
{
    library = LoadLibraryW(u"MAPI32.DLL");
    if (!library)
    {
        ShowNLogMessage(u"%s", u"Cannot find MAPI32.DLL\n");
        return false;
    }
    // Kept as an untyped pointer; SendMail casts it to the MAPI signature just before the call.
    sendMail = GetProcAddress(library, "MAPISendMail");
    if (!sendMail)
    {
        ShowNLogMessage(u"%s", u"Failed to get one of the functions pointer in MAPI32.DLL\n");
        UnloadMapi();
        return false;
    }
    return true;
}

// Clears both members, so a second call does nothing and SendMail refuses until LoadMapi has
// succeeded again.
void NMailSender::UnloadMapi()
{
    if (library)
        FreeLibrary(library);
    library = nullptr;
    sendMail = nullptr;
}

std::string NMailSender::BuildHtmlBody(const NMailMessage& message) const
{
    std::string body = "<!DOCTYPE html><html><head><title>" + EscapeHtml(Utf8(message.subject)) +
                       "</title></head><body style=\"font-family:'Trebuchet MS', Arial, Helvetica, "
                       "sans-serif;font-size:18px;color:#666666;\"><p>" +
                       EscapeHtml(Utf8(greeting)) + "</p>";
    // Links pair with attachments by index. With three pictures and links {"a", ""}, the first is
    // linked while the second (empty) and third (no entry) appear without a link.
    for (size_t i = 0; i < message.attachments.size(); ++i)
    {
        // Two encodings in this order: first percent-encoding for the URL, then HTML escaping for
        // the attribute that holds it.
        const std::string picture = EscapeHtml(FileUrlOfPath(Utf8(message.attachments[i])));
        if (i < links.size() && !links[i].IsEmpty())
        {
            const std::string link = EscapeHtml(Utf8(links[i]));
            body += "<p><a href=\"" + link + "\" target=\"_blank\">" + link + "</a></p>";
            body += "<p><a href=\"" + link + "\" target=\"_blank\"><img alt=\"PHOTO\" src=\"" + picture +
                    "\" /></a></p><br>";
        }
        else
        {
            body += "<p><img alt=\"PHOTO\" src=\"" + picture + "\" /></p><br>";
        }
    }
    // The footer is left out when its picture is not on disk, which spares the reader a broken
    // image.
    const std::string footer = Utf8(footerPicture);
    if (FileExists(footer))
        body += "<p><a href=\"" + EscapeHtml(Utf8(footerLink)) +
                "\" target=\"_blank\"><img alt=\"PAR COURRIEL\" src=\"" + EscapeHtml(FileUrlOfPath(footer)) +
                "\" /></a></p><br>";
    body += "</body></html>";
    return body;
}

// In HTML mode the caller's message is itself changed: the note is emptied and the attachments are
// replaced by the page. Fill both in again before sending the same message once more.
bool NMailSender::SendMail(NMailMessage& message, HWND owner)
{
    if (!library || !sendMail)
        return false;
    std::string bodyFile;
    if (htmlBody)
    {
        message.noteText.Empty();
        if (!CreateBodyFile(BuildHtmlBody(message), bodyFolder, bodyFile))
        {
            ShowNLogMessage(u"Failed to create: %s:", u"emailbody.html");
            bodyFile = "/nonexistent/emailbody.html";
        }
        NString path;
        Utf8ToNString(bodyFile, path);
        // Must come after BuildHtmlBody, which reads the picture paths from this same list.
        message.attachments = {path};
    }

    const std::string subject = Ansi(message.subject), note = Ansi(message.noteText);
    // Filled completely before any pointer is taken: a later push_back could move the strings and
    // leave the recipient records pointing at freed memory.
    std::vector<std::string> addresses;
    std::vector<ULONG> classes;
    for (const auto& [text, kind] : {std::pair<const NString*, ULONG>{&message.to, MAPI_TO},
                                     {&message.cc, MAPI_CC}, {&message.bcc, MAPI_BCC}})
    {
        if (text->IsEmpty())
            continue;
        addresses.push_back(Ansi(*text));
        classes.push_back(kind);
    }
    std::vector<MapiRecipDesc> recipients(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        recipients[i] = {0, classes[i], addresses[i].data(), addresses[i].data(), 0, nullptr};

    // The same rule holds here: both lists are complete before the file records point into them.
    // The display name is the part after the last slash of either kind, or the whole path when
    // there is none.
    std::vector<std::string> paths, names;
    for (const NString& attachment : message.attachments)
    {
        paths.push_back(Utf8(attachment));
        const size_t slash = paths.back().find_last_of("/\\");
        names.push_back(slash == std::string::npos ? paths.back() : paths.back().substr(slash + 1));
    }
    // Position -1 tells MAPI that the attachment has no particular place in the note text.
    std::vector<MapiFileDesc> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        files[i] = {0, 0, static_cast<ULONG>(-1), paths[i].data(), names[i].data(), nullptr};

    MapiMessage record{};
    record.lpszSubject = const_cast<char*>(subject.c_str());
    record.lpszNoteText = const_cast<char*>(note.c_str());
    record.nRecipCount = static_cast<ULONG>(recipients.size());
    record.lpRecips = recipients.empty() ? nullptr : recipients.data();
    record.nFileCount = static_cast<ULONG>(files.size());
    record.lpFiles = files.empty() ? nullptr : files.data();

    const auto send = reinterpret_cast<LPMAPISENDMAIL>(sendMail);
    // MAPI_DIALOG opens the compose window and MAPI_LOGON_UI permits a logon prompt, so the call
    // involves the user; the owner window is passed as an integer, as the signature wants it.
    const ULONG result = send(0, reinterpret_cast<ULONG_PTR>(owner), &record, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    // A body in a folder of the caller's stays there for the mail program, which may read it after
    // the composer has returned; the caller removes the folder.
    if (!bodyFile.empty() && bodyFolder.IsEmpty())
        unlink(bodyFile.c_str());
    // Cancelling is the user's choice and not a failure, so it shows no error box.
    if (result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT)
        return true;
    ShowNLogMessage(u"Failed to send mail message, Error: %d", static_cast<int>(result));
    return false;
}

// The user's setting wins over the machine's. "LoadError" is the default passed in to mark a
// missing user value; only then is the machine asked, so a user value naming another program
// answers false at once.
bool IsDefaultMailClientOutlook()
{
    NString client;
    NRegistry user(HKEY_CURRENT_USER);
    user.ReadString(u"Software\\Clients\\Mail", u"", u"LoadError", client);
    if (NamesOutlook(client))
        return true;
    if (client.Compare(u"LoadError") != 0)
        return false;
    NRegistry machine(HKEY_LOCAL_MACHINE);
    machine.ReadString(u"Software\\Clients\\Mail", u"", u"Default", client);
    return NamesOutlook(client);
}
