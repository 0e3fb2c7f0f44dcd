// SIGINT, SIGTERM and SIGHUP (Ctrl+C, the session ending, the terminal
// going) reach the program as a Qt signal on the user-interface thread, so it
// can stop its batch as "Cancel" does and end without leaving half-written
// files. A second SIGINT ends the program at once.
//
// The handler only writes the signal's number into a socket pair; everything
// else runs on the thread that made the object. One object at a time.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    // Gives the three signals their default handling back.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

signals:
    void Received(int signalNumber);

private:
    void ReadSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
