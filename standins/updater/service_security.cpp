#include "service_security.h"

#include <sddl.h>


namespace {

// RP is SERVICE_START.
constexpr char kServiceSecurity[] =
    "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;RP;;;IU)";

constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

bool isTrusted(PSID sid, const void* trustedAccount) {
    // CREATOR OWNER stands for whoever creates an entry inside: in a folder
    // only trusted accounts can write to, one of them.
    return isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) ||
           (trustedAccount && EqualSid(sid, const_cast<void*>(trustedAccount)));
}

}  // namespace

std::vector<BYTE> securityDescriptorOf(const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &made, &size))
        return {};
    const UniqueLocalMemory descriptor(made);
    const BYTE* bytes = static_cast<const BYTE*>(descriptor.get());
    return std::vector<BYTE>(bytes, bytes + size);
}

std::vector<BYTE> updaterServiceSecurity() { return securityDescriptorOf(kServiceSecurity); }

bool onlyTrustedMayChange(const void* descriptor, const void* trustedAccount) {
    PSECURITY_DESCRIPTOR security = const_cast<void*>(descriptor);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!security || !GetSecurityDescriptorOwner(security, &owner, &defaulted) || !owner ||
        !isTrusted(owner, trustedAccount))
        return false;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted) || !present || !dacl)
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const BYTE type = static_cast<ACE_HEADER*>(entry)->AceType;
        if (type == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Any other kind of entry may grant what cannot be read here.
        if (type != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChangeRights) && !isTrusted(&allowed->SidStart, trustedAccount))
            return false;
    }
    return true;
}
