#include "app/shell/hid_status.h"

HidConnectionState g_hidStatus = {};
