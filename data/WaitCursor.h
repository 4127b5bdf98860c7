#pragma once

// Shows the busy mouse pointer for as long as it lives, when there is a GUI
// application at all (the set-up tool and some tests run without one).
namespace quorvel::data {

class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown = false;
};

} // namespace quorvel::data
