#pragma once

#include <string>

namespace framework {

// What was wrong with a server's certificate, as bits; none set means it was trusted.
enum CertificateProblem : unsigned {
    kUntrustedIssuer = 1u << 0,
    kWrongHost = 1u << 1,
    kNotYetValid = 1u << 2,
    kExpired = 1u << 3,
    kRevoked = 1u << 4,
    kInsecureAlgorithm = 1u << 5,
    kOtherProblem = 1u << 6,
};

// Why a top-level load failed, as far as the engine tells.
enum class LoadFailureKind {
    Refused,      // the server refused the connection
    UnknownHost,  // the host name did not resolve
    TimedOut,
    Certificate,  // the server's certificate was not accepted
    Network,      // any other network failure
    Other,
};

struct LoadFailure {
    std::string url;
    LoadFailureKind kind = LoadFailureKind::Other;
    // The engine's own text; none for a certificate, whose problems say why.
    std::string message;
    unsigned certificate_problems = 0;
};

// A top-level document that has begun to show.
struct LoadCommit {
    std::string url;
    // Whether it came over TLS, and what was wrong with the certificate if so.
    bool encrypted = false;
    unsigned certificate_problems = 0;
    // It answered a form's POST, so showing it again sends the form data again.
    bool form_submission = false;
};

}  // namespace framework
