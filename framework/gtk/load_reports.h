#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/page_reports.h"

namespace framework::gtk {

unsigned certificate_problems(GTlsCertificateFlags flags);

// The engine's failure of a top-level load, in the framework's words.
LoadFailure describe_failure(const char* uri, const GError* error);

// Whether a load-failed report stands for a failure the user should see: not a stop, nor a
// navigation the program or a download took over.
bool is_shown_failure(const GError* error);

// Certificates accepted in spite of their problems, each for one host, until the program ends.
// The engine trusts them from then on, so a later page reports these problems from here.
class AllowedCertificates {
public:
    static void allow(WebKitWebContext* context, GTlsCertificate* certificate,
                      const std::string& host, unsigned problems);
    // The problems recorded when the certificate was allowed for the host, or 0.
    static unsigned problems_of(GTlsCertificate* certificate, const std::string& host);
};

// The host name of an address, or the empty text.
std::string host_of(const char* uri);

}  // namespace framework::gtk
