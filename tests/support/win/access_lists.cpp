/*
 * Moves the access list of a file to and from its text form (SDDL). Both directions ask for the
 * DACL alone, so owner, group and audit entries are neither reported nor changed. Text from
 * read_access_list can therefore be handed to set_access_list, and user_sid supplies the
 * identifier for entries about the current user.
 */
#include "support/win/access_lists.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <vector>

#include "fs/win/text.h"

namespace talvoren::test {

namespace {

std::wstring host(const std::string& path) {
    std::wstring wide;
    EXPECT_TRUE(win::to_wide(path, wide)) << path;
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

}  // namespace

bool read_access_list(const std::string& path, std::wstring& list) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    // `dacl` points into `descriptor`, so freeing the descriptor frees both. If this call fails,
    // `list` keeps its old value; if the conversion below fails, it is emptied.
    if (GetNamedSecurityInfoW(host(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t* text = nullptr;
    const bool ok = ConvertSecurityDescriptorToStringSecurityDescriptorW(
                        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) &&
                    text != nullptr;
    list = ok ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return ok;
}

void set_access_list(const std::string& path, const std::wstring& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    HANDLE file = CreateFileW(host(path).c_str(), READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    // Stores the list as given, whereas SetNamedSecurityInfoW would also work in the entries
    // inherited from the parent directory.
    EXPECT_TRUE(SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor));
    CloseHandle(file);
    LocalFree(descriptor);
}

std::wstring user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // This first call is expected to fail: without a buffer it only reports the size needed, which
    // varies with the length of the identifier.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    wchar_t* text = nullptr;
    // The Sid pointer leads into the `user` buffer itself, so the buffer must live until the
    // conversion is done.
    EXPECT_TRUE(
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
    std::wstring sid = text != nullptr ? text : L"";
    LocalFree(text);
    return sid;
}

}  // namespace talvoren::test
