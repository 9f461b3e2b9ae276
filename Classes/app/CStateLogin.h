#pragma once
#include "Classes/app/CState.h"

#include <string>

// Signs the player in. The login screen itself comes with its own work;
// leaving the state clears whatever it showed.
class CStateLogin : public CState {
public:
    static CStateLogin* sharedStateLogin();
    void enter() override;
    void exit() override;

    virtual std::string getAppId() { return m_appId; }
    virtual void setAppId(std::string appId) { m_appId = std::move(appId); }
    virtual int getCurrentLoginType() { return m_currentLoginType; }
    virtual void setCurrentLoginType(int type) { m_currentLoginType = type; }

private:
    CStateLogin() = default;

    std::string m_appId;
    int m_currentLoginType = 0;
};
