// The front end reaching up into the program: the layering check must
// refuse this include.
#pragma once

#include "app/commands.h"
