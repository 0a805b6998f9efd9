/*
 * Writes and reads one product state's registry key under HKEY_LOCAL_MACHINE, created fresh on
 * construction and deleted with everything in it on destruction.
 */
#include "test_installation.h"

TestInstallation::TestInstallation(const std::string& product, const std::string& state)
    : keyPath_("SOFTWARE\\Quorvel\\" + product + "\\" + state) {
    // Removes what an earlier run left, so every test starts from an empty key.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath_.c_str());
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

TestInstallation::~TestInstallation() {
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath_.c_str());
    // Refused while the product has another state: that one is not ours.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, productKeyPath().c_str());
}

void TestInstallation::setText(const char* name, const std::string& value) {
    // The size counts the terminating null, as REG_SZ data holds it.
    RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void TestInstallation::setBinaryByte(const char* name, BYTE value) {
    RegSetValueExA(key_, name, 0, REG_BINARY, &value, 1);
}

void TestInstallation::setDword(const char* name, DWORD value) {
    RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::string TestInstallation::text(const char* name) const {
    char value[256] = {};
    DWORD size = sizeof value;
    // A value longer than the 256-byte buffer fails to read and so also gives empty.
    return RegGetValueA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) ==
                   ERROR_SUCCESS
               ? value
               : "";
}

DWORD TestInstallation::number(const char* name) const {
    DWORD value = 0;
    DWORD size = sizeof value;
    // A missing value and a stored 0 both give 0.
    return RegGetValueA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                   ERROR_SUCCESS
               ? value
               : 0;
}
