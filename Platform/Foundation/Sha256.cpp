#include "Platform/Foundation/Sha256.h"

#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

Sha256Digest sha256ThroughOpenSsl(std::string_view bytes) {
    EVP_MD_CTX& context = freshContext();
    Sha256Digest digest{};
    if (!EVP_DigestUpdate(&context, bytes.data(), bytes.size()) ||
        !EVP_DigestFinal_ex(&context, digest.data(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

#if defined(__x86_64__)
// Texts up to this size are hashed here with the processor's SHA instructions:
// for the short texts that keys hash, OpenSSL's setting up and finishing of a
// digest costs many times the hashing itself.
constexpr std::size_t shortText = 1024;

alignas(16) constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The state as the SHA instructions hold it: ABEF and CDGH.
struct ShaState {
    __m128i abef;
    __m128i cdgh;
};

__attribute__((target("sha,sse4.1"))) void compress(ShaState& state, const std::uint8_t* block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const ShaState saved = state;
    __m128i words[4];
    for (int group = 0; group < 16; ++group) {
        __m128i& current = words[group % 4];
        if (group < 4)
            current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)),
                                       byteSwap);
        __m128i sum = _mm_add_epi32(
            current, _mm_load_si128(reinterpret_cast<const __m128i*>(roundConstants + 4 * group)));
        state.cdgh = _mm_sha256rnds2_epu32(state.cdgh, state.abef, sum);
        sum = _mm_shuffle_epi32(sum, 0x0E);
        state.abef = _mm_sha256rnds2_epu32(state.abef, state.cdgh, sum);
        // The schedule: each group's words come from the four groups before it.
        __m128i& previous = words[(group + 3) % 4];
        if (group >= 3 && group <= 14) {
            __m128i& next = words[(group + 1) % 4];
            next = _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4));
            next = _mm_sha256msg2_epu32(next, current);
        }
        if (group >= 1 && group <= 12)
            previous = _mm_sha256msg1_epu32(previous, current);
    }
    state.abef = _mm_add_epi32(state.abef, saved.abef);
    state.cdgh = _mm_add_epi32(state.cdgh, saved.cdgh);
}

__attribute__((target("sha,sse4.1"))) Sha256Digest sha256WithShaInstructions(std::string_view bytes) {
    // H0 as ABEF and CDGH.
    ShaState state{_mm_set_epi32(0x6a09e667, 0xbb67ae85, 0x510e527f, 0x9b05688c),
                   _mm_set_epi32(0x3c6ef372, 0xa54ff53a, 0x1f83d9ab, 0x5be0cd19)};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    for (; left >= 64; left -= 64, data += 64)
        compress(state, data);
    // The rest, the 0x80 byte, zeros and the length in bits: one block or two.
    std::uint8_t tail[128] = {};
    if (left > 0) // an empty text may have no bytes to point at
        std::memcpy(tail, data, left);
    tail[left] = 0x80;
    const std::size_t tailSize = left < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t offset = 0; offset < tailSize; offset += 64)
        compress(state, tail + offset);
    // Back to A..H, each word big-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i feba = _mm_shuffle_epi32(state.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(state.cdgh, 0xB1);
    const __m128i dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    const __m128i hgfe = _mm_alignr_epi8(dchg, feba, 8);
    Sha256Digest digest{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.data()), _mm_shuffle_epi8(dcba, byteSwap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest.data() + 16), _mm_shuffle_epi8(hgfe, byteSwap));
    return digest;
}

bool hasShaInstructions() {
    static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif
} // namespace

Sha256Digest sha256(std::string_view bytes) {
#if defined(__x86_64__)
    if (bytes.size() <= shortText && hasShaInstructions())
        return sha256WithShaInstructions(bytes);
#endif
    return sha256ThroughOpenSsl(bytes);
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
