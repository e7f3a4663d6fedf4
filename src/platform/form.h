#pragma once
// Windows: one instance per window class, shown as an MDI child of the main
// window or modally. A test drives a modal window through the modal hook
// instead of a nested event loop.
#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <typeindex>

class QMdiArea;


namespace platform {

class Form : public QWidget {
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The window's tag: a mode ("新增", "查看", ...) or a value a caller leaves.
    QString tag;

    // Shows the window modally and returns when it is hidden or unloaded.
    void showModal();
    // Shows the window as a child of the main window (or on its own when no
    // main window exists) and brings it to the front.
    void showChild();
    bool isModalShowing() const { return modalDepth_ > 0; }
    // Closes the window and releases its one instance; the next use makes a
    // new one.
    void unload();
    // Hides the window and ends a modal showing (the window stays loaded).
    void hideForm();

    // The window's activation routine, run by the window itself after it is
    // first shown and after a modal child it opened has closed.
    virtual void activate() {}

    QMdiSubWindow* subWindow() const { return sub_; }

    // What the main window's window list adds to the caption to tell this
    // window from another of the same caption (a record's number); empty
    // when the caption says enough.
    virtual QString windowMenuDetail() const { return {}; }
    // Tells whatever names the window (the main window's title) that its
    // detail changed: a window whose detail follows its record calls it
    // whenever the record's number or the mode changes.
    void nameChanged();

    // A child window that fills the main window's client area whenever it
    // becomes the active child again, also after another child was closed.
    void setMaximisedWhenActive(bool on) { maximisedWhenActive_ = on; }
    bool maximisedWhenActive() const { return maximisedWhenActive_; }

protected:
    // Return false to keep the window open (the classic QueryUnload).
    virtual bool queryUnload() { return true; }
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend class FormRegistry;
    int modalDepth_ = 0;
    bool unloading_ = false;
    bool maximisedWhenActive_ = false;
    QPointer<QMdiSubWindow> sub_;
    // The child window that was active when this one was shown; closing this
    // one returns there.
    QPointer<Form> opener_;
    std::function<void()> quitModal_;
};

// The event a child window's sub-window receives when the window's name
// changed (Form::nameChanged).
QEvent::Type nameChangeEvent();

// The main window's MDI area, where child windows live.
void setMdiArea(QMdiArea* area);
QMdiArea* mdiArea();

// Arranges the child windows inside the area as it is: side by side, or
// overlapping from the top left corner. Unlike QMdiArea's own tiling, the
// main window never grows to make room. Side by side, no window covers
// another: where the area is too small for the windows' least sizes, the
// tiles run past it and the area scrolls. Cascaded, a child that cannot
// shrink to its share keeps its minimum size and stays inside the area
// where it fits.
void tileChildWindows(QMdiArea& area);
void cascadeChildWindows(QMdiArea& area);
// The tiles for windows in an area, given the least size of each: as many
// columns as the square root of their number rounded up, rows filled left to
// right; the last row's tiles are wider when it holds fewer. A window whose
// even share is smaller than it can be gets the room it needs from its
// neighbours' shares, where they have it to give; where they have not, each
// tile of that row (or each row) is as large as its window needs, and the
// tiles together are larger than the area.
QList<QRect> tileRects(const QSize& area, const QList<QSize>& least);

// Test hook for modal windows: called with the window once it is shown; the
// hook drives it. If the window is still showing when the hook returns, it is
// hidden. An empty function restores the real modal loop.
using ModalHook = std::function<void(Form&)>;
void setModalHook(ModalHook hook);

class FormRegistry {
public:
    static QWidget* find(std::type_index t);
    static void put(std::type_index t, QWidget* w);
    static void remove(QWidget* w);
    // Every loaded window (for log-out, which closes all children).
    static QList<QWidget*> all();
};

// The one instance of window class T, created on first use.
template <class T>
T& form() {
    if (auto* w = FormRegistry::find(typeid(T))) return *static_cast<T*>(w);
    auto* w = new T();
    FormRegistry::put(typeid(T), w);
    return *w;
}

template <class T>
T* loadedForm() {
    return static_cast<T*>(FormRegistry::find(typeid(T)));
}

template <class T>
void unloadForm() {
    if (auto* w = loadedForm<T>()) w->unload();
}

// Unloads every loaded window except `keep`.
void unloadAllForms(QWidget* keep = nullptr);

}  // namespace platform
