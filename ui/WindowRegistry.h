#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <utility>

namespace quorvel
{

// Every window of the program has one slot. A new window adds its name before Count and
// declares `static constexpr WindowId Id` in its class.
enum class WindowId { Initialize, CUI, GUI, Setting, TimerSet, About, History, NotifySet,
                      MetricsSet, Count };
inline constexpr int kWindowCount = int(WindowId::Count);

// A window the program can close, running its unload handler.
class Unloadable
{
public:
    virtual ~Unloadable() = default;
    virtual void unloadForm() = 0;
};

// The windows that exist now, one guarded pointer per WindowId: a window deleted by Qt
// leaves its slot empty by itself.
class WindowRegistry
{
public:
    QWidget *window(WindowId id) const { return m_slots[size_t(id)]; }
    bool exists(WindowId id) const { return window(id) != nullptr; }

    // The window of class T, created hidden with its load handler on first touch.
    template <class T, class... Args> T &touch(Args &&...args)
    {
        QPointer<QWidget> &slot = m_slots[size_t(T::Id)];
        if (slot)
            return static_cast<T &>(*slot);
        // A load handler may unload its window at once; it is deleted only later, so the
        // caller still gets a valid window.
        T *w = new T(std::forward<Args>(args)...);
        slot = w;
        w->Form_Load();
        return *w;
    }
    template <class T> T *find() const { return static_cast<T *>(window(T::Id)); }

    // Closes the window (running its unload handler) when it exists.
    void unload(WindowId id)
    {
        if (auto *form = dynamic_cast<Unloadable *>(window(id)))
            form->unloadForm();
    }
    // A window on its way out leaves the registry before it is deleted.
    void forget(WindowId id) { m_slots[size_t(id)] = nullptr; }
    int count() const
    {
        int n = 0;
        for (const QPointer<QWidget> &w : m_slots)
            n += w ? 1 : 0;
        return n;
    }
    // Deletes every window still there, the last WindowId first (dialogs before the views
    // that own them); a window deleted with its owner is not deleted twice.
    void deleteAll()
    {
        for (int i = kWindowCount - 1; i >= 0; --i)
            delete m_slots[size_t(i)].data();
    }

private:
    std::array<QPointer<QWidget>, kWindowCount> m_slots;
};

} // namespace quorvel
