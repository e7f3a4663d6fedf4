#include "platform/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPointer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/deferred.h"
#include "platform/msgbox.h"
#include "values/values.h"

namespace platform {
namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;
constexpr int kDataRole = Qt::UserRole;
}  // namespace

// ---- KeyedTree -------------------------------------------------------------

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!checkBoxes_ || column != 0) return;
        // itemChanged fires for text changes too; only a changed tick counts.
        const bool now = isChecked(item);
        if (item->data(0, kCheckedRole).toBool() == now) return;
        item->setData(0, kCheckedRole, now);
        if (onNodeCheck) onNodeCheck(item);
    });
}

QTreeWidgetItem* KeyedTree::addNode(const QString& parentKey, const QString& key, const QString& text,
                                    const QString& image) {
    if (!key.isEmpty() && byKey_.contains(key)) throw ControlError(QStringLiteral("集合中的关键字不唯一"));
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = node(parentKey);
        if (!parent) throw ControlError(QStringLiteral("元素没有找到"));
    }
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setData(0, kKeyRole, key);
    item->setData(0, kImageRole, image);
    if (!image.isEmpty() && images_.contains(image)) item->setIcon(0, images_.value(image));
    if (checkBoxes_) {
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kCheckedRole, false);
    }
    if (parent) parent->addChild(item);
    else addTopLevelItem(item);
    // A node without a key is counted but cannot be found by key.
    if (!key.isEmpty()) byKey_.insert(key, item);
    order_.append(item);
    return item;
}

QTreeWidgetItem* KeyedTree::node(const QString& key) const { return byKey_.value(key, nullptr); }

QList<QTreeWidgetItem*> KeyedTree::nodes() const { return order_; }

void KeyedTree::removeNode(const QString& key) {
    QTreeWidgetItem* item = node(key);
    if (!item) throw ControlError(QStringLiteral("元素没有找到"));
    QList<QTreeWidgetItem*> gone{item};
    for (int i = 0; i < gone.size(); ++i)
        for (int c = 0; c < gone[i]->childCount(); ++c) gone.append(gone[i]->child(c));
    for (auto* g : gone) {
        byKey_.remove(keyOf(g));
        order_.removeOne(g);
    }
    delete item;
}

void KeyedTree::clearNodes() {
    clear();
    byKey_.clear();
    order_.clear();
}

QString KeyedTree::keyOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kKeyRole).toString() : QString();
}
QString KeyedTree::imageOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toString() : QString();
}
QString KeyedTree::parentKeyOf(const QTreeWidgetItem* item) {
    return item && item->parent() ? keyOf(item->parent()) : QString();
}

void KeyedTree::setImageList(const QMap<QString, QIcon>& images) {
    images_ = images;
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it) {
        const QString img = imageOf(*it);
        (*it)->setIcon(0, images_.value(img));
    }
}

void KeyedTree::setCheckBoxes(bool on) {
    checkBoxes_ = on;
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it) {
        if (on) {
            (*it)->setData(0, kCheckedRole, false);
            (*it)->setCheckState(0, Qt::Unchecked);
        } else {
            (*it)->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

bool KeyedTree::isChecked(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

void KeyedTree::setChecked(QTreeWidgetItem* item, bool on) {
    if (item) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// ---- DatePicker ------------------------------------------------------------

DatePicker::DatePicker(QWidget* parent)
    : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(check_);
    lay->addWidget(edit_, 1);
    check_->setChecked(true);
    check_->hide();
    edit_->setCalendarPopup(true);
    edit_->setDateRange(QDate(1000, 1, 1), QDate(9999, 12, 31));
    edit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit_->setDate(QDate::currentDate());
    fitEdit();
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    if (auto* le = edit_->findChild<QLineEdit*>()) le->installEventFilter(this);
    // A whole date typed over the selected box is gathered here, over the
    // editor, and taken whole when the user leaves it: the editor itself
    // would fit each character into its sections and keep a part of the old
    // date.
    typed_ = new QLineEdit(this);
    typed_->hide();
    typed_->installEventFilter(this);
    connect(typed_, &QLineEdit::returnPressed, this, [this] { takeTyped(); });
    connect(edit_, &QDateEdit::dateChanged, this, [this] { changed(); });
    connect(check_, &QCheckBox::toggled, this, [this](bool on) {
        edit_->setEnabled(on);
        changed();
    });
}

void DatePicker::changed() {
    if (!settingValue_ && onChange) onChange();
}

void DatePicker::setCheckBox(bool on) {
    check_->setVisible(on);
    if (!on) check_->setChecked(true);
}

bool DatePicker::hasCheckBox() const { return !check_->isHidden(); }

std::optional<QDate> DatePicker::value() const {
    if (hasCheckBox() && !check_->isChecked()) return std::nullopt;
    return edit_->date();
}

void DatePicker::setValue(std::optional<QDate> v) {
    if (!v) {
        if (!hasCheckBox()) throw ControlError(QStringLiteral("无效的属性值"));
        check_->setChecked(false);
        return;
    }
    if (!v->isValid() || *v < edit_->minimumDate() || *v > edit_->maximumDate())
        throw ControlError(QStringLiteral("无效的属性值"));
    const bool changes = edit_->date() != *v || !check_->isChecked();
    settingValue_ = true;
    edit_->setDate(*v);
    check_->setChecked(true);
    settingValue_ = false;
    if (changes && onChange) onChange();
}

QDate DatePicker::date() const { return edit_->date(); }

void DatePicker::setRange(const QDate& min, const QDate& max) { edit_->setDateRange(min, max); }
QDate DatePicker::minimumDate() const { return edit_->minimumDate(); }
QDate DatePicker::maximumDate() const { return edit_->maximumDate(); }
void DatePicker::setDisplayFormat(const QString& format) {
    edit_->setDisplayFormat(format);
    fitEdit();
}

void DatePicker::fitEdit() {
    // The editor's own hint leaves out the margins its text box keeps on
    // either side of the text, so a picker laid out at that hint scrolls its
    // date by a pixel or two.
    edit_->setMinimumWidth(0);
    edit_->setMinimumWidth(edit_->sizeHint().width() + 4);
}

bool DatePicker::takeTyped() {
    if (typed_->isHidden()) return true;
    const QString text = typed_->text().trimmed();
    const std::optional<QDate> date = values::parseDate(text);
    if (!date || *date < edit_->minimumDate() || *date > edit_->maximumDate()) {
        msgBox(QStringLiteral("“%1”不是日期，请按%2输入！").arg(text, edit_->displayFormat()));
        return false;
    }
    // Taken by Enter, the box keeps the focus; hidden while it still held
    // it, the typed text would hand it on to the next control. Taken on the
    // way out, the focus is where the user sent it and stays there.
    if (typed_->hasFocus()) edit_->setFocus();
    typed_->hide();
    setValue(*date);
    return true;
}

namespace {

// Eats the click whose press took the focus from a date box whose typed
// date was just refused: the button or box clicked must not act on the date
// still shown. Only the press that follows at once is eaten, with its
// release; a release that a message box swallowed is not waited for.
class RefusedClick : public QObject {
public:
    RefusedClick() {
        qApp->installEventFilter(this);
        later(this, [this] {
            if (state_ == WaitingPress) done();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Widgets only: the window's own mouse handling keeps its bookkeeping.
        if (!watched->isWidgetType() || state_ == Done) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonDblClick:
            if (state_ != WaitingPress) return false;
            state_ = WaitingRelease;
            if (QGuiApplication::mouseButtons() == Qt::NoButton) done();
            return true;
        case QEvent::MouseButtonRelease:
            if (state_ != WaitingRelease) return false;
            done();
            return true;
        default: return false;
        }
    }

private:
    enum State { WaitingPress, WaitingRelease, Done };
    void done() {
        state_ = Done;
        qApp->removeEventFilter(this);
        deleteLater();
    }
    State state_ = WaitingPress;
};

// Tab and Shift+Tab, as any box takes them; with Ctrl or Alt they are the
// window's.
std::optional<bool> tabDirection(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return std::nullopt;
    if (key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier)))
        return false;
    if (key.key() == Qt::Key_Tab) return true;
    return std::nullopt;
}

}  // namespace

void DatePicker::leave(bool forward) {
    // The editor's own Tab walks its year, month and day; the picker is one
    // stop, left in one press for the control before or after it in the
    // window's order (within its MDI child, as Qt's own Tab keeps).
    QWidget* top = this;
    while (top->parentWidget() && !top->isWindow() && top->windowType() != Qt::SubWindow) top = top->parentWidget();
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from)) from = edit_;
    const auto step = [forward](QWidget* w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* w = step(from); w && w != from; w = step(w)) {
        if (w == this || isAncestorOf(w) || !top->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy()) continue;
        if (!w->isVisibleTo(top) || !w->isEnabled()) continue;
        // A typed date is taken (or refused) as the focus leaves the typed
        // text, like a click elsewhere.
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == typed_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                edit_->setFocus();
                typed_->hide();
                return true;
            }
            if (const auto forward = tabDirection(*key)) {
                leave(*forward);
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut && !typed_->isHidden()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            switch (reason) {
            case Qt::MouseFocusReason: case Qt::TabFocusReason: case Qt::BacktabFocusReason: case Qt::ShortcutFocusReason:
                // Refused, the focus comes back for the date to be mended;
                // taken, it stays where the user sent it.
                if (!takeTyped()) {
                    typed_->setFocus();
                    if (reason == Qt::MouseFocusReason) new RefusedClick;
                }
                break;
            default: break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!typed_->isHidden()) {
            // Keys that still reach the editor belong to the typed text.
            QCoreApplication::sendEvent(typed_, key);
            return true;
        }
        if (const auto forward = tabDirection(*key)) {
            leave(*forward);
            return true;
        }
        const QLineEdit* line = edit_->findChild<QLineEdit*>();
        const QString t = key->text();
        const bool printable = !t.isEmpty() && t.at(0).isPrint();
        if (printable && line && !line->text().isEmpty() && line->selectedText() == line->text()) {
            typed_->setGeometry(edit_->geometry());
            typed_->setFont(edit_->font());
            typed_->setText(t);
            typed_->show();
            typed_->raise();
            typed_->setFocus();
            return true;
        }
    }
    // After the editor has taken the new font into its own hint.
    if (watched == edit_ && event->type() == QEvent::FontChange)
        later(this, [this] { fitEdit(); });
    if (event->type() == QEvent::MouseButtonDblClick && onDoubleClick) onDoubleClick();
    // Digits typed into a section replace it, as in a classic date picker;
    // Qt would insert them after the cursor and refuse the over-long number.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::FocusIn) {
        later(edit_, [e = QPointer<QDateEdit>(edit_)] {
            if (e && e->hasFocus()) e->setSelectedSection(e->currentSection());
        });
    }
    return QWidget::eventFilter(watched, event);
}

// ---- ComboBox / ListBox ----------------------------------------------------

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

void ComboBox::addItemWithData(const QString& text, qint64 data) { addItem(text, QVariant::fromValue(data)); }
qint64 ComboBox::dataAt(int index) const { return itemData(index, kDataRole).toLongLong(); }
void ComboBox::setDataAt(int index, qint64 data) { setItemData(index, QVariant::fromValue(data), kDataRole); }
int ComboBox::indexOfData(qint64 data) const {
    for (int i = 0; i < count(); ++i)
        if (dataAt(i) == data) return i;
    return -1;
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

void ListBox::addItemWithData(const QString& text, qint64 data) {
    auto* item = new QListWidgetItem(text, this);
    item->setData(kDataRole, QVariant::fromValue(data));
}
qint64 ListBox::dataAt(int index) const {
    const auto* it = item(index);
    return it ? it->data(kDataRole).toLongLong() : 0;
}
void ListBox::setDataAt(int index, qint64 data) {
    if (auto* it = item(index)) it->setData(kDataRole, QVariant::fromValue(data));
}
int ListBox::indexOfData(qint64 data) const {
    for (int i = 0; i < count(); ++i)
        if (dataAt(i) == data) return i;
    return -1;
}
QString ListBox::textAt(int index) const {
    const auto* it = item(index);
    return it ? it->text() : QString();
}

}  // namespace platform
