#pragma once
// Every window but the main window exists at most once. The registry creates a window on its
// first use and runs its load step; a window that is closed is destroyed, and the next use
// builds a fresh one. Windows do not reach one another through here: they ask by the requests
// (WindowRequests), which the application answers with the window that answers them.
//
// No window is destroyed under a running handler: a close asked for while work runs waits for
// the work (see BusyGuard), and windows are destroyed with deleteLater, so a window that
// unloads itself from one of its own handlers is gone only after that handler returned.
#include "WindowPlacement.h"
#include "WindowRequests.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <typeindex>

class WindowRegistry {
public:
    // What the windows ask of one another.
    WindowRequests& requests() { return m_requests; }

    // factory builds the window (not yet loaded); the registry then calls its Form_Load().
    template <class T>
    void add(std::function<T*()> factory)
    {
        m_factories[std::type_index(typeid(T))] = [this, factory]() -> QWidget* {
            T* w = factory();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            w->installEventFilter(new CloseWatch(w));
            // It opens on the screen near the window it was opened from.
            windowplacement::manage(w, [this]() -> QWidget* { return m_main; });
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
        m_main = window;
        window->installEventFilter(new CloseWatch(window));
    }

    // The window adopted last (the main window), for parenting boxes of work it started.
    QWidget* mainWindow() const { return m_main; }

    // The window, created and loaded when it does not exist yet; null when T was never added.
    template <class T>
    T* get()
    {
        const std::type_index key(typeid(T));
        QPointer<QWidget>& slot = m_windows[key];
        // A closed window is only deleted once control returns to the event loop; it is
        // already gone for the program.
        if (slot && closed(slot))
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
        if (it == m_windows.end() || !it->second || closed(it->second))
            return nullptr;
        return static_cast<T*>(it->second.data());
    }

    // Every window that is open now, the main window included.
    QList<QWidget*> openWindows() const
    {
        QList<QWidget*> out;
        for (const auto& [key, window] : m_windows)
            if (window && !window->property(kClosing).toBool())
                out.append(window.data());
        return out;
    }

    // Ends the window without running any closing step of its own. It disappears at once and
    // is destroyed when control is back in the event loop.
    template <class T>
    void unload()
    {
        auto it = m_windows.find(std::type_index(typeid(T)));
        if (it != m_windows.end() && it->second)
            dispose(it->second.data());
    }

    // Ends every window at once, as the end of the program does.
    // The caller's own window (the main window ending the program) is left to its owner.
    void unloadAll(QWidget* except = nullptr)
    {
        auto windows = std::move(m_windows);
        m_windows.clear();
        for (auto& [key, window] : windows)
            if (window && window.data() != except)
                dispose(window.data());
    }

private:
    static constexpr const char* kClosing = "registryClosing";

    static void dispose(QWidget* w)
    {
        w->setProperty(kClosing, true);
        w->hide();
        w->deleteLater();
    }

    // A window is gone for the program once a close of it went through: it is hidden then, and
    // destroyed when control is back in the event loop. A window that refused its close (it
    // asked the user, who chose to go back) stays.
    static bool closed(const QWidget* w) { return w->property(kClosing).toBool() && !w->isVisible(); }

    // Marks a window as closing when a close reaches it, and as open again when it is shown.
    class CloseWatch : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                watched->setProperty(kClosing, true);
            else if (event->type() == QEvent::Show)
                watched->setProperty(kClosing, false);
            return false;
        }
    };

    WindowRequests m_requests;
    QPointer<QWidget> m_main;
    std::map<std::type_index, std::function<QWidget*()>> m_factories;
    std::map<std::type_index, std::function<void(QWidget*)>> m_loaders;
    std::map<std::type_index, QPointer<QWidget>> m_windows;
};
