// The verbs of the pictures joined or laid over each other: panorama, merge and wallpaper run their
// jobs headless with the settings given as options.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"

#include "base/NLogMessage.h"
#include "base/TextConversions.h"
#include "imagefile/ImageFileFactory.h"
#include "tools/creative/CreatePanorama.h"
#include "tools/creative/PhotoMerge.h"
#include "tools/creative/Wallpaper.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
NString Text(const char* argument)
{
    return NString(Wide(argument).c_str());
}

void PrintPath(const NString& path)
{
    std::string bytes;
    NStringToUtf8(path, bytes);
    std::printf("%s\n", bytes.c_str());
}

int Failed(const char* verb, const NString& error)
{
    std::string bytes;
    NStringToUtf8(error, bytes);
    std::fprintf(stderr, "tvqimg: %s: %s\n", verb, bytes.c_str());
    return 1;
}

bool ParseColour(const char* text, COLORREF& colour)
{
    const std::string value(text);
    if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long rgb = std::stoul(value, nullptr, 16);
    colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

// What the jobs tell the user in message boxes, kept as the verb's error text.
NString g_told;
int KeepTold(const WCHAR*, const WCHAR* text)
{
    g_told = text;
    return 1; // IDOK
}
} // namespace

int PanoramaVerb(VerbArguments arguments)
{
    PanoramaRun run;
    NString output;
    std::vector<NString> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        if (option == "--no-cut")
            run.autoCut = false;
        else if (output.IsEmpty())
            output = Text(arguments[i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (output.IsEmpty())
        return Usage();
    NString error;
    if (!StitchPanoramaFiles(files, output, run, error))
        return Failed("panorama", error);
    PrintPath(output);
    return 0;
}

int MergeVerb(VerbArguments arguments)
{
    PhotoMergeSettings settings;
    bool preview = false;
    NString output;
    std::vector<NString> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long n = 0;
        if (option == "--orientation" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1, n))
                return Usage();
            settings.orientation = static_cast<int>(n);
        }
        else if (option == "--background" && hasValue)
        {
            if (!ParseColour(arguments[++i], settings.colorBackground))
                return Usage();
        }
        else if (option == "--mirror")
            settings.mirrorEffect = true;
        else if (option == "--no-color-effect")
            settings.colorEffect = false;
        else if (option == "--preview")
            preview = true;
        else if (output.IsEmpty())
            output = Text(arguments[i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (output.IsEmpty() || files.empty())
        return Usage();
    CPhotoMerge context;
    if (!CreatePhotoMerge(context, output, files, settings, preview))
        return Failed("merge", NString(u"Error creating photomerge"));
    PrintPath(output);
    return 0;
}

int WallpaperVerb(VerbArguments arguments)
{
    long style = kWallpaperFill;
    COLORREF background = RGB(0, 0, 0);
    NString render;
    std::vector<NString> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--style" && hasValue)
        {
            if (!ParseNumber(arguments[++i], kWallpaperTile, kWallpaperFill, style))
                return Usage();
        }
        else if (option == "--background" && hasValue)
        {
            if (!ParseColour(arguments[++i], background))
                return Usage();
        }
        else if (option == "--render" && hasValue)
            render = Text(arguments[++i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (files.empty())
        return Usage();
    WallpaperDlg dialog(nullptr);
    dialog.ListMonitors(files[0]);
    if (dialog.monitors.empty())
        return Failed("wallpaper", NString(u"No Monitors!?!"));
    for (size_t i = 0; i < dialog.monitors.size(); ++i)
    {
        dialog.monitors[i].file = files[std::min(i, files.size() - 1)];
        dialog.monitors[i].style = static_cast<int>(style);
        dialog.monitors[i].background = background;
    }
    if (!RenderWallpapers(dialog, false))
        return Failed("wallpaper", NString(u"The wallpaper cannot be composed"));
    if (!render.IsEmpty())
    {
        if (SaveImageFile(&dialog.wallpaper, render, 0, nullptr) != 0)
            return Failed("wallpaper", NString(u"Cannot write ") + render);
        PrintPath(render);
        return 0;
    }
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(&KeepTold);
    const bool ok = SetDesktopWallpaper(dialog, dialog.wallpaper);
    SetNMessageBoxPresenter(previous);
    if (!ok)
        return Failed("wallpaper", g_told.IsEmpty() ? NString(u"The wallpaper cannot be set") : g_told);
    PrintPath(WallpaperFilePath(u"TVQWallpaper.bmp"));
    return 0;
}
