#pragma once
// The registry configuration of an installation, written for one test under
// a product name of its own and removed again afterwards, the product's own
// key too once no other state of it is left there.
#include <windows.h>

#include <string>

class TestInstallation {
public:
    explicit TestInstallation(const std::string& product, const std::string& state = "production");
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    void setText(const char* name, const std::string& value);
    void setBinaryByte(const char* name, BYTE value);
    void setDword(const char* name, DWORD value);

    // What the key holds now (an updater may have written it): a text value,
    // empty when there is none; a number, 0 when there is none.
    std::string text(const char* name) const;
    DWORD number(const char* name) const;

    const std::string& keyPath() const { return keyPath_; }
    // The product's key, which holds the state's.
    std::string productKeyPath() const { return keyPath_.substr(0, keyPath_.find_last_of('\\')); }

private:
    std::string keyPath_;
    HKEY key_ = nullptr;
};
