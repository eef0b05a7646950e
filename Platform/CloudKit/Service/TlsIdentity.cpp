/*
 * Loads the server's certificate and key paths and derives the pin from the certificate, making
 * both files first if either is missing. A new pair goes to disk through writeFile and is then
 * read back by load, so new and old identities take the same path. OpenSSL and stdio objects sit
 * in owning pointers, which free them when a step throws.
 */
#include "Platform/CloudKit/Service/TlsIdentity.h"

#include "Platform/Foundation/Sha256.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace platform::cloudkit {

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// 10 * 365 * 86400 = 315,360,000 seconds: leap days are not counted, and the value fits a 32-bit
// long.
constexpr long tenYearsSeconds = 10L * 365 * 24 * 3600;

std::string pinOf(X509* certificate) {
    // The key is borrowed from the certificate and must not be freed here.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below.
    const int length = key ? i2d_PUBKEY(key, &der) : -1;
    if (length <= 0)
        throw TlsIdentityError("the certificate has no public key");
    std::string pin = sha256Hex(std::string_view(reinterpret_cast<const char*>(der), std::size_t(length)));
    OPENSSL_free(der);
    return pin;
}

// Written under a temporary name with the given mode and renamed, so no
// partly written key or certificate is ever in place.
template <class Write> void writeFile(const std::filesystem::path& path, mode_t mode, const Write& write) {
    // The draft lies in the target's own folder, so the rename stays within one file system and
    // replaces the target in one step.
    const auto draft = path.string() + ".new";
    const int descriptor = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (descriptor < 0)
        throw TlsIdentityError("cannot write " + draft);
    File file(::fdopen(descriptor, "w"));
    // Until fdopen succeeds the descriptor is ours to close; afterwards the File closes it.
    if (!file) {
        ::close(descriptor);
        throw TlsIdentityError("cannot write " + draft);
    }
    // The flush must come before fsync, which only reaches what has already left the stdio buffer.
    if (!write(file.get()) || std::fflush(file.get()) != 0 || ::fsync(descriptor) != 0)
        throw TlsIdentityError("cannot write " + draft);
    file.reset();
    std::filesystem::rename(draft, path);
}

void create(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath) {
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate)
        throw TlsIdentityError("cannot make a TLS key");
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), tenYearsSeconds);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("tandri-cloud"), -1, -1, 0);
    // Issuer and subject are the same name because the certificate signs itself. Signing comes
    // last, since the signature covers the fields set above.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        throw TlsIdentityError("cannot sign the TLS certificate");
    // The key goes first: a first start cut short here leaves no certificate, so the next
    // loadOrCreate makes the pair anew.
    writeFile(keyPath, 0600, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    writeFile(certificatePath, 0644,
              [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()) == 1; });
}
} // namespace

TlsIdentity TlsIdentity::load(std::filesystem::path certificate, std::filesystem::path privateKey) {
    File file(std::fopen(certificate.c_str(), "r"));
    if (!file)
        throw TlsIdentityError("cannot read the certificate " + certificate.string());
    Certificate read(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!read)
        throw TlsIdentityError("not a PEM certificate: " + certificate.string());
    if (::access(privateKey.c_str(), R_OK) != 0)
        throw TlsIdentityError("cannot read the key " + privateKey.string());
    return TlsIdentity{std::move(certificate), std::move(privateKey), pinOf(read.get())};
}

TlsIdentity TlsIdentity::loadOrCreate(const std::filesystem::path& folder) {
    const auto certificate = folder / "certificate.pem";
    const auto key = folder / "key.pem";
    // If just one file is missing, both are made again, and the new key brings a new pin.
    if (!std::filesystem::exists(certificate) || !std::filesystem::exists(key)) {
        std::filesystem::create_directories(folder);
        create(certificate, key);
    }
    return load(certificate, key);
}

} // namespace platform::cloudkit
