#include "core/core_version.h"
