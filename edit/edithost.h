// The edit window's view of the main window, which implements it.
#pragma once

#include <cstdint>
#include <string>

#include "sources/thumbnails.h"

class QWidget;

// What the edit window needs of the main window: the list and its pictures,
// the current item and its locator and duration, and the wait window.
class IEditHost {
public:
    virtual ~IEditHost() = default;
    virtual TJobList& JobList() = 0;
    virtual const TThumbnails& Thumbnails() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual bool DvdMode() const = 0;
    virtual std::string DvdSourcePath() const = 0;
    virtual int64_t CurrentDuration() const = 0;
    virtual void SetCurrentDuration(int64_t duration) = 0;
    virtual void SetCurrentLocator(const std::string& locator) = 0;
    // Shown during long work; null when there is none.
    virtual QWidget* WaitWindow() = 0;
    // Where the user left the edit window: its normal place and whether it
    // was maximised; `known` false when never stored. Hosts without
    // settings keep nothing.
    struct TWindowPlace {
        bool known = false;
        int left = 0, top = 0, width = 0, height = 0;
        bool maximized = false;
    };
    virtual TWindowPlace EditWindowPlace() const { return {}; }
    virtual void SetEditWindowPlace(const TWindowPlace&) {}
};
