#pragma once
// The second video machine's selector (declared with the fourth's).
#include "Classes/bonus/CWinOpeningBox.h"
