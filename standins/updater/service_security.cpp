#include "service_security.h"

namespace {

// RP is SERVICE_START, LC SERVICE_QUERY_STATUS: the host's relauncher reads
// whether the update it handed over was applied.
constexpr char kServiceSecurity[] =
    "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;RPLC;;;IU)";

}  // namespace

std::vector<BYTE> updaterServiceSecurity() { return securityDescriptorOf(kServiceSecurity); }
