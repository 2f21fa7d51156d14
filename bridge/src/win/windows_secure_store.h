#pragma once
// The secure store as Windows keeps it: the roaming folder from the shell, the file read with
// CreateFileW, its bytes unprotected with DPAPI for the current user.

#include "secure_store.h"

SecureStoreSystem WindowsSecureStoreSystem();
