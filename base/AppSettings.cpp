/*
 * Defines the settings record; value-initialisation zeroes even its fixed-text arrays and fonts.
 */
#include "base/AppSettings.h"

AppSettingsRecord AppSettings{};
