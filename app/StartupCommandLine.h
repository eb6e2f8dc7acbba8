#pragma once
// What the program does with its command line once the main window exists: a file or folder to
// open, a slideshow, the browser, a tool, a silent print, the settings dialog, or else the start-up
// folder or the last folder with the last viewed file.
#include "platform/winapi.h"

#include <string>
#include <string_view>
#include <vector>

// What the arguments ask for. Every path is absolute (or empty) and shorter than 260 units.
struct StartupRequest
{
    std::u16string path;
    // "-t", with the folder of "-t=" when one was given.
    bool browser = false;
    std::u16string browserFolder;
    bool print = false;      // "-p"
    bool settings = false;   // "-o"
    bool fullScreen = false; // "-f"
    // "-s", with the folder of "-s=" when one was given.
    bool slideShow = false;
    std::u16string slideShowFolder;
    bool sharedPictures = false; // "-@"
    bool registerShell = false;  // "-i"
    bool import = false;         // "-b"
    bool acquire = false;        // "-a"
    bool newImage = false;       // "-n"
    // An argument of the still-image device event ("/StiDevice:...").
    bool deviceEvent = false;
    // Paths and folders refused as too long, and path arguments after the first, which are ignored.
    std::vector<std::u16string> tooLong;
    std::vector<std::u16string> ignored;
};

// Makes a relative path absolute against the folder the program was started in: leading "." steps
// are skipped, each leading ".." removes the folder's last part, and the rest is appended. An
// absolute or empty path stays as it is. False when the result has 260 units or more.
bool ResolveArgumentPath(std::u16string& path, std::u16string_view startFolder);

// Reads the arguments after the program's own path. A switch is "-" and one letter ("-t=FOLDER"
// and "-s=FOLDER" carry their folder, quotes around it dropped); letters after the switch's own
// start a path. Any other argument starts the path; when it names nothing on disk, the following
// arguments that are not switches are joined to it with blanks until the joined text names
// something (or all of them are taken).
StartupRequest ReadStartupArguments(const std::vector<std::u16string>& arguments, std::u16string_view startFolder);

// Carries out the command line as GetCommandLineW gives it; the program path must come in quotes,
// else no argument is read.
void ProcessCommandLine(const WCHAR* commandLine);
