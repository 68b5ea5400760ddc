#pragma once

// The MDF-e code generator lives with the MDF-e engine in core.
#include "core/mdfe/num_generator.h"
