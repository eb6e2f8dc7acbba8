// The e-mail and share tool headless: the chosen files prepared with the settings given as options
// and handed to the desktop's mail composer, or prepared only for a share target.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"

#include "base/NLogMessage.h"
#include "base/TextConversions.h"
#include "tools/creative/UploadFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Counts the messages shown during a run. EmailVerb sets it to 0 before the job and derives its
// exit status from it.
int g_reported = 0;

void PrintText(FILE* stream, const char* prefix, const WCHAR* text)
{
    std::string bytes;
    NStringToUtf8(NString(text), bytes);
    std::fprintf(stream, "%s%s\n", prefix, bytes.c_str());
}

// Both message routes end here, the presenter directly and the box handler through its lambda, so
// each message is counted once. The answer 1 equals IDOK.
int ReportBox(const WCHAR*, const WCHAR* text)
{
    ++g_reported;
    PrintText(stderr, "tvqimg: email: ", text);
    return 1;
}

// Names must match exactly, including case. For an unknown name `target` keeps its value.
bool ReadTarget(const std::string& name, int& target)
{
    const std::pair<const char*, int> targets[] = {{"email", kShareByEmail},   {"facebook", kShareFacebook},
                                                   {"twitter", kShareTwitter}, {"web", kShareOrvantaWeb},
                                                   {"webmail", kShareWebmail}};
    for (const auto& [text, value] : targets)
        if (name == text)
        {
            target = value;
            return true;
        }
    return false;
}
} // namespace

int EmailVerb(VerbArguments arguments)
{
    // The settings live in a shared record reached by reference. It is reset first so that values
    // left in it cannot mix with the options, which are then written straight into it; the calls
    // below are not passed any settings.
    EmailSettings& s = EmailSettingsRecord();
    s = EmailSettings();
    std::vector<NString> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long number = 0;
        if (option == "--target" && hasValue)
        {
            if (!ReadTarget(arguments[++i], s.target))
                return Usage();
        }
        else if (option == "--each")
            s.sendType = 1;
        else if (option == "--keep-format")
            s.convertToJpg = 0;
        else if (option == "--resize" && hasValue && ParseNumber(arguments[++i], 1, 65535, number))
        {
            s.resize = 1;
            s.resizeWidth = static_cast<int>(number);
        }
        else if (option == "--by-height")
            s.resizeByHeight = 1;
        else if (option == "--no-sharpen")
            s.resizeSharpen = 0;
        else if (option == "--optimize")
            s.optimizeColors = 1;
        else if (option == "--remove-metadata")
            s.removeMetadata = 1;
        else if (option == "--poster-frame")
            s.posterFrame = 1;
        else if (!option.empty() && option[0] == '-')
            return Usage();
        else
            files.emplace_back(Wide(std::filesystem::absolute(arguments[i]).c_str()).c_str());
    }
    if (files.empty())
        return Usage();
    // The counter and both handlers are set only after the arguments have passed, so the usage
    // returns leave the handlers untouched.
    g_reported = 0;
    const NMessageBoxPresenter previousPresenter = SetNMessageBoxPresenter(&ReportBox);
    MessageBoxHandler previousHandler = SetMessageBoxHandler(
        [](HWND, std::u16string_view text, std::u16string_view, UINT)
        {
            // A string view need not end in a zero, so the text is copied to a string before its
            // pointer is passed on.
            ReportBox(nullptr, std::u16string(text).c_str());
            return IDOK;
        });
    CUploadFiles context;
    context.PrepareUploadFiles(nullptr, files);
    for (const NString& file : context.files)
        PrintText(stdout, "", file);
    // For the other targets the work ends with the list of prepared files.
    if (s.target == kShareByEmail && !context.files.empty())
    {
        // The copy is taken before the context goes to SendFilesByMail, which may change it.
        // Attachments are compared with this copy and only new ones printed: with a.jpg and b.jpg
        // prepared and c.pdf attached, just c.pdf is added.
        const std::vector<NString> prepared = context.files;
        SendFilesByMail(context);
        // The PDF that stood for the pictures.
        for (const NString& attachment : context.attachments)
            if (std::find_if(prepared.begin(), prepared.end(), [&](const NString& p) { return p.Compare(attachment) == 0; }) ==
                prepared.end())
                PrintText(stdout, "", attachment);
    }
    SetMessageBoxHandler(std::move(previousHandler));
    SetNMessageBoxPresenter(previousPresenter);
    // Printed only if no message was shown, so an empty result always comes with some explanation.
    if (context.files.empty() && g_reported == 0)
        std::fprintf(stderr, "tvqimg: email: nothing to send\n");
    // One reported message is enough for status 1, even when files were prepared and handed over.
    return context.files.empty() || g_reported > 0 ? 1 : 0;
}
