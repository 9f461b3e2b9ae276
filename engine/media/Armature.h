#pragma once
// Armature (frame) animations from ".ExportJson" files. Headless: the
// armature and movement names and movement lengths; playing keeps time and
// reports movement events (start, complete, loop complete).
#include "engine/scene/Node.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct MovementData {
    std::string name;
    float duration = 1.f;   // seconds per cycle
    bool loop = true;       // the file's default
};

struct ArmatureData {
    std::string name;
    std::string file;
    std::vector<MovementData> movements;
};

class ArmatureDataManager {
public:
    // Movement lengths in the files are frames at this rate.
    static constexpr float kFramesPerSecond = 60.f;
    static ArmatureDataManager& getInstance();

    // Reads the armatures a file defines. A missing or unreadable file
    // defines one armature named after the file's stem with one 1 s
    // looping movement "play" (logged once).
    void addArmatureFileInfo(const std::string& file);
    void removeArmatureFileInfo(const std::string& file);
    const ArmatureData* getArmatureData(const std::string& name) const;
    bool hasArmature(const std::string& name) const { return getArmatureData(name) != nullptr; }
    std::vector<std::string> getArmatureNames() const;
    void clear() { _armatures.clear(); }

    // Parses ExportJson text (armature_data / animation_data).
    static bool parseExportJson(const std::string& text, const std::string& file, std::vector<ArmatureData>& out);

private:
    std::map<std::string, ArmatureData> _armatures;
};

class Armature;

class ArmatureAnimation {
public:
    enum class MovementEventType { START, COMPLETE, LOOP_COMPLETE };
    using MovementCallback = std::function<void(Armature*, MovementEventType, const std::string& movementID)>;

    // loop: -1 = the movement's default, 0 = once, 1 = looping.
    void play(const std::string& movement, int durationTo = -1, int loop = -1);
    void playWithIndex(int index, int durationTo = -1, int loop = -1);
    void stop();
    void pause() { _paused = true; }
    void resume() { _paused = false; }
    bool isPlaying() const { return _playing && !_paused; }
    bool isComplete() const { return _complete; }
    const std::string& getCurrentMovementID() const { return _movement; }
    float getCurrentTime() const { return _time; }
    int getMovementCount() const;
    void setSpeedScale(float s) { _speed = s; }
    float getSpeedScale() const { return _speed; }
    void setMovementEventCallFunc(MovementCallback cb) { _callback = std::move(cb); }

private:
    friend class Armature;
    explicit ArmatureAnimation(Armature* owner) : _owner(owner) {}
    void advance(float dt);
    void send(MovementEventType t);

    Armature* _owner;
    std::string _movement;
    float _duration = 1.f;
    float _time = 0.f;
    float _speed = 1.f;
    bool _loop = false;
    bool _playing = false;
    bool _paused = false;
    bool _complete = false;
    int _cycles = 0;
    MovementCallback _callback;
};

class Armature : public Node {
public:
    // An unknown name still gives an armature (one 1 s movement "play"),
    // logged once, so windows work without the content.
    static Armature* create(const std::string& name);
    ~Armature() override;

    const std::string& getArmatureName() const { return _data.name; }
    const ArmatureData& getArmatureData() const { return _data; }
    ArmatureAnimation* getAnimation() const { return _animation; }

    void onEnter() override;
    void update(float dt) override;

private:
    Armature();
    ArmatureData _data;
    ArmatureAnimation* _animation;
};

} // namespace engine
