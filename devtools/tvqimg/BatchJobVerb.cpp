// The batch job without windows: "batch --out DIR ...", the command list of the batch wizard on the
// given files, one line per file; and "batchlist", which prints or writes a command-list file.
#include "base/AppSettings.h"
#include "base/AppSettingsCatalogue.h"
#include "base/NLanguage.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/BatchJob.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Carries the signal from OnInterrupt to PumpMessages. The handler does nothing but store it,
// because very little else may be done inside a signal handler.
std::atomic<bool> Interrupted{false};

extern "C" void OnInterrupt(int)
{
    Interrupted.store(true);
}

// Reports each file as it is done and turns an interrupt into a confirmed cancel.
class LineReport : public BatchJobObserver
{
public:
    explicit LineReport(BatchProcessHandler& handler) : handler(handler) {}
    void FileFinished(size_t, size_t, const BatchFileOutcome& outcome) override
    {
        Print(outcome);
        // BatchJobVerb starts from this count when it prints the outcomes that were not reported
        // here, so it must go up once for each line printed.
        ++printed;
    }
    void PumpMessages() override
    {
        // The cancel is requested here, on the job's own path, and not in the signal handler. An
        // interrupt therefore takes effect at the next call of PumpMessages.
        if (Interrupted.load())
            handler.CancelRequested = true;
    }
    static void Print(const BatchFileOutcome& outcome)
    {
        if (outcome.written)
            std::printf("OK %s -> %s\n", Utf16ToUtf8(outcome.source).c_str(),
                        Utf16ToUtf8(outcome.output).c_str());
        else
            std::printf("FAIL %s: %s\n", Utf16ToUtf8(outcome.source).c_str(),
                        Utf16ToUtf8(outcome.reason).c_str());
        // Flushed line by line, so that a reader on a pipe sees each file as it finishes and the
        // lines survive if the process dies.
        std::fflush(stdout);
    }
    BatchProcessHandler& handler;
    size_t printed = 0;
};

// "ID", "ID=VALUE" or "ID=I1,I2,...": the command of the catalogue with its parameters; false with
// a message when the text names no command or its values do not fit it.
bool ParseCommand(const char* spec, const std::vector<BatchCommand>& catalogue, BatchCommand& command)
{
    const std::string text(spec);
    const size_t equals = text.find('=');
    long id = 0;
    // Without an equals sign the position is npos and substr returns the whole text, so "12" and
    // "12=5" both yield 12.
    if (!ParseNumber(text.substr(0, equals).c_str(), 1, 71, id))
    {
        std::fprintf(stderr, "tvqimg: batch: %s: no command number 1 to 71\n", spec);
        return false;
    }
    const BatchCommand* entry = nullptr;
    for (const BatchCommand& candidate : catalogue)
        if (candidate.ID == id)
            entry = &candidate;
    if (!entry)
        return false;
    // Works on a copy, so the catalogue keeps its defaults for the next "--cmd". Without "=" the
    // command goes out with those defaults. A failure further down can leave the copy partly
    // filled, and the callers then discard it.
    command = *entry;
    if (equals == std::string::npos)
        return true;
    const std::string values = text.substr(equals + 1);
    if (command.Option == kBatchOptionNumber || command.Option == kBatchOptionChoice)
    {
        // A choice is an index and starts at 0 whatever ValueMin holds; a number uses the
        // command's own lower bound.
        const long low = command.Option == kBatchOptionChoice ? 0 : command.ValueMin;
        long value = 0;
        if (!ParseNumber(values.c_str(), low, command.ValueMax, value))
        {
            std::fprintf(stderr, "tvqimg: batch: %s: the value must lie in %ld..%d\n", spec, low,
                         command.ValueMax);
            return false;
        }
        command.Value = static_cast<int32_t>(value);
        return true;
    }
    if (command.Option != kBatchOptionOwnDialog)
    {
        std::fprintf(stderr, "tvqimg: batch: %s: command %ld takes no value\n", spec, id);
        return false;
    }
    // The numbers first, then the texts; the last text takes the rest, commas and all (a path).
    const size_t ints = command.ComplexInt.size();
    const size_t texts = command.ComplexStr.size();
    std::vector<std::string> items;
    size_t start = 0;
    // Splits off all items but the last. With two numbers and one text, "5,7,/a,b" gives "5" and
    // "7" here and leaves "/a,b" whole for the push below. With "5" alone the loop breaks at once,
    // and the count check refuses the single item.
    while (items.size() + 1 < ints + texts)
    {
        const size_t comma = values.find(',', start);
        if (comma == std::string::npos)
            break;
        items.push_back(values.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(values.substr(start));
    if (items.size() != ints + texts)
    {
        std::fprintf(stderr, "tvqimg: batch: %s: command %ld takes %zu numbers and %zu texts\n", spec, id,
                     ints, texts);
        return false;
    }
    for (size_t i = 0; i < ints; ++i)
    {
        long value = 0;
        // The lower bound is written as a subtraction because 2147483648 does not fit a 32-bit
        // long, so its negation could not be written directly there.
        if (!ParseNumber(items[i].c_str(), -2147483647L - 1, 2147483647L, value))
        {
            std::fprintf(stderr, "tvqimg: batch: %s: \"%s\" is no number\n", spec, items[i].c_str());
            return false;
        }
        command.ComplexInt[i] = static_cast<int32_t>(value);
    }
    for (size_t i = 0; i < texts; ++i)
        command.ComplexStr[i] = Wide(items[ints + i].c_str()).c_str();
    return true;
}
// The formats' qualities at the program's defaults (JPEG 85), as a fresh installation writes them.
void UseDefaultQualities()
{
    for (const AppSettingDefinition& row : GetAppSettingsCatalogue())
    {
        // A row may have no name, and a string view must not be built from a null pointer.
        const std::u16string_view name = row.name ? row.name : u"";
        if (row.kind == SettingKind::Number && row.field && name.starts_with(u"Format") &&
            name.ends_with(u"Quality"))
            *static_cast<int*>(row.field(AppSettings)) = row.defaultNumber;
    }
}
} // namespace

int BatchJobVerb(VerbArguments arguments)
{
    UseDefaultQualities();
    BatchProcessHandler handler;
    // Must come before the arguments are read, since ParseCommand looks up every "--cmd" in this
    // catalogue.
    handler.BuildCommandCatalogue(NLanguage());
    BatchProcessSettings settings;
    settings.MaintainFileTime = 0;
    std::string output;
    std::vector<FileEntry> files;
    // A saved list comes first; the "--cmd" items follow it wherever they stand.
    std::vector<BatchCommand> listed;
    std::vector<BatchCommand> added;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        const bool more = i + 1 < arguments.size();
        if (!std::strcmp(argument, "--out") && more)
            output = arguments[++i];
        else if (!std::strcmp(argument, "--format") && more)
        {
            long format = 0;
            if (!ParseNumber(arguments[++i], 0, 1000, format))
                return Usage();
            settings.OutputFormat = static_cast<int>(format);
        }
        else if (!std::strcmp(argument, "--keep-times"))
            settings.MaintainFileTime = 1;
        else if (!std::strcmp(argument, "--subfolders"))
            settings.MaintainSubfolders = 1;
        else if (!std::strcmp(argument, "--delete-sources"))
            settings.DeleteSourceAfterConversion = 1;
        else if (!std::strcmp(argument, "--overwrite"))
            handler.OverwriteConfirmed = true;
        else if (!std::strcmp(argument, "--cmd") && more)
        {
            BatchCommand command;
            // A command that cannot be parsed ends with 2, whereas an unreadable list or a failed
            // job ends with 1.
            if (!ParseCommand(arguments[++i], handler.Catalogue, command))
                return 2;
            added.push_back(std::move(command));
        }
        else if (!std::strcmp(argument, "--list") && more)
        {
            const char* list = arguments[++i];
            NString reason;
            if (!handler.ReadCommandList(Wide(list).c_str(), listed, &reason))
            {
                std::fprintf(stderr, "tvqimg: batch: %s: %s\n", list, Utf16ToUtf8(U16View(reason)).c_str());
                return 1;
            }
        }
        else if (argument[0] == '-' && argument[1] == '-')
            return Usage();
        else
        {
            std::error_code error;
            // The path is made absolute and its "." and ".." parts are folded as text alone, so
            // the file need not exist for this and symbolic links are not followed.
            const std::u16string path =
                Wide(std::filesystem::absolute(argument, error).lexically_normal().c_str());
            FileEntry entry;
            // Equal length is refused too, because the array needs one unit for the terminating
            // zero.
            if (path.size() >= std::size(entry.Path))
            {
                std::printf("FAIL %s: the path is too long\n", argument);
                return 1;
            }
            std::copy(path.begin(), path.end(), entry.Path);
            files.push_back(entry);
        }
    }
    if (output.empty() || files.empty())
        return Usage();
    handler.Commands = std::move(listed);
    // "--list" and "--cmd" fill separate vectors, so the joined order holds even when a "--cmd"
    // stands before the "--list".
    handler.Commands.insert(handler.Commands.end(), added.begin(), added.end());
    const std::u16string folder = Wide(std::filesystem::absolute(output).lexically_normal().c_str());
    if (folder.size() >= std::size(settings.OutputDirectory))
    {
        std::fprintf(stderr, "tvqimg: batch: the output folder's path is too long\n");
        return 1;
    }
    std::copy(folder.begin(), folder.end(), settings.OutputDirectory);

    // The empty braces zero the structure, so sa_flags is defined as 0. The handlers are installed
    // only now: an interrupt while the arguments are still being read keeps its former effect.
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    LineReport report(handler);
    std::vector<BatchFileOutcome> outcomes;
    NString error;
    const bool ok = RunBatchJob(handler, settings, files, &report, outcomes, error);
    // Prints the outcomes that never passed through FileFinished. If three of five were reported,
    // indices 3 and 4 remain. This relies on the outcomes being in the order in which they were
    // reported.
    for (size_t i = report.printed; i < outcomes.size(); ++i)
        LineReport::Print(outcomes[i]);
    // The general error is shown only when there is no outcome at all; otherwise the lines per
    // file and the exit status tell the result.
    if (outcomes.empty() && !error.IsEmpty())
        std::fprintf(stderr, "tvqimg: batch: %s\n", Utf16ToUtf8(U16View(error)).c_str());
    return ok ? 0 : 1;
}

namespace
{
std::string Utf8(const NString& text)
{
    return Utf16ToUtf8(U16View(text));
}

// One line per command, with bars between the parts. Numbers 4 and 5 with texts a and b end the
// line as "| 4 5 | a|b": the first text follows a space, later ones a bar.
void PrintCommand(const BatchCommand& command)
{
    std::printf("%d %d %d %d %d |", command.ID, command.Option, command.Value, command.ValueMin,
                command.ValueMax);
    for (int32_t item : command.ComplexInt)
        std::printf(" %d", item);
    std::printf(" |");
    for (size_t i = 0; i < command.ComplexStr.size(); ++i)
        std::printf("%s%s", i ? "|" : " ", Utf8(command.ComplexStr[i]).c_str());
    std::printf("\n");
}
} // namespace

int BatchListVerb(VerbArguments arguments)
{
    // A single argument without a leading dash is a list to print. Anything else has to be
    // "--write FILE" followed by "--cmd" pairs, and with no pairs an empty list is written.
    if (arguments.size() == 1 && arguments[0][0] != '-')
    {
        NBatchProcess engine;
        std::vector<BatchCommand> list;
        NString reason;
        if (!engine.ReadCommandList(Wide(arguments[0]).c_str(), list, &reason))
        {
            std::fprintf(stderr, "tvqimg: batchlist: %s: %s\n", arguments[0], Utf8(reason).c_str());
            return 1;
        }
        for (const BatchCommand& command : list)
            PrintCommand(command);
        return 0;
    }
    if (arguments.size() < 2 || std::strcmp(arguments[0], "--write") != 0)
        return Usage();
    BatchProcessHandler handler;
    handler.BuildCommandCatalogue(NLanguage());
    // All commands are parsed before the file is written, so a bad one returns without touching an
    // existing list.
    for (size_t i = 2; i < arguments.size(); ++i)
    {
        if (std::strcmp(arguments[i], "--cmd") != 0 || i + 1 >= arguments.size())
            return Usage();
        BatchCommand command;
        if (!ParseCommand(arguments[++i], handler.Catalogue, command))
            return 2;
        handler.Commands.push_back(std::move(command));
    }
    if (!handler.WriteCommandList(Wide(arguments[1]).c_str(), handler.Commands))
    {
        std::fprintf(stderr, "tvqimg: batchlist: cannot write %s\n", arguments[1]);
        return 1;
    }
    return 0;
}
