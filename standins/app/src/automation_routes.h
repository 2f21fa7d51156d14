#pragma once
// The automation endpoint's routes, through which tests drive the running application.

#include <httplib.h>

#include "automation_server.h"

namespace standin {
// The endpoint's JSON API. Handlers run on HTTP threads and do all window and messenger
// work on the platform thread.
void AddAutomationRoutes(httplib::Server& server, AutomationContext context);
}  // namespace standin
