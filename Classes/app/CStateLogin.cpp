#include "Classes/app/CStateLogin.h"

CStateLogin* CStateLogin::sharedStateLogin() {
    static CStateLogin* instance = new CStateLogin();
    return instance;
}

void CStateLogin::enter() {}

void CStateLogin::exit() {
    removeAllChildren();
}
