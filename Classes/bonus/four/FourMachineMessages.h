#pragma once
// Replies 41, 42 and 43 of the fourth machine's mini-games, read and handed
// to their window (nothing happens when the window was never made).
class CMessage;

void parseSweetWineMsg(CMessage* message);
void parseGiantSheepMsg(CMessage* message);
void parseScoullarBattleMsg(CMessage* message);
