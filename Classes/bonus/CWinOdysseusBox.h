#pragma once
// The fourth video machine's selector (declared with the second's).
#include "Classes/bonus/CWinOpeningBox.h"
