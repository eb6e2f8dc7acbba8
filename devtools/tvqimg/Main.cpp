// tvqimg: loads, decodes, splits and converts picture files through the image-file layer, so that
// tests, benchmarks and debugging sessions reach the format classes without the program. The
// verbs are listed in Verbs.cpp; `tvqimg --help` shows them.
#include "base/ProgramFolder.h"
#include "devtools/tvqimg/Verbs.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImagePlugInHost.h"

#include <cstring>

namespace
{
// The format plug-ins in "PlugIns" beside tvqimg, found and released as the program does.
struct PlugInsBesideTheProgram
{
    PlugInsBesideTheProgram()
    {
        NString folder;
        GetProgramFolder(folder);
        if (folder.IsEmpty())
            return;
        folder += u"/PlugIns";
        StartImagePlugIns(folder);
    }
    ~PlugInsBesideTheProgram() { StopImagePlugIns(); }
    PlugInsBesideTheProgram(const PlugInsBesideTheProgram&) = delete;
    PlugInsBesideTheProgram& operator=(const PlugInsBesideTheProgram&) = delete;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
        return Help();
    const Verb* verb = argc >= 2 ? FindVerb(argv[1]) : nullptr;
    if (!verb)
        return Usage();
    RegisterBuiltInFormats();
    const PlugInsBesideTheProgram plugIns;
    return verb->run(VerbArguments(argv + 2, static_cast<size_t>(argc - 2)));
}
