#pragma once
// Moved to tests/game/support/ReplyBuilder.h; kept so that older includes build.
#include "tests/game/support/ReplyBuilder.h"
