#pragma once
// The second video machine's bonus replies (21 to 25), read in wire order
// and handed to their windows. A reply too short to read is not shown: the
// window lets the player pick again.
class CMessage;

void parseSeaWitchRoomMsg(CMessage* m);
void parseMermaidTreasureMsg(CMessage* m);
void parseWitchMagicMsg(CMessage* m);
void parseMermaidGiftMsg(CMessage* m);
void parsePrinceWifeMsg(CMessage* m);
