#include "platform/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace platform {
namespace {
QPointer<QMdiArea> g_mdi;
ModalHook g_modalHook;
std::map<std::type_index, QPointer<QWidget>>& registry() {
    static std::map<std::type_index, QPointer<QWidget>> r;
    return r;
}
}  // namespace

void setMdiArea(QMdiArea* area) {
    g_mdi = area;
    if (!area || area->property("ql_maximises").toBool()) return;
    area->setProperty("ql_maximises", true);
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow* sub) {
        auto* f = sub ? dynamic_cast<Form*>(sub->widget()) : nullptr;
        if (f && f->maximisedWhenActive() && !sub->isMaximized()) sub->showMaximized();
    });
}
QMdiArea* mdiArea() { return g_mdi; }
void setModalHook(ModalHook hook) { g_modalHook = std::move(hook); }

QWidget* FormRegistry::find(std::type_index t) {
    auto it = registry().find(t);
    return it == registry().end() ? nullptr : it->second.data();
}
void FormRegistry::put(std::type_index t, QWidget* w) { registry()[t] = w; }
void FormRegistry::remove(QWidget* w) {
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->second == w || it->second.isNull()) it = registry().erase(it);
        else ++it;
    }
}
QList<QWidget*> FormRegistry::all() {
    QList<QWidget*> out;
    for (auto& [t, w] : registry())
        if (w) out << w.data();
    return out;
}

void unloadAllForms(QWidget* keep) {
    for (QWidget* w : FormRegistry::all()) {
        if (w == keep) continue;
        if (auto* f = dynamic_cast<Form*>(w)) f->unload();
    }
}

Form::Form(QWidget* parent) : QWidget(parent) {}
Form::~Form() { FormRegistry::remove(this); }

void Form::showModal() {
    if (sub_) {
        // A window that lives in the MDI area cannot also be modal; show it
        // on its own for the modal run.
        sub_->setWidget(nullptr);
        sub_->deleteLater();
        sub_ = nullptr;
        setParent(nullptr);
    }
    setWindowModality(Qt::ApplicationModal);
    ++modalDepth_;
    show();
    if (g_modalHook) {
        g_modalHook(*this);
        if (isVisible()) hide();
    } else {
        QEventLoop loop;
        quitModal_ = [&loop] { loop.quit(); };
        if (isVisible()) loop.exec();
        quitModal_ = nullptr;
    }
    --modalDepth_;
    setWindowModality(Qt::NonModal);
}

void Form::showChild() {
    if (g_mdi && !sub_ && !isModalShowing()) {
        sub_ = g_mdi->addSubWindow(this);
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (sub_) {
        sub_->show();
        g_mdi->setActiveSubWindow(sub_);
    }
    show();
    raise();
}

void Form::hideForm() {
    if (sub_) sub_->hide();
    hide();
}

void Form::unload() {
    if (unloading_) return;
    unloading_ = true;
    hideForm();
    FormRegistry::remove(this);
    if (sub_) {
        sub_->setWidget(nullptr);
        sub_->deleteLater();
        sub_ = nullptr;
    }
    deleteLater();
}

void Form::closeEvent(QCloseEvent* e) {
    if (!unloading_ && !queryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    if (!unloading_) unload();
}

void Form::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (quitModal_) quitModal_();
}

}  // namespace platform
