/*
 * Fires and clears the two stored callbacks that link chained bonus windows; each is copied before
 * its call, since it may clear the record it came from.
 */
#include "Classes/bonus/CFreeGame.h"

#include "engine/base/Value.h"

bool CFreeGame::executeCallFunc() {
    if (!m_continueTarget) return false;
    // The handler may reset this record (its window leaves): call a copy.
    ContinueHandler handler = m_continueHandler;
    engine::RefPtr<engine::Integer> value(engine::Integer::create(m_continueValue));
    if (handler) handler(value.get());
    // True means that a target was set, even if its handler is empty.
    return true;
}

void CFreeGame::executeEnterFinishCallFunc() {
    if (!m_enterFinishTarget) return;
    EnterFinishHandler handler = m_enterFinishHandler;
    if (handler) handler();
}

void CFreeGame::reset() {
    m_continueValue = 0;
    m_continueTarget = nullptr;
    m_continueHandler = nullptr;
    m_enterFinishTarget = nullptr;
    m_enterFinishHandler = nullptr;
}
