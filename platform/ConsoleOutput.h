#pragma once

namespace quorvel {

// The tools write UTF-8. A Windows console shows its own code page (850 or
// 1252 on Brazilian desks), so for the life of this object the console
// reads UTF-8, and gets its code page back afterwards. Elsewhere nothing.
class ConsoleOutput
{
public:
    ConsoleOutput();
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput &) = delete;
    ConsoleOutput &operator=(const ConsoleOutput &) = delete;

private:
    unsigned m_previous = 0;
};

} // namespace quorvel
