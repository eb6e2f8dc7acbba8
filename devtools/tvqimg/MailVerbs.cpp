// The verbs of sharing: mail, through the desktop's mail composer, and upload, through the upload library.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "base/NMailSender.h"
#include "base/TextConversions.h"
#include "exchange/UploadHandler.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
// The sender's boxes go to standard error, so that a call needs no one at the screen.
int PrintBox(const WCHAR*, const WCHAR* text)
{
    // The box title is dropped, and the return value 1 stands in for the button a user would have
    // pressed.
    std::string bytes;
    NStringToUtf8(NString(text), bytes);
    std::fprintf(stderr, "tvqimg: %s\n", bytes.c_str());
    return 1;
}

NString Text(const char* text)
{
    // Brings a command-line argument into the program's string type, reading it as UTF-8.
    NString result;
    Utf8ToNString(std::string(text), result);
    return result;
}
} // namespace

int MailVerb(VerbArguments arguments)
{
    NMailMessage message;
    bool html = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        // An option without its value fails this test, falls through to the dash branch and gives
        // the usage text. An attachment whose name begins with a dash therefore needs a path in
        // front, such as "./-a.jpg".
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--to" && hasValue)
            message.to = Text(arguments[++i]);
        else if (option == "--cc" && hasValue)
            message.cc = Text(arguments[++i]);
        else if (option == "--bcc" && hasValue)
            message.bcc = Text(arguments[++i]);
        else if (option == "--subject" && hasValue)
            message.subject = Text(arguments[++i]);
        else if (option == "--body" && hasValue)
            message.noteText = Text(arguments[++i]);
        else if (option == "--html")
            html = true;
        else if (!option.empty() && option[0] == '-')
            return Usage();
        else
            message.attachments.push_back(Text(arguments[i]));
    }
    // The recipient is the one required part; subject, body and attachments may all be missing.
    if (message.to.IsEmpty())
        return Usage();
    // The presenter is shared by the whole program, so the earlier one is kept and put back once
    // the sender is done.
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(&PrintBox);
    int status = 1;
    {
        // The inner block ends the sender's life before the presenter is restored, so a box shown
        // during its destruction would still go to standard error.
        NMailSender sender;
        sender.htmlBody = html ? 1 : 0;
        // SendMail reports success as true, the exit status as 0, hence the reversal.
        status = sender.SendMail(message, nullptr) ? 0 : 1;
    }
    SetNMessageBoxPresenter(previous);
    return status;
}

int UploadVerb(VerbArguments arguments)
{
    // Runs ahead of the option loop, so that --endpoint and --key replace the settings it fills.
    UseTextSettingDefaults(u"Upload");
    std::vector<NString> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--endpoint" && hasValue)
            AppSettings.UploadEndpoint = Text(arguments[++i]);
        else if (option == "--key" && hasValue)
            AppSettings.UploadApplicationKey = Text(arguments[++i]);
        else if (!option.empty() && option[0] == '-')
            return Usage();
        else
            files.push_back(Text(std::filesystem::absolute(arguments[i]).c_str()));
    }
    // One file per call. Every path in the list has already been made absolute, so it no longer
    // depends on the current folder.
    if (files.size() != 1)
        return Usage();
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(&PrintBox);
    int status = 1;
    {
        // As in the mail verb, the block makes the handler end while PrintBox is still the
        // presenter.
        UploadHandler handler;
        NString message, link;
        // A null portal means there is nothing to release; the reason is in message and the status
        // stays 1.
        void* portal = handler.OpenPortal(message);
        if (!portal)
        {
            PrintBox(nullptr, message);
        }
        else
        {
            if (handler.UploadOneFile(portal, files.front(), link, message))
            {
                std::string bytes;
                NStringToUtf8(link, bytes);
                // The link alone goes to standard output, so a script can take it as it is; errors
                // take the other stream.
                std::printf("%s\n", bytes.c_str());
                status = 0;
            }
            else
            {
                PrintBox(nullptr, message);
            }
            // Reached after success and failure of the upload alike, and while the handler that
            // holds the library still exists.
            handler.library.ReleaseObject(portal);
        }
    }
    SetNMessageBoxPresenter(previous);
    return status;
}
