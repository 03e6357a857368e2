#pragma once
// Points HKEY_CLASSES_ROOT of this process at a scratch key, so that a test
// can register and unregister without touching the prefix's real classes.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace test {

class RegistrySandbox {
public:
    RegistrySandbox() {
        name_ = L"Software\\TolvexTests\\Sandbox" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        LSTATUS status =
            RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr);
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, root_), ERROR_SUCCESS);
    }
    ~RegistrySandbox() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    HKEY root() const { return root_; }

private:
    std::wstring name_;
    HKEY root_ = nullptr;
};

}  // namespace test
