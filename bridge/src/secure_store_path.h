#pragma once
// Where the secure store lives: the override in VEMBRA_SECURE_STORE_PATH, or the file the
// application's secure-storage plug-in keeps in the user's roaming application-data folder.

#include <functional>
#include <string>

#include "bridge_error.h"
#include "environment.h"

// Looks up the user's roaming application-data folder (a wide path, unpaired surrogates
// and all); a failure carries no message the reader shows.
using RoamingFolderLookup = std::function<Result<std::u16string>()>;

// The store path, exactly as given or joined; it stays UTF-16 until the file is opened.
// The folder is looked up only when the override is unset or not valid Unicode.
Result<std::u16string> ResolveSecureStorePath(const Environment& env,
                                              const RoamingFolderLookup& roaming_folder);

// The path as shown in messages: UTF-8, with U+FFFD for each unpaired surrogate.
std::string PathForDisplay(std::u16string_view path);
