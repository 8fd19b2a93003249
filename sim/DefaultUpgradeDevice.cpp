#include "SimulatedBootloader.h"
#include "SimulatedController.h"

SimulatedController::UpgradeDeviceFactory SimulatedController::makeDefaultUpgradeDeviceFactory()
{
    return SimulatedBootloader::makeFactory ({});
}
