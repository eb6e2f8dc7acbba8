// rescomp: compiles resource scripts into the resource table of the module that owns them.
//
//   rescomp -o <table.cpp> [-d <depfile>] [-b <table.bin>] [-I <folder>]... <script.rc>...
//
// The C++ file holds the table and enters it at start-up; the depfile names every file read,
// so that the build compiles again when a script, a header or a picture changes. A script
// with a defect is refused with its file, line and reason, and nothing is written.
#include "devtools/rescomp/Compiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    std::cerr << "usage: rescomp -o <table.cpp> [-d <depfile>] [-b <table.bin>] [-I <folder>]... <script.rc>...\n";
    return 2;
}

// Writes beside the target and renames over it, so that a failed run never leaves a part.
bool WriteWhole(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string CppSource(const std::vector<std::uint8_t>& table, const std::vector<std::string>& scripts)
{
    std::ostringstream s;
    s << "// Written by rescomp from";
    for (const auto& script : scripts)
        s << ' ' << std::filesystem::path(script).filename().string();
    s << "; edit the scripts, not this file.\n"
         "#include \"platform/kernel/Resource.h\"\n\n"
         "namespace\n{\nalignas(8) const unsigned char kResourceTable[] = {";
    static const char* kHex = "0123456789abcdef";
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i % 20 == 0)
            s << "\n   ";
        s << " 0x" << kHex[table[i] >> 4] << kHex[table[i] & 15] << ',';
    }
    s << "\n};\n"
         "[[maybe_unused]] const bool kResourceTableEntered =\n"
         "    RegisterResourceTable(kResourceTable, kResourceTable, sizeof(kResourceTable));\n"
         "} // namespace\n";
    return s.str();
}

std::string Escape(const std::string& path)
{
    std::string out;
    for (char c : path)
    {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    std::string output, depfile, binary;
    std::vector<std::string> includes, scripts;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        auto value = [&](std::string& into)
        {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (arg == "-o" ? !value(output) : arg == "-d" ? !value(depfile) : arg == "-b" ? !value(binary) : false)
            return Usage();
        if (arg == "-I")
        {
            std::string dir;
            if (!value(dir))
                return Usage();
            includes.push_back(dir);
        }
        else if (arg != "-o" && arg != "-d" && arg != "-b")
        {
            if (!arg.empty() && arg[0] == '-')
                return Usage();
            scripts.push_back(arg);
        }
    }
    if ((output.empty() && binary.empty()) || scripts.empty())
        return Usage();
    rescomp::Compiled compiled;
    try
    {
        compiled = rescomp::CompileScripts(scripts, includes);
    }
    catch (const rescomp::ScriptError& error)
    {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::vector<std::uint8_t> table = rescomp::WriteTable(compiled.resources);
    if (!binary.empty() && !WriteWhole(binary, std::string(table.begin(), table.end())))
    {
        std::cerr << binary << ": cannot write\n";
        return 1;
    }
    if (!output.empty() && !WriteWhole(output, CppSource(table, scripts)))
    {
        std::cerr << output << ": cannot write\n";
        return 1;
    }
    if (!depfile.empty())
    {
        std::ostringstream d;
        d << Escape(output.empty() ? binary : output) << ':';
        for (const auto& file : compiled.filesRead)
            d << " \\\n  " << Escape(std::filesystem::absolute(file).lexically_normal().string());
        d << '\n';
        if (!WriteWhole(depfile, d.str()))
        {
            std::cerr << depfile << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
