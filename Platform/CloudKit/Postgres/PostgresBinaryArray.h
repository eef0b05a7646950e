#pragma once

#include <cstddef>
#include <cstdint>
#include <pqxx/pqxx>
#include <string>

namespace platform::cloudkit {

// A one-dimensional array parameter in PostgreSQL's binary form, sent as is:
// the database copies each element instead of parsing a text literal, so a
// call's archives cross neither as hex nor through the array parser. The
// statement must name the parameter's array type ($4::bytea[]), as the
// database reads the bytes by that type's element.
class PostgresBinaryArray {
public:
    enum class Element : std::uint32_t { boolean = 16, bytea = 17, bigint = 20 };

    PostgresBinaryArray(Element element, std::size_t count);

    void add(const void* bytes, std::size_t size);
    template <class Bytes> void add(const Bytes& bytes) { add(bytes.data(), bytes.size()); }
    void add(std::int64_t value);
    void add(bool value);
    void addNull();

    // The parameter, once every element the constructor counted is in.
    pqxx::binarystring parameter() const;

private:
    void put(std::uint32_t value);

    std::size_t count_;
    std::size_t added_ = 0;
    std::string bytes_;
};

} // namespace platform::cloudkit
