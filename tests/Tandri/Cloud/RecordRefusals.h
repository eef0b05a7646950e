#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace tandri::test_support {

inline const platform::Date nanDate{std::numeric_limits<double>::quiet_NaN()};
inline const platform::Date infiniteDate{std::numeric_limits<double>::infinity()};

// One way to spoil a readable record, and the key its reader must report.
struct RecordDamage {
    std::string name;
    std::function<void(platform::cloudkit::Record&)> damage;
    std::string key;
};

// Each damage applied to a copy of the readable record must make the reader
// throw missingField with the damage's key.
template <class Reader>
void expectRefusals(Reader read, const platform::cloudkit::Record& readable,
                    const std::vector<RecordDamage>& cases) {
    for (const auto& c : cases) {
        auto record = readable;
        c.damage(record);
        try {
            read(record);
            ADD_FAILURE() << c.name << " was read";
        } catch (const CloudKitRecordMappingError& error) {
            EXPECT_EQ(error, CloudKitRecordMappingError::missingField(c.key)) << c.name;
        }
    }
}

} // namespace tandri::test_support
