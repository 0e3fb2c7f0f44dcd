// Keeps the computer awake while a batch converts. Acquire and Release pair
// up; a second Acquire while held changes nothing.
#pragma once

#include <memory>
#include <string>

namespace platform {

class ISleepInhibitor {
public:
    virtual ~ISleepInhibitor() = default;
    virtual void Acquire(const std::string& why) = 0;
    virtual void Release() = 0;
};

// logind's "sleep:idle" block lock on the system bus (held as long as its
// file descriptor is open); else the session's ScreenSaver inhibit cookie;
// silent when neither service answers. UI thread only.
class DBusSleepInhibitor : public ISleepInhibitor {
public:
    DBusSleepInhibitor();
    ~DBusSleepInhibitor() override;  // releases
    void Acquire(const std::string& why) override;
    void Release() override;
    bool Held() const;

private:
    struct Hold;
    std::unique_ptr<Hold> hold_;
};

}  // namespace platform
