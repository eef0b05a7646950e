#include "Platform/Foundation/Sha256.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform {

namespace {
// Fetched once, with one context per thread: the one-shot SHA256() looks the
// implementation up and makes a context on every call, which costs several
// times the hashing of a short text.
EVP_MD_CTX& freshContext() {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!method)
        throw std::runtime_error("SHA-256 is not available");
    thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                                  EVP_MD_CTX_free);
    if (!context || !EVP_DigestInit_ex2(context.get(), method, nullptr))
        throw std::runtime_error("SHA-256 failed");
    return *context;
}
} // namespace

Sha256Digest sha256(std::string_view bytes) {
    EVP_MD_CTX& context = freshContext();
    Sha256Digest digest{};
    if (!EVP_DigestUpdate(&context, bytes.data(), bytes.size()) ||
        !EVP_DigestFinal_ex(&context, digest.data(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string lowerHex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    appendLowerHex(text, bytes, count);
    return text;
}

void appendLowerHex(std::string& text, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    const std::size_t start = text.size();
    text.resize(start + count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text[start + 2 * i] = digits[bytes[i] >> 4];
        text[start + 2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

std::string sha256Hex(std::string_view bytes) {
    const auto digest = sha256(bytes);
    return lowerHex(digest.data(), digest.size());
}

} // namespace platform
