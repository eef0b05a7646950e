/*
 * Each function returns a reference to one function-local static string, built on first call and
 * kept until exit.
 */
#include "Tandri/Settings/IcpFiling.h"

namespace tandri {

const std::string& icpFilingLookupURL() {
    static const std::string url = "https://beian.miit.gov.cn/";
    return url;
}

const std::string& icpFilingNumber() {
    static const std::string number = "沪ICP备2026004217号-2A";
    return number;
}

} // namespace tandri
