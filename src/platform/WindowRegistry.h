#pragma once
// Every window but the main window exists at most once. The registry creates a window on its
// first use and runs its load step; a window that is closed is destroyed, and the next use
// builds a fresh one. Windows reach one another only through here.
//
// No window is destroyed under a running handler. A receive or a send holds a Busy guard for
// its whole run, message boxes included (a message box runs an event loop, in which a close
// request can arrive); a close of a registered window asked for meanwhile is kept and carried
// out once the last guard ends. Windows are destroyed with deleteLater, so a window that
// unloads itself from one of its own handlers is gone only after that handler returned.
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <typeindex>
#include <vector>

class WindowRegistry {
public:
    // Marks the program busy for its lifetime (nesting is allowed).
    class Busy {
    public:
        explicit Busy(WindowRegistry& registry) : m_registry(registry) { ++m_registry.m_busy; }
        ~Busy()
        {
            if (--m_registry.m_busy == 0)
                m_registry.closeDeferred();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        WindowRegistry& m_registry;
    };

    bool busy() const { return m_busy > 0; }

    // factory builds the window (not yet loaded); the registry then calls its Form_Load().
    template <class T>
    void add(std::function<T*()> factory)
    {
        m_factories[std::type_index(typeid(T))] = [this, factory]() -> QWidget* {
            T* w = factory();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            w->installEventFilter(new CloseWatch(this, w));
            // It opens on the screen near the window it was opened from.
            windowplacement::manage(w, [this]() -> QWidget* { return m_main; });
            return w;
        };
        m_loaders[std::type_index(typeid(T))] = [](QWidget* w) { static_cast<T*>(w)->Form_Load(); };
    }

    // Registers a window made elsewhere (the main window, which lives for the whole run), so
    // that other windows reach it the same way and its close waits for running work too.
    template <class T>
    void adopt(T* window)
    {
        m_windows[std::type_index(typeid(T))] = window;
        m_main = window;
        window->installEventFilter(new CloseWatch(this, window));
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

    // Carries out the closes that were asked for while the program was busy; each is queued,
    // so it runs after the handler that held the last guard has returned.
    void closeDeferred()
    {
        auto pending = std::move(m_deferred);
        m_deferred.clear();
        for (const QPointer<QWidget>& w : pending)
            if (w)
                QMetaObject::invokeMethod(w.data(), &QWidget::close, Qt::QueuedConnection);
    }

    // Watches a window's close: while the program is busy the close is refused and kept for
    // later; otherwise the window is marked as closed the moment the close is asked for.
    class CloseWatch : public QObject {
    public:
        CloseWatch(WindowRegistry* registry, QObject* parent) : QObject(parent), m_registry(registry) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close) {
                if (m_registry->busy()) {
                    auto* w = static_cast<QWidget*>(watched);
                    bool known = false;
                    for (const QPointer<QWidget>& d : m_registry->m_deferred)
                        known = known || d == w;
                    if (!known)
                        m_registry->m_deferred.emplace_back(w);
                    event->ignore();
                    return true;
                }
                // The window's own closing step decides first (it may ask the user, who may go
                // back); only a close it accepts ends the window for the program.
                static_cast<QObject*>(watched)->event(event);
                if (event->isAccepted())
                    watched->setProperty(kClosing, true);
                return true;
            } else if (event->type() == QEvent::Show) {
                watched->setProperty(kClosing, false);
            }
            return false;
        }

    private:
        WindowRegistry* m_registry;
    };

    int m_busy = 0;
    QPointer<QWidget> m_main;
    std::vector<QPointer<QWidget>> m_deferred;
    std::map<std::type_index, std::function<QWidget*()>> m_factories;
    std::map<std::type_index, std::function<void(QWidget*)>> m_loaders;
    std::map<std::type_index, QPointer<QWidget>> m_windows;
};
