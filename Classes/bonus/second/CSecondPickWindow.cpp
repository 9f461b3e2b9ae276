/*
 * Keeps the state of a board with a limited number of picks and carries it from click to outcome.
 * onClick remembers the item picked, takeReply stores the server's answer in the members, and the
 * derived board plays it out from there. A derived board sets m_playing while an outcome runs,
 * which blocks further clicks. setData and setTaken have to come before the board is built,
 * because addItems and addCounters read what they stored.
 */
#include "Classes/bonus/second/CSecondPickWindow.h"

#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "engine/base/Log.h"

#include <string>

using engine::ui::Widget;

void CSecondPickWindow::setData(int total, char selectNum) {
    m_total = total;
    // Through unsigned char a byte of 200 stays 200; as a signed char it would be -56 and count as
    // no picks left.
    m_picksLeft = static_cast<unsigned char>(selectNum);
}

void CSecondPickWindow::reset() {
    m_total = 0;
    m_picksLeft = m_startPicks;
    m_lastKind = 0;
    m_lastPickWin = 0;
    m_lastItem = -1;
    m_playing = false;
    m_taken.clear();
}

void CSecondPickWindow::addItems(const char* prefix, int count, const char* who) {
    for (int tag = 0; tag < count; ++tag) {
        Widget* item = seek(prefix + std::to_string(tag));
        if (!item) {
            engine::log("%s: no %s%d", who, prefix, tag);
            continue;
        }
        addBoardItem(item, tag);
        // m_taken may be shorter than the board, or empty; items beyond its end count as not
        // taken.
        if (static_cast<size_t>(tag) < m_taken.size() && m_taken[static_cast<size_t>(tag)] != 0) takeBoardItem(tag);
    }
}

void CSecondPickWindow::addCounters() {
    addScorePanelTo("Panel_score", m_total);
    m_meter = CWinMeter::create();
    m_meter->setName("picks_left");
    // The maximum is what is left on entry, not m_startPicks: a board re-entered with 2 picks gets
    // a meter of 2.
    m_meter->setMaxNumber(static_cast<char>(m_picksLeft));
    Widget* count = seek("Panel_count");
    (count ? static_cast<engine::Node*>(count) : m_root)->addChild(m_meter);
    m_meter->setPositionX(120.f);
}

void CSecondPickWindow::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    // The last outcome plays out first; no pick is left after the last.
    if (m_playing || m_picksLeft <= 0) return;
    CBonusBoard::onClick(sender, type);
    if (isWaitingForReply()) m_lastItem = getPickedTag();
}

bool CSecondPickWindow::takeReply(const char* what, char item, int count, char kind, int pickWin, char picksLeft,
                                  int total, int& tag) {
    if (!acceptReply(what)) return false;
    tag = static_cast<unsigned char>(item);
    // With six items a byte of 255 names none of them, so the item the player picked last stands
    // in.
    if (tag >= count) tag = m_lastItem;
    m_lastKind = kind;
    m_lastPickWin = pickWin;
    m_total = total;
    m_picksLeft = static_cast<unsigned char>(picksLeft);
    if (m_meter) m_meter->setNumber(static_cast<char>(m_picksLeft));
    return true;
}

void CSecondPickWindow::goMermaidGift() {
    engine::Node* parent = getParent();
    if (!parent) return;
    CWinMermaidGift* gift = CWinMermaidGift::sharedWinMermaidGift();
    // With an empty list the gift starts a new climb, all boxes closed, at level 1.
    gift->setData(m_total, {});
    // This board leaves once the gift is on screen.
    handOverBonus(this, gift, m_total);
}

void CSecondPickWindow::leave() {
    leaveAudio();
    m_meter = nullptr;
    reset();
    tearDown();
}
