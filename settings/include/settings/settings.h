// The device description and settings library in one include: configuration lookup, the
// option table, the settings record and its operations, the block list.
#pragma once

#include "settings/block_list.h"
#include "settings/driver_config.h"
#include "settings/driver_devmode.h"
#include "settings/option_table.h"
#include "settings/settings_record.h"
