#pragma once
// The error report: the fatal-error log, the statistics and hardware texts
// and both identifiers posted as a form to the error-report server (the
// "ErrorReportServer" setting). Nothing in the game sends it.

#include "common/String.h"

#include <string>

class HttpClient;

constexpr const char* kErrorReportPath = "/rpc.php?a=submit_kv_error";

// "version=1.8&guid=<run>&hw_guid=<installation>&errors=<log>&stats=<statistics>
// &hw_specs=<hardware>", every value URL-encoded so that no text can add or
// break a field.
std::string BuildErrorReportBody(const String& errors);

// Posts the body with the log read from "FatalErrors.log"; the outcome is
// only returned, never acted on.
bool SendErrorReport(HttpClient& client);
bool SendErrorReport();
