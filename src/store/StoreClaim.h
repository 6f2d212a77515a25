#pragma once
// One writer of the received-mail store at a time in the program: a receive and an import of
// mail files both append records and share the receive journal, each from a worker thread, so
// the one that comes second must not start while the other runs.
#include <atomic>

class StoreClaim {
public:
    // Claims the store when no one else holds it; held() tells whether it did.
    StoreClaim() : m_held(!taken().exchange(true)) {}
    ~StoreClaim()
    {
        if (m_held)
            taken() = false;
    }
    StoreClaim(const StoreClaim&) = delete;
    StoreClaim& operator=(const StoreClaim&) = delete;

    bool held() const { return m_held; }

private:
    static std::atomic<bool>& taken()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    bool m_held;
};
