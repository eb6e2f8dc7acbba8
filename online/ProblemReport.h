#pragma once
// Problem reports: files and texts collected by the program, sent to the app service as one
// multipart form, whose answer names the ticket that then opens in a form.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

namespace orvanta::app
{
struct ReportText
{
    std::string text;
    std::string name;
};

struct ReportFile
{
    std::string content;
    std::string name;
    std::string mimeType;
};

struct report_body
{
    std::string body;
    std::string boundary;
};

// The MIME type of a path's extension; "application/octet-stream" for any other.
std::string ReportMimeType(std::u16string_view path);
bool AddReportFile(const char16_t* path, const char16_t* alias);
bool AddReportText(const char16_t* text, const char16_t* name);
void ClearReportFiles();

std::string MakeReportBoundary();
report_body BuildReportBody(HWND owner);
int SendProblemReport(HWND owner);
bool ShowTicketForm(HWND owner, const std::string& url);

// A fixed boundary for the next bodies, so that a test can compare them byte for byte; an
// empty text restores the random one.
void SetReportBoundaryForTesting(std::string boundary);
} // namespace orvanta::app
