/*
 * Turns the error text and the program's own texts into one form body and posts it, through the
 * caller's client or one made for the call.
 */
#include "engine/ErrorReport.h"

#include "common/HttpClient.h"
#include "engine/FatalError.h"
#include "engine/ProcessTexts.h"

std::string BuildErrorReportBody(const String& errors)
{
    // The temporary strings live until EncodeForm returns, so their c_str pointers stay valid
    // throughout.
    return HttpClient::EncodeForm({
        {"version", kReportVersionText},
        {"guid", MakeSessionGuid().c_str()},
        {"hw_guid", GetInstallationId().c_str()},
        {"errors", errors.c_str()},
        {"stats", GetStatisticsText().c_str()},
        {"hw_specs", GetHardwareSpecsText().c_str()},
    });
}

bool SendErrorReport(HttpClient& client)
{
    const std::string body = BuildErrorReportBody(ReadTextFile(kFatalErrorLogFile));
    return client.PostForm(HttpClient::GetErrorReportServer(), kErrorReportPath, body);
}

bool SendErrorReport()
{
    HttpClient client;
    return SendErrorReport(client);
}
