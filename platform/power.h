// Restart and shut-down of the computer: the power service behind a small
// interface, so nothing but the program itself ever asks for it.
#pragma once

namespace platform {

class IPower {
public:
    virtual ~IPower() = default;
    virtual void Reboot() = 0;
    virtual void PowerOff() = 0;
};

// systemd-logind over the system bus. A refusal or a missing bus leaves the
// computer running and says nothing.
class LogindPower : public IPower {
public:
    void Reboot() override;
    void PowerOff() override;
};

}  // namespace platform
