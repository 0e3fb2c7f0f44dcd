// The desktop shell's "open" for web addresses, behind a seam so tests can
// stand in for it and never start a browser.
#pragma once

#include <QUrl>

class IShell {
public:
    virtual ~IShell() = default;
    // Opens the address with the desktop's handler; true when it was handed on.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real one: the desktop's default handler for the address.
class DesktopShell : public IShell {
public:
    bool OpenUrl(const QUrl& url) override;
};
