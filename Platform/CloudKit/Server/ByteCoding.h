#pragma once

#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloudkit {

// Bytes that are not a valid archive of what the reader expects.
class ArchiveDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The compact binary form of archives, tokens and cursors: unsigned integers
// as variable-length quantities, texts and bytes length-prefixed, doubles as
// their eight bytes.
class ByteWriter {
public:
    explicit ByteWriter(std::size_t expectedSize = 64) { bytes_.reserve(expectedSize); }

    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void flag(bool value) { byte(value ? 1 : 0); }
    void unsignedNumber(std::uint64_t value);
    void signedNumber(std::int64_t value);
    void realNumber(double value);
    void text(std::string_view value);
    void data(std::span<const std::uint8_t> value);
    void optionalText(const std::optional<std::string>& value);
    // A text that tends to repeat within one archive (zone and owner names):
    // written once, then as a back-reference. It must outlive the writer.
    void sharedText(std::string_view value);
    void optionalSharedText(const std::optional<std::string>& value);

    // What write adds, as length-prefixed bytes of their own (as data() writes
    // them) with a table of shared texts of their own, written in place.
    template <class Write> void nested(const Write& write) {
        const auto start = beginNested();
        auto outerShared = std::move(shared_);
        shared_.clear();
        write(*this);
        shared_ = std::move(outerShared);
        endNested(start);
    }

    const Data& bytes() const { return bytes_; }
    Data take() { return std::move(bytes_); }

private:
    std::size_t beginNested();
    void endNested(std::size_t start);

    Data bytes_;
    std::vector<std::string_view> shared_;
};

class ByteReader {
public:
    // Reads the bytes in place: they must outlive the reader.
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t byte();
    bool flag();
    std::uint64_t unsignedNumber();
    std::int64_t signedNumber();
    double realNumber();
    std::string text();
    // The text in place, valid while the bytes are.
    std::string_view textView();
    Data data();
    // The bytes in place, valid while the bytes read are.
    std::span<const std::uint8_t> dataView();
    void skipData();
    std::optional<std::string> optionalText();
    std::string sharedText();
    std::string_view sharedTextView();
    std::optional<std::string> optionalSharedText();
    // A count of items still to read, bounded by the bytes left.
    std::size_t count();

    bool atEnd() const { return position_ == bytes_.size(); }
    // Fails unless every byte was read.
    void expectEnd() const;

private:
    void need(std::size_t count) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::vector<std::string_view> shared_; // views into bytes_
};

} // namespace platform::cloudkit
