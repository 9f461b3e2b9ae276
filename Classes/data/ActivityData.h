#pragma once
// One timed activity of the lobby: its id and picture package, and the
// detail the server sent when the player tapped its page.
#include <cstdint>
#include <string>

class ActivityData {
public:
    // An entry of the list reply; the package is named by the resource id
    // (the id when none is given).
    ActivityData(int id = 0, int resourceId = -1) : m_id(id), m_resourceId(resourceId < 0 ? id : resourceId) {}

    int getId() const { return m_id; }
    int getResourceId() const { return m_resourceId; }
    uint8_t getDetailKind() const { return m_detailKind; }
    void setDetailKind(uint8_t k) { m_detailKind = k; }
    int getWindowType() const { return m_windowType; }
    void setWindowType(int t) { m_windowType = t; }
    bool getRunning() const { return m_running != 0; }
    void setRunning(uint8_t r) { m_running = r; }
    long long getEnd() const { return m_end; }
    void setEnd(long long seconds) { m_end = seconds; }
    const std::string& getText() const { return m_text; }
    void setText(std::string t) { m_text = std::move(t); }
    uint8_t getFlag() const { return m_flag; }
    void setFlag(uint8_t f) { m_flag = f; }
    int getAmount() const { return m_amount; }
    void setAmount(int a) { m_amount = a; }
    float getElapsed() const { return m_elapsed; }
    void setElapsed(float e) { m_elapsed = e; }
    uint8_t getMachineKind() const { return m_machineKind; }
    void setMachineKind(uint8_t k) { m_machineKind = k; }
    short getMachineIndex() const { return m_machineIndex; }
    void setMachineIndex(short i) { m_machineIndex = i; }

    // Seconds left: end - elapsed, 0 once the elapsed time passed the end.
    long long getActivityTime() const {
        const double left = static_cast<double>(m_end) - static_cast<double>(m_elapsed);
        return left > 0 ? static_cast<long long>(left) : 0;
    }

private:
    int m_id = 0;
    int m_resourceId = 0;
    uint8_t m_detailKind = 0;
    int m_windowType = 0;
    uint8_t m_running = 0;
    long long m_end = 0;
    std::string m_text;
    uint8_t m_flag = 0;
    int m_amount = 0;
    float m_elapsed = 0.f;
    uint8_t m_machineKind = 0;
    short m_machineIndex = 0;
};
