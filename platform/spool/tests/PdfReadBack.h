/*
 * Both readers run a command through the shell and parse what it leaves: piped text for the facts,
 * a temporary image file for the pixels. Paths pass through one quoting helper first, and nothing
 * is kept between calls. A tool that fails shows up as zero pages or a zero-sized page, so check
 * those before using the rest.
 */
#pragma once
// Reads a printed PDF back with poppler's tools: its page count, page size and title (pdfinfo),
// and one page's pixels (pdftoppm).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvqtest
{
struct PdfFacts
{
    int pages = 0;
    double width = 0, height = 0; // points, of the first page
    std::string title;
};

inline std::string RunForOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

inline std::string Quoted(const std::filesystem::path& path)
{
    // A quote inside the path closes the string, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    std::string q = "'";
    for (char c : path.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline PdfFacts ReadPdfFacts(const std::filesystem::path& pdf)
{
    PdfFacts facts;
    std::istringstream lines(RunForOutput("pdfinfo " + Quoted(pdf) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
    {
        // Null means the line has another key, "" a key without a value. The pointer lies in
        // `line`, so it holds only until the next getline.
        auto value = [&](const char* key) -> const char*
        {
            size_t n = std::char_traits<char>::length(key);
            if (line.compare(0, n, key) != 0)
                return nullptr;
            size_t at = line.find_first_not_of(' ', n);
            return at == std::string::npos ? "" : line.c_str() + at;
        };
        if (const char* v = value("Pages:"))
            facts.pages = std::atoi(v);
        else if (const char* v = value("Page size:"))
            std::sscanf(v, "%lf x %lf", &facts.width, &facts.height);
        else if (const char* v = value("Title:"))
            facts.title = v;
    }
    return facts;
}

// One page rendered at `dpi`: RGB rows top-down.
struct PdfPage
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Needs x < width and y < height; at width 100, pixel (2, 1) starts at byte (100 + 2) * 3 =
    // 306.
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline PdfPage RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi)
{
    PdfPage out;
    std::filesystem::path stem = pdf.parent_path() / ("render-" + pdf.stem().string() + "-" + std::to_string(page));
    // -singlefile keeps pdftoppm from adding a page number, so the output is exactly the stem plus
    // ".ppm".
    std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile " + Quoted(pdf) + " " + Quoted(stem);
    if (std::system(command.c_str()) != 0)
        return out;
    std::filesystem::path ppm = stem;
    ppm += ".ppm";
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    // Drops the single whitespace byte that ends the header; left in, it would shift every sample
    // by one.
    in.get();
    if (magic != "P6" || maxValue != 255 || out.width <= 0 || out.height <= 0)
        return PdfPage{};
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    std::filesystem::remove(ppm);
    return out;
}
} // namespace tvqtest
