// What the module puts into the host's records: the version it reports in DLLInfo. The
// records themselves are the host's and live in the host contract.
#pragma once

#include "host/host_abi.h"
#include "plugin/plugin_version.h"

constexpr int32_t kInfoVersion = 100;
