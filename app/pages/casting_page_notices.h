// Fills the notice entries of the casting page services with the program's
// notices (toast, tips, code prompt, wrong-code box, cast invitation).
#pragma once

#include "app/pages/casting_page_services.h"

void UseProgramNotices(CastingPageServices* services);
