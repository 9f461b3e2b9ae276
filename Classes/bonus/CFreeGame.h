#pragma once
// The small record every chained bonus window carries: the running bonus
// total and the two callbacks that link one window to the next. Bonus
// windows derive from CWinNode first and from this second.
#include "engine/base/Ref.h"

#include <cstdint>
#include <functional>

class CFreeGame {
public:
    using ContinueHandler = std::function<void(engine::Ref* value)>;
    using EnterFinishHandler = std::function<void()>;

    // Return to target: handler is called with an integer object holding
    // the running total when this window hands back.
    template <class T>
    void setContinueData(int value, T* target, void (T::*handler)(engine::Ref*)) {
        m_continueValue = value;
        m_continueTarget = target;
        m_continueHandler = target && handler ? ContinueHandler([target, handler](engine::Ref* v) {
            (target->*handler)(v);
        })
                                              : ContinueHandler();
    }
    // No window to return to: only the starting total.
    void setContinueData(int value, std::nullptr_t = nullptr) {
        m_continueValue = value;
        m_continueTarget = nullptr;
        m_continueHandler = nullptr;
    }
    // Calls the continue handler with the running total; false when there
    // is no window to return to.
    bool executeCallFunc();

    // The window that leaves once this one has built its screen.
    template <class T>
    void setEnterFinish(T* target, void (T::*handler)()) {
        m_enterFinishTarget = target;
        m_enterFinishHandler = target && handler ? EnterFinishHandler([target, handler] { (target->*handler)(); })
                                                 : EnterFinishHandler();
    }
    void executeEnterFinishCallFunc();

    void reset();

    int getContinueValue() const { return m_continueValue; }
    void setContinueValue(int value) { m_continueValue = value; }
    engine::Ref* getContinueTarget() const { return m_continueTarget; }
    engine::Ref* getEnterFinishTarget() const { return m_enterFinishTarget; }

protected:
    int32_t m_continueValue = 0;
    engine::Ref* m_continueTarget = nullptr;
    ContinueHandler m_continueHandler;
    engine::Ref* m_enterFinishTarget = nullptr;
    EnterFinishHandler m_enterFinishHandler;
};
