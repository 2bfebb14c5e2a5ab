#include "framework/gtk/load_reports.h"

#include <libsoup/soup.h>

#include <vector>

#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {

unsigned certificate_problems(GTlsCertificateFlags flags) {
    unsigned problems = 0;
    if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
        problems |= kUntrustedIssuer;
    if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY)
        problems |= kWrongHost;
    if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED)
        problems |= kNotYetValid;
    if (flags & G_TLS_CERTIFICATE_EXPIRED)
        problems |= kExpired;
    if (flags & G_TLS_CERTIFICATE_REVOKED)
        problems |= kRevoked;
    if (flags & G_TLS_CERTIFICATE_INSECURE)
        problems |= kInsecureAlgorithm;
    if (flags & G_TLS_CERTIFICATE_GENERIC_ERROR)
        problems |= kOtherProblem;
    return problems;
}

bool is_shown_failure(const GError* error) {
    if (!error) {
        return false;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return error->code != WEBKIT_NETWORK_ERROR_CANCELLED;
    }
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR) {
        return false;
    }
    return !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

LoadFailure describe_failure(const char* uri, const GError* error) {
    LoadFailure failure;
    failure.url = uri ? uri : "";
    failure.message = error && error->message ? error->message : "";
    if (!error) {
        return failure;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                failure.kind = LoadFailureKind::Refused;
                return failure;
            case G_IO_ERROR_TIMED_OUT:
                failure.kind = LoadFailureKind::TimedOut;
                return failure;
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
                failure.kind = LoadFailureKind::UnknownHost;
                return failure;
            default:
                failure.kind = LoadFailureKind::Network;
                return failure;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) {
        failure.kind = LoadFailureKind::UnknownHost;
        return failure;
    }
    if (error->domain == G_TLS_ERROR) {
        failure.kind = LoadFailureKind::Certificate;
        failure.certificate_problems = kOtherProblem;
        return failure;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR || error->domain == SOUP_SESSION_ERROR) {
        failure.kind = LoadFailureKind::Network;
    }
    return failure;
}

namespace {

struct Allowed {
    GObjectPtr<GTlsCertificate> certificate;
    std::string host;
    unsigned problems;
};

// UI thread only, like every engine object.
std::vector<Allowed>& allowed_list() {
    static auto* list = new std::vector<Allowed>();
    return *list;
}

}  // namespace

void AllowedCertificates::allow(WebKitWebContext* context, GTlsCertificate* certificate,
                                const std::string& host, unsigned problems) {
    expect_ui_thread("The allowed certificates");
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    if (problems_of(certificate, host) == 0) {
        allowed_list().push_back(
            Allowed{GObjectPtr<GTlsCertificate>::ref(certificate), host, problems});
    }
}

unsigned AllowedCertificates::problems_of(GTlsCertificate* certificate, const std::string& host) {
    expect_ui_thread("The allowed certificates");
    if (!certificate) {
        return 0;
    }
    for (const auto& entry : allowed_list()) {
        if (entry.host == host && g_tls_certificate_is_same(entry.certificate.get(), certificate)) {
            return entry.problems;
        }
    }
    return 0;
}

std::string host_of(const char* uri) {
    if (!uri) {
        return {};
    }
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) {
        return {};
    }
    const char* host = g_uri_get_host(parsed);
    std::string result = host ? host : "";
    g_uri_unref(parsed);
    return result;
}

}  // namespace framework::gtk
