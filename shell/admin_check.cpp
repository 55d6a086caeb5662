/*
 * Tells whether the caller is an administrator by letting Windows decide: the caller's token is
 * run through an access check against a descriptor built on the spot. CheckTokenIsAdministrator
 * opens the token, duplicates it, builds the descriptor, runs the check and frees what it made.
 * When the token or the descriptor cannot be had, the answer is false.
 */
#include "admin_check.h"

#include <windows.h>

#include <cstdlib>

namespace {

HANDLE OpenOwnToken() {
  HANDLE token = nullptr;
  // DuplicateToken needs TOKEN_DUPLICATE. The TRUE below opens the thread's token with the
  // process's rights, not those of an impersonated user.
  const DWORD access = TOKEN_DUPLICATE | TOKEN_QUERY;
  if (OpenThreadToken(GetCurrentThread(), access, TRUE, &token)) return token;
  // A thread that does not impersonate has no token of its own.
  if (GetLastError() != ERROR_NO_TOKEN) return nullptr;
  if (OpenProcessToken(GetCurrentProcess(), access, &token)) return token;
  return nullptr;
}

// A descriptor that grants access to the built-in Administrators group only.
bool BuildAdminOnlyDescriptor(PSID admins, PSECURITY_DESCRIPTOR descriptor, PACL acl,
                              DWORD aclSize) {
  if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!InitializeAcl(acl, aclSize, ACL_REVISION2)) return false;
  // Mask 3 includes bit 1, the access that AccessCheckPasses asks for. The entry copies the SID,
  // but the descriptor only points to acl and admins, so both must outlive the check.
  if (!AddAccessAllowedAce(acl, ACL_REVISION2, 3, admins)) return false;
  if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) return false;
  SetSecurityDescriptorGroup(descriptor, admins, FALSE);
  SetSecurityDescriptorOwner(descriptor, admins, FALSE);
  return IsValidSecurityDescriptor(descriptor) != FALSE;
}

bool AccessCheckPasses(HANDLE impersonation, PSECURITY_DESCRIPTOR descriptor) {
  GENERIC_MAPPING mapping{1, 2, 0, 3};
  // Room for a PRIVILEGE_SET with one privilege: 4 + 4 + 12 = 20 bytes.
  BYTE privilegeBuffer[20] = {};
  DWORD privilegeSize = sizeof privilegeBuffer;
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(descriptor, impersonation, 1, &mapping,
                   reinterpret_cast<PPRIVILEGE_SET>(privilegeBuffer), &privilegeSize, &granted,
                   &status)) {
    return false;
  }
  // The call can succeed and still deny access; status holds the verdict.
  return status != FALSE;
}

bool CheckTokenIsAdministrator() {
  HANDLE token = OpenOwnToken();
  if (!token) return false;
  HANDLE impersonation = nullptr;
  PSID admins = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL acl = nullptr;
  bool result = false;

  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  // AccessCheck accepts only an impersonation token, and a process token is a primary one.
  if (DuplicateToken(token, SecurityImpersonation, &impersonation) &&
      AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                               DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins)) {
    descriptor =
        static_cast<PSECURITY_DESCRIPTOR>(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    // ACL header, one access-allowed entry and the SID, less the entry's
    // first SID word.
    const DWORD aclSize =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(admins) - sizeof(DWORD);
    acl = static_cast<PACL>(LocalAlloc(LPTR, aclSize));
    if (descriptor && acl && BuildAdminOnlyDescriptor(admins, descriptor, acl, aclSize)) {
      result = AccessCheckPasses(impersonation, descriptor);
    }
  }

  // Reached on success and failure alike; whatever was not made is still null.
  if (acl) LocalFree(acl);
  if (descriptor) LocalFree(descriptor);
  if (admins) FreeSid(admins);
  if (impersonation) CloseHandle(impersonation);
  CloseHandle(token);
  return result;
}

}  // namespace

bool IsUserAdministrator() {
#ifdef TORVELLIN_TEST_SEAMS
  // Wine passes the check for every user; a test build can make it fail.
  const char* forced = getenv("TORVELLIN_TEST_ADMINISTRATOR");
  if (forced && forced[0] == '0') return false;
#endif
  return CheckTokenIsAdministrator();
}
