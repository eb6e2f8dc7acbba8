/*
 * Gathers texts and file contents and sends them to the local app service as one
 * multipart/form-data body. The Add functions fill one shared store, BuildReportBody turns it and
 * the product context into a body, and SendProblemReport posts that, reads the ticket id from the
 * reply and opens the ticket's page in a form. The store's lock is held while a body is built but
 * not during the request. Sending does not empty the store: entries go into later reports too
 * until ClearReportFiles runs.
 */
#include "online/ProblemReport.h"

#include "online/Helpers.h"
#include "online/HttpClient.h"
#include "online/LocalServiceUrl.h"
#include "online/ProductContext.h"
#include "online/WebForm.h"
#include "platform/kernel/Utf.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace orvanta::app
{
namespace
{
// The lock covers both lists and the boundary; a function holding it must not call another that
// takes it, as std::mutex is not recursive.
struct report
{
    std::mutex lock;
    std::vector<ReportText> texts;
    std::vector<ReportFile> files;
    // Empty means that each body gets a random boundary.
    std::string fixedBoundary;
};

report& Report()
{
    static report instance;
    return instance;
}

const std::map<std::string, std::string>& ReportMimeTypes()
{
    static const std::map<std::string, std::string> types = {
        {".txt", "text/plain"},       {".log", "text/plain"},       {".csv", "text/csv"},
        {".xml", "text/xml"},         {".json", "application/json"}, {".html", "text/html"},
        {".htm", "text/html"},        {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},         {".bmp", "image/bmp"},
        {".pdf", "application/pdf"},  {".zip", "application/zip"},   {".exe", "application/octet-stream"},
        {".dll", "application/octet-stream"},
    };
    return types;
}

// "C:\logs\a.txt" and "C:a.txt" both give "a.txt"; a path that ends in a separator gives an empty
// name.
std::u16string_view LastComponent(std::u16string_view path)
{
    size_t separator = path.find_last_of(u"\\/");
    if (separator != std::u16string_view::npos)
        return path.substr(separator + 1);
    // A drive name such as "C:" is no part of the name.
    if (path.size() >= 2 && path[1] == u':')
        return path.substr(2);
    return path;
}

// A quote, CR or LF in a name would end the header line or the quoted text early and add
// parts or headers of its own: they are written as browsers write them.
std::string HeaderText(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Leaves the header line open so that a file part can add its filename; the caller must write the
// line end and the blank line before the content.
void AppendDisposition(std::string& body, const std::string& boundary, std::string_view name)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + HeaderText(name) + "\"";
}

void AppendFieldPart(std::string& body, const std::string& boundary, std::string_view name, std::string_view value)
{
    AppendDisposition(body, boundary, name);
    body += "\r\n\r\n";
    body += value;
    body += "\r\n";
}

void AppendFilePart(std::string& body, const std::string& boundary, std::string_view name,
                    std::string_view fileName, std::string_view type, std::string_view content)
{
    AppendDisposition(body, boundary, name);
    body += "; filename=\"" + HeaderText(fileName) + "\"\r\n";
    body += "Content-Type: " + std::string(type) + "\r\n\r\n";
    body += content;
    body += "\r\n";
}

std::string PathBytes(std::u16string_view path)
{
    return WideToUtf8(path);
}
} // namespace

std::string ReportMimeType(std::u16string_view path)
{
    std::u16string_view name = LastComponent(path);
    // An alternate data stream ("file.txt:stream") is not part of the extension.
    name = name.substr(0, name.find(u':'));
    size_t dot = name.find_last_of(u'.');
    // A leading dot alone marks no extension, so ".log" gets the general type, as does a name
    // without a dot.
    if (dot == std::u16string_view::npos || dot == 0 || name == u"..")
        return "application/octet-stream";
    std::string extension = WideToUtf8(name.substr(dot));
    // "LOG.TXT" gives ".TXT", lowered here to match the table's keys; only ASCII letters change.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    auto found = ReportMimeTypes().find(extension);
    return found == ReportMimeTypes().end() ? "application/octet-stream" : found->second;
}

// Reads the whole file now, so changes made to it before sending do not show in the report. The
// type comes from the real path even when an alias replaces the name. Reading happens before the
// lock is taken, so a slow disk does not hold up other callers, and a failed read adds nothing.
bool AddReportFile(const char16_t* path, const char16_t* alias)
{
    if (!path)
        return false;
    std::u16string_view wide = U16View(path);
    ReportFile file;
    file.mimeType = ReportMimeType(wide);
    file.name = alias ? WideToUtf8(U16View(alias)) : WideToUtf8(LastComponent(wide));
    std::ifstream in(PathBytes(wide), std::ios::binary);
    if (!in)
        return false;
    file.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    std::lock_guard guard(Report().lock);
    Report().files.push_back(std::move(file));
    return true;
}

bool AddReportText(const char16_t* text, const char16_t* name)
{
    if (!text || !name)
        return false;
    std::lock_guard guard(Report().lock);
    Report().texts.push_back({WideToUtf8(U16View(text)), WideToUtf8(U16View(name))});
    return true;
}

void ClearReportFiles()
{
    std::lock_guard guard(Report().lock);
    Report().texts.clear();
    Report().files.clear();
}

std::string MakeReportBoundary()
{
    static const char digits[] = "0123456789ABCDEF";
    std::random_device device;
    std::mt19937 generator(device());
    std::string boundary = "----CubraNetReportBoundary";
    // The generator yields 32 bits and the shift keeps the top four, an index from 0 to 15:
    // 0xA1234567 gives 10 and so "A".
    for (int i = 0; i < 16; ++i)
        boundary += digits[generator() >> 28];
    return boundary;
}

report_body BuildReportBody(HWND owner)
{
    report& state = Report();
    std::lock_guard guard(state.lock);
    report_body out;
    out.boundary = state.fixedBoundary.empty() ? MakeReportBoundary() : state.fixedBoundary;
    const std::string& b = out.boundary;
    const product_context& context = ProductContext();
    AppendFieldPart(out.body, b, "productId", context.id);
    AppendFieldPart(out.body, b, "productName", WideToUtf8(context.name));
    AppendFieldPart(out.body, b, "productVersion", context.version);
    AppendFieldPart(out.body, b, "productEdition", WideToUtf8(context.edition));
    AppendFieldPart(out.body, b, "productLocale", WideToUtf8(context.language));
    if (owner)
    {
        // "0x" and 16 lower-case digits, zero-padded to 18 characters.
        char handle[19];
        // A handle of 0x1a2b becomes "0x0000000000001a2b"; the nineteenth byte holds the
        // terminator.
        std::snprintf(handle, sizeof(handle), "0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
        AppendFieldPart(out.body, b, "parentHandle", handle);
    }
    // Indexes keep the part names distinct: a first text named "note.txt" travels as "text_0" with
    // the file name "attachment_0note.txt".
    for (size_t i = 0; i < state.texts.size(); ++i)
        AppendFilePart(out.body, b, "text_" + std::to_string(i), "attachment_" + std::to_string(i) + state.texts[i].name,
                       "text/plain", state.texts[i].text);
    for (size_t i = 0; i < state.files.size(); ++i)
        AppendFilePart(out.body, b, "file_" + std::to_string(i), state.files[i].name, state.files[i].mimeType,
                       state.files[i].content);
    out.body += "--" + b + "--\r\n";
    return out;
}

// Returns 0 once the form was shown and 3 for the failures it detects itself; a reply that is not
// valid JSON throws to the caller.
int SendProblemReport(HWND owner)
{
    report_body body = BuildReportBody(owner);
    http_client& client = GetHttpClient();
    const product_ref product = CurrentProductRef();
    const std::string path = local_service_url::ticket_dialog(product);
    http_response answer = client.post_multipart(path, body.body, body.boundary);
    if (answer.status != 201)
        return 3;
    const nlohmann::json reply = nlohmann::json::parse(answer.body);
    std::string ticket = reply.value("ticketId", std::string());
    if (ticket.empty())
        return 3;
    for (char& c : ticket)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    // The ticket page's address needs the service's port, so without one the result is 3 although
    // a ticket id has arrived.
    std::optional<int> port = TryPingAppService();
    if (!port)
        return 3;
    const std::string url = local_service_url::ticket_page(*port, product, service_mode::standalone,
                                                           WideToUtf8(ProductContext().language), ticket);
    return ShowTicketForm(owner, url) ? 0 : 3;
}

bool ShowTicketForm(HWND owner, const std::string& url)
{
    ticket_form form(url, form_options{u"Report an issue", 500, 780});
    // Only a result of 3 counts as failure; any other way of ending the form counts as shown.
    return form.show(owner) != 3;
}

void SetReportBoundaryForTesting(std::string boundary)
{
    std::lock_guard guard(Report().lock);
    Report().fixedBoundary = std::move(boundary);
}
} // namespace orvanta::app
