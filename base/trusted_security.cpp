/*
 * Decides whether an object's owner and access list leave it to trusted accounts only. Each of the
 * three public checks calls onlyTrustedHold with its own set of rights. That function requires a
 * trusted owner and a present access list. It then walks every entry and fails on any allowed
 * entry that grants one of those rights to an untrusted account. securityOf, securityDescriptorOf
 * and ownAccount copy what the system allocates into byte vectors and free the original, so
 * callers handle plain buffers.
 */
#include "trusted_security.h"

#include <aclapi.h>
#include <sddl.h>


namespace {


// Every right that alters content, attributes, entries, rights or owner; onlyTrustedMayChange
// tests allowed entries against this set.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

// Builds the well-known SID without a domain into a stack buffer of the largest SID size; the
// answer is false when it cannot be built.
bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// Changes only the system's own installer service makes (it owns the
// programs folder on Windows).
constexpr char kTrustedInstallerSid[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// What lets an account swap a folder on the way, or an entry in it, for its own.
constexpr ACCESS_MASK kReplaceRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL;

// The SID text is converted on each call and freed by UniqueLocalMemory; a failed conversion
// counts as not trusted.
bool isTrustedInstaller(PSID sid) {
    PSID installer = nullptr;
    if (!ConvertStringSidToSidA(kTrustedInstallerSid, &installer))
        return false;
    const UniqueLocalMemory owned(installer);
    return EqualSid(sid, installer) != FALSE;
}

// A null trustedAccount leaves only the fixed accounts trusted.
bool isTrusted(PSID sid, const void* trustedAccount) {
    // CREATOR OWNER stands for whoever creates an entry inside: in a folder
    // only trusted accounts can write to, one of them.
    return isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || isTrustedInstaller(sid) ||
           (trustedAccount && EqualSid(sid, const_cast<void*>(trustedAccount)));
}

// Whether only trusted accounts own the object and hold any of `rights`;
// entries that only pass to what is created inside count unless `ownOnly`.
bool onlyTrustedHold(const void* descriptor, const void* trustedAccount, ACCESS_MASK rights, bool ownOnly) {
    PSECURITY_DESCRIPTOR security = const_cast<void*>(descriptor);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!security || !GetSecurityDescriptorOwner(security, &owner, &defaulted) || !owner ||
        !isTrusted(owner, trustedAccount))
        return false;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // A descriptor without an access list is refused, since such an object lets every account
    // change it.
    if (!GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted) || !present || !dacl)
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(entry);
        // Denied entries only take rights away, so skipping them can never hide a right granted to
        // an untrusted account.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || (ownOnly && (header->AceFlags & INHERIT_ONLY_ACE)))
            continue;
        // Any other kind of entry may grant what cannot be read here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // Example: an allowed entry giving Users FILE_WRITE_DATA and FILE_APPEND_DATA fails
        // onlyTrustedMayChange but passes onlyTrustedMayReplace, whose rights include neither. For
        // onlyTrustedMayOpen every bit counts, so any allowed entry for an untrusted account
        // fails.
        if ((allowed->Mask & rights) && !isTrusted(&allowed->SidStart, trustedAccount))
            return false;
    }
    return true;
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

// Only the owner and access list are requested; the bytes are copied by the descriptor's own
// length before the system's buffer is freed.
std::vector<BYTE> securityOf(HANDLE object, SE_OBJECT_TYPE type) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    const UniqueLocalMemory owned(descriptor);
    const BYTE* bytes = static_cast<const BYTE*>(descriptor);
    return std::vector<BYTE>(bytes, bytes + GetSecurityDescriptorLength(descriptor));
}

std::vector<BYTE> ownAccount() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return {};
    const UniqueKernelHandle token(opened);
    DWORD size = 0;
    // This first call only reports the size needed; a size of zero means the token could not be
    // queried, and the answer is empty.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> accountStandingForFileOwners() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine is recognised by ntdll exporting wine_get_version; only there does the program's own
    // account stand in as the file owner.
    const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine ? ownAccount() : std::vector<BYTE>();
}

bool onlyTrustedMayChange(const void* descriptor, const void* trustedAccount) {
    return onlyTrustedHold(descriptor, trustedAccount, kChangeRights, false);
}

bool onlyTrustedMayReplace(const void* descriptor, const void* trustedAccount) {
    return onlyTrustedHold(descriptor, trustedAccount, kReplaceRights, true);
}

bool onlyTrustedMayOpen(const void* descriptor) {
    return onlyTrustedHold(descriptor, nullptr, ~ACCESS_MASK(0), false);
}
