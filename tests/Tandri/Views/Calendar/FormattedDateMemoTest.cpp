#include "Tandri/Views/Calendar/FormattedDateMemo.h"

#include "CalendarViewFixture.h"
#include "Tandri/Calendar/DateFormatterCache.h"

#include <cmath>
#include <limits>

using namespace tandri;

namespace {

class FormattedDateMemoTest : public CalendarViewFixture {};

// Each formatter keeps its own texts: one instant asked of the device's
// English and Chinese times gives each its own, again on the second ask.
TEST_F(FormattedDateMemoTest, EachFormatterKeepsItsOwnTexts) {
    FormattedDateMemo memo;
    const platform::Date instants[] = {at(2026, 3, 11, 9, 30), at(2026, 3, 11, 23, 5),
                                       platform::Date{std::numeric_limits<double>::quiet_NaN()}};
    for (const char* locale : {"en_US", "zh_CN", "en_US"})
        for (const platform::Date instant : instants) {
            const auto& formatter = lookUpTemplateDateFormatter("jmm", locale, *calendar);
            EXPECT_EQ(memo.string(formatter, instant), formatter.string(instant)) << locale;
            EXPECT_EQ(memo.string(formatter, instant), formatter.string(instant)) << locale << ", kept";
        }
}

} // namespace
