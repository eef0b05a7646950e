/*
 * Turns numbers, texts and byte runs into a compact byte stream and reads them back. The stream
 * carries no type marks, so a reader must make the calls in the order the writer made them. Both
 * sides build the same table of shared texts as they go, which is what gives a back-reference its
 * meaning. The reader checks the bytes left before it moves its position and throws
 * ArchiveDecodingError on input it cannot accept.
 */
#include "Platform/CloudKit/Server/ByteCoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::cloudkit {

// Seven bits a byte, lowest first, the top bit meaning that more follow: 300 becomes 0xAC 0x02,
// and zero still takes one byte.
void ByteWriter::unsignedNumber(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
}

// The sign moves to the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3.
void ByteWriter::signedNumber(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    unsignedNumber(value < 0 ? ~(bits << 1) : bits << 1);
}

void ByteWriter::realNumber(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        bytes_.push_back(static_cast<std::uint8_t>(bits));
}

void ByteWriter::text(std::string_view value) {
    unsignedNumber(value.size());
    // Byte pointers, not the text's own iterators: those convert one character at a time.
    const auto* first = reinterpret_cast<const std::uint8_t*>(value.data());
    bytes_.insert(bytes_.end(), first, first + value.size());
}

void ByteWriter::data(std::span<const std::uint8_t> value) {
    unsignedNumber(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void ByteWriter::optionalText(const std::optional<std::string>& value) {
    flag(value.has_value());
    if (value)
        text(*value);
}

// Zero announces a new text, any other number is a table position plus one: zones a, b, a are
// written as 0 a, 0 b, 1.
void ByteWriter::sharedText(std::string_view value) {
    for (std::size_t i = 0; i < shared_.size(); ++i)
        if (shared_[i] == value) {
            unsignedNumber(i + 1);
            return;
        }
    unsignedNumber(0);
    text(value);
    shared_.push_back(value);
}

void ByteWriter::optionalSharedText(const std::optional<std::string>& value) {
    flag(value.has_value());
    if (value)
        sharedText(*value);
}

namespace {
// Room kept for a nested run's length: two bytes hold any below 16 KiB.
constexpr std::size_t keptLengthBytes = 2;
} // namespace

// Returns where the content starts, just past the room kept; endNested needs exactly that position
// to find the length again.
std::size_t ByteWriter::beginNested() {
    bytes_.resize(bytes_.size() + keptLengthBytes);
    return bytes_.size();
}

void ByteWriter::endNested(std::size_t start) {
    std::uint8_t length[10];
    std::size_t lengthBytes = 0;
    for (auto value = static_cast<std::uint64_t>(bytes_.size() - start);; value >>= 7) {
        length[lengthBytes++] = static_cast<std::uint8_t>(value >= 0x80 ? (value | 0x80) : value);
        if (value < 0x80)
            break;
    }
    // The content moves only when its length does not fit two bytes exactly: 5 bytes need one, so
    // the spare is erased; 20000 need three, so one is inserted.
    const auto lengthStart = static_cast<std::ptrdiff_t>(start - keptLengthBytes);
    if (lengthBytes < keptLengthBytes)
        bytes_.erase(bytes_.begin() + lengthStart,
                     bytes_.begin() + lengthStart +
                         static_cast<std::ptrdiff_t>(keptLengthBytes - lengthBytes));
    else if (lengthBytes > keptLengthBytes)
        bytes_.insert(bytes_.begin() + lengthStart, lengthBytes - keptLengthBytes, 0);
    std::copy(length, length + lengthBytes, bytes_.begin() + lengthStart);
}

void ByteReader::need(std::size_t count) const {
    // Subtracting cannot wrap, since position_ never passes the size; adding count to position_
    // could.
    if (bytes_.size() - position_ < count)
        throw ArchiveDecodingError("archive ends early");
}

std::uint8_t ByteReader::byte() {
    need(1);
    return bytes_[position_++];
}

bool ByteReader::flag() {
    const auto value = byte();
    if (value > 1)
        throw ArchiveDecodingError("archive holds an invalid flag");
    return value == 1;
}

std::uint64_t ByteReader::unsignedNumber() {
    std::uint64_t value = 0;
    // Ten bytes at most, with shifts 0 to 63; a tenth byte that still announces another ends in
    // the error below.
    for (int shift = 0; shift < 64; shift += 7) {
        const auto next = byte();
        value |= static_cast<std::uint64_t>(next & 0x7f) << shift;
        if ((next & 0x80) == 0)
            return value;
    }
    throw ArchiveDecodingError("archive holds an overlong number");
}

std::int64_t ByteReader::signedNumber() {
    const auto bits = unsignedNumber();
    return static_cast<std::int64_t>((bits & 1) ? ~(bits >> 1) : bits >> 1);
}

double ByteReader::realNumber() {
    // Checked once for all eight, because the loop indexes the bytes directly.
    need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes_[position_ + i];
    position_ += 8;
    return std::bit_cast<double>(bits);
}

std::string ByteReader::text() {
    const auto size = count();
    std::string value(reinterpret_cast<const char*>(bytes_.data()) + position_, size);
    position_ += size;
    return value;
}

std::string_view ByteReader::textView() {
    const auto size = count();
    const std::string_view value(reinterpret_cast<const char*>(bytes_.data()) + position_, size);
    position_ += size;
    return value;
}

void ByteReader::skipData() {
    position_ += count();
}

Data ByteReader::data() {
    const auto view = dataView();
    return Data(view.begin(), view.end());
}

std::span<const std::uint8_t> ByteReader::dataView() {
    const auto size = count();
    const auto view = bytes_.subspan(position_, size);
    position_ += size;
    return view;
}

std::optional<std::string> ByteReader::optionalText() {
    if (!flag())
        return std::nullopt;
    return text();
}

std::string ByteReader::sharedText() {
    return std::string(sharedTextView());
}

// New texts join the table in reading order, so passing over one with skipData would shift the
// references after it.
std::string_view ByteReader::sharedTextView() {
    const auto reference = unsignedNumber();
    if (reference == 0) {
        shared_.push_back(textView());
        return shared_.back();
    }
    if (reference > shared_.size())
        throw ArchiveDecodingError("archive refers to a text it does not hold");
    return shared_[reference - 1];
}

std::optional<std::string> ByteReader::optionalSharedText() {
    if (!flag())
        return std::nullopt;
    return sharedText();
}

// The bound lets callers slice or allocate by the result: a damaged length fails here instead of
// asking for a huge buffer.
std::size_t ByteReader::count() {
    const auto value = unsignedNumber();
    if (value > bytes_.size() - position_)
        throw ArchiveDecodingError("archive holds a count beyond its end");
    return static_cast<std::size_t>(value);
}

void ByteReader::expectEnd() const {
    if (!atEnd())
        throw ArchiveDecodingError("archive has trailing bytes");
}

} // namespace platform::cloudkit
