// The tool's temporary file and the access lists of new files: the temporary file
// is private to the run's user until the replace gives it the target's list.
#include <windows.h>

#include <vector>

#include "fs/win/file_services.h"

namespace talvoren::win {

SECURITY_ATTRIBUTES* private_file_security() {
    struct private_security {
        std::vector<unsigned char> user;  // TOKEN_USER of the run
        std::vector<unsigned char> acl;
        SECURITY_DESCRIPTOR descriptor{};
        SECURITY_ATTRIBUTES attributes{};
        bool ready = false;
    };
    static private_security* built = [] {
        private_security* p = new private_security();  // lives to the end of the process
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return p;
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        p->user.resize(size);
        const bool have_user =
            size != 0 && GetTokenInformation(token, TokenUser, p->user.data(), size, &size);
        CloseHandle(token);
        if (!have_user) {
            return p;
        }
        PSID sid = reinterpret_cast<TOKEN_USER*>(p->user.data())->User.Sid;
        p->acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        ACL* acl = reinterpret_cast<ACL*>(p->acl.data());
        p->ready =
            InitializeAcl(acl, static_cast<DWORD>(p->acl.size()), ACL_REVISION) &&
            AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
            InitializeSecurityDescriptor(&p->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(&p->descriptor, TRUE, acl, FALSE) &&
            SetSecurityDescriptorControl(&p->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        p->attributes.nLength = sizeof p->attributes;
        p->attributes.lpSecurityDescriptor = &p->descriptor;
        p->attributes.bInheritHandle = FALSE;
        return p;
    }();
    return built->ready ? &built->attributes : nullptr;
}

// A new output in the destination was created as any new file there, with the
// access list it inherits from its directory: what a copy of the source gets.
int win_file_services::copy_permissions(int source_handle, int handle) {
    return handle_state(source_handle) != nullptr && handle_state(handle) != nullptr ? 0 : 1;
}

// The tool's temporary file, made by an exclusive create and private to the
// run's user. Nothing found under the name is written into: a leftover is
// removed, but only a plain file of one link that is not read-only and that no
// one holds open (the exclusive open below is its lock), so that no running
// run's file is removed; then the create is tried again, a few times at most.
HANDLE win_file_services::create_temporary(const std::wstring& host, DWORD access,
                                           DWORD attributes) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        HANDLE file = CreateFileW(host.c_str(), access, FILE_SHARE_DELETE, private_file_security(),
                                  CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            if (GetFileType(file) == FILE_TYPE_DISK) {
                return file;
            }
            CloseHandle(file);
            return INVALID_HANDLE_VALUE;
        }
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
        HANDLE old = CreateFileW(host.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (old == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                continue;  // gone meanwhile
            }
            return INVALID_HANDLE_VALUE;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const DWORD refused =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if (GetFileType(old) != FILE_TYPE_DISK || !GetFileInformationByHandle(old, &info) ||
            (info.dwFileAttributes & refused) != 0 || info.nNumberOfLinks != 1) {
            CloseHandle(old);
            return INVALID_HANDLE_VALUE;
        }
        remove_on_close(old);
        CloseHandle(old);
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace talvoren::win
