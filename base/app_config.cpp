#include "base/app_config.h"

#include "base/init_order.h"

AppConfiguration AppConfig VZ_INIT_FOUNDATION;

void AppConfiguration::ClearConnectionFlags() {
  receiverBelow30 = 0;
  resolutionSettingSupported = 0;
  zadeCameraOn = 0;
  zadeMicOn = 0;
}
