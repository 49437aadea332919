// Fills the casting page services with the program's own state and windows:
// the main window's switches, the per-language fonts, the dongle's report,
// the file server's address and firewall rule, and the control ball.
#pragma once

#include "app/pages/casting_page_services.h"

void UseProgramState(CastingPageServices* services);
