/*
 * Compares the SHA-256 functions with fixed digests, then with OpenSSL over a range of lengths.
 * The raw digest and its hex form are also checked against each other.
 */
#include "Platform/Foundation/Sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

TEST(Sha256Test, KnownVectors) {
    const struct {
        // A std::string and not a C string, because one input is a single NUL byte, which must
        // count as one byte and not as the end.
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1, '\0'), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sha256Hex(c.bytes), c.hex) << c.bytes.substr(0, 10);
}

TEST(Sha256Test, DigestBytesMatchTheirHex) {
    const auto digest = platform::sha256("abc");
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    EXPECT_EQ(platform::lowerHex(digest.data(), digest.size()), platform::sha256Hex("abc"));
}

TEST(Sha256Test, AgreesWithOpenSslAcrossBlockBoundaries) {
    // Every length through three blocks and past the short texts hashed
    // without OpenSSL, so that each way of padding is compared.
    std::string bytes;
    // The text grows by one byte at the end of each pass, so bytes.size() equals length here and
    // the first pass hashes nothing.
    for (std::size_t length = 0; length <= 1100; ++length) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        ASSERT_TRUE(context);
        platform::Sha256Digest expected{};
        ASSERT_TRUE(EVP_DigestInit_ex(context, EVP_sha256(), nullptr));
        ASSERT_TRUE(EVP_DigestUpdate(context, bytes.data(), bytes.size()));
        ASSERT_TRUE(EVP_DigestFinal_ex(context, expected.data(), nullptr));
        EVP_MD_CTX_free(context);
        EXPECT_EQ(platform::sha256(bytes), expected) << length << " bytes";
        // Neighbouring bytes differ by 131 modulo 256 (7, 138, 13, ...), so a swapped or skipped
        // byte shows up in the digest.
        bytes.push_back(static_cast<char>(length * 131 + 7));
    }
}
