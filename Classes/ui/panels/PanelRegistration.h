#pragma once
// Connects the small panels to the lobby's hooks, reply 106 and the
// advertisement bridge's sign-up answer.
void registerSmallPanels();
