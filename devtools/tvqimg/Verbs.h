// tvqimg's verbs. Each group of verbs lives in a file of its own; Verbs.cpp lists every verb in
// one table, which the dispatch in Main.cpp, the usage and --help all read.
#pragma once

#include <span>
#include <string_view>

// A verb's arguments: those after its name.
using VerbArguments = std::span<char* const>;

struct Verb
{
    const char* name;
    const char* arguments; // as the usage shows them after the name
    const char* summary;   // --help's line
    int (*run)(VerbArguments arguments);
};

// The verb of that name, or null.
const Verb* FindVerb(std::string_view name);

// The usage of every verb on standard error; returns the status of a wrong call (2).
int Usage();
// Every verb with its summary on standard output; returns 0.
int Help();
