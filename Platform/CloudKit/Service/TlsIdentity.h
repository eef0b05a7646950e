#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform::cloudkit {

class TlsIdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's TLS key and certificate, as files, and the pin devices check:
// the SHA-256 of the certificate's public key (its DER SubjectPublicKeyInfo),
// so a renewed certificate on the same key still matches.
struct TlsIdentity {
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
    std::string publicKeyPin; // 64 lower-case hex digits

    // The given files; throws TlsIdentityError when they cannot be read.
    static TlsIdentity load(std::filesystem::path certificate, std::filesystem::path privateKey);
    // key.pem and certificate.pem in the folder, made at the first start: a
    // P-256 key (readable by the owner only) and a self-signed certificate.
    static TlsIdentity loadOrCreate(const std::filesystem::path& folder);
};

} // namespace platform::cloudkit
