#pragma once
// Every window but the main window exists at most once. The registry creates a window on its
// first use and runs its load step; a window that is closed is destroyed, and the next use
// builds a fresh one. Windows reach one another only through here.
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <typeindex>

class WindowRegistry {
public:
    // factory builds the window (not yet loaded); the registry then calls its Form_Load().
    template <class T>
    void add(std::function<T*()> factory)
    {
        m_factories[std::type_index(typeid(T))] = [factory]() -> QWidget* {
            T* w = factory();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            w->installEventFilter(new ClosingMark(w));
            return w;
        };
        m_loaders[std::type_index(typeid(T))] = [](QWidget* w) { static_cast<T*>(w)->Form_Load(); };
    }

    // Registers a window made elsewhere (the main window, which lives for the whole run), so
    // that other windows reach it the same way.
    template <class T>
    void adopt(T* window)
    {
        m_windows[std::type_index(typeid(T))] = window;
    }

    // The window, created and loaded when it does not exist yet; null when T was never added.
    template <class T>
    T* get()
    {
        const std::type_index key(typeid(T));
        QPointer<QWidget>& slot = m_windows[key];
        // A closed window is only deleted once control returns to the event loop; it is
        // already gone for the program.
        if (slot && slot->property(kClosing).toBool())
            slot = nullptr;
        if (!slot) {
            auto f = m_factories.find(key);
            if (f == m_factories.end())
                return nullptr;
            slot = f->second();
            m_loaders[key](slot);
        }
        return static_cast<T*>(slot.data());
    }

    // The window when it exists, without creating it.
    template <class T>
    T* existing() const
    {
        auto it = m_windows.find(std::type_index(typeid(T)));
        if (it == m_windows.end() || !it->second || it->second->property(kClosing).toBool())
            return nullptr;
        return static_cast<T*>(it->second.data());
    }

    // Destroys the window without running any closing step of its own.
    template <class T>
    void unload()
    {
        auto it = m_windows.find(std::type_index(typeid(T)));
        if (it != m_windows.end() && it->second)
            delete it->second.data();
    }

    // Ends every window at once, as the end of the program does.
    // The caller's own window (the main window ending the program) is left to its owner.
    void unloadAll(QWidget* except = nullptr)
    {
        auto windows = std::move(m_windows);
        m_windows.clear();
        for (auto& [key, window] : windows)
            if (window && window.data() != except)
                delete window.data();
    }

private:
    static constexpr const char* kClosing = "registryClosing";

    // Marks a window as closed the moment its close is accepted.
    class ClosingMark : public QObject {
    public:
        explicit ClosingMark(QObject* parent) : QObject(parent) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                watched->setProperty(kClosing, true);
            else if (event->type() == QEvent::Show)
                watched->setProperty(kClosing, false);
            return false;
        }
    };

    std::map<std::type_index, std::function<QWidget*()>> m_factories;
    std::map<std::type_index, std::function<void(QWidget*)>> m_loaders;
    std::map<std::type_index, QPointer<QWidget>> m_windows;
};
