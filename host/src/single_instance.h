#pragma once
// One running instance per user session: the named mutex and the hand-off to the first.

#include "win32/owners.h"

struct InstanceClaim {
  bool first_instance;
  // Held, with its ownership, for the whole life of the process; empty for a second instance.
  win32::OwnedKernelHandle mutex;
};

// Decides whether this process is the session's first instance. A second instance closes its
// mutex handle and brings the running instance's main window forward.
InstanceClaim ClaimSingleInstance();
