#include "Tandri/Settings/IcpFiling.h"

namespace tandri {

const std::string& icpFilingLookupURL() {
    static const std::string url = "https://beian.miit.gov.cn/";
    return url;
}

} // namespace tandri
