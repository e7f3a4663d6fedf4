#pragma once
// Controls where Qt lacks the classic behaviour: a tree whose nodes are found
// by key, a date picker that can be empty, and combo and list boxes that keep
// a number with each entry. The month calendar and tabs are Qt's own.
#include <QComboBox>
#include <QDate>
#include <QIcon>
#include <QListWidget>
#include <QMap>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "files/described_error.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace platform {

// A control used in a way it refuses (a key used twice, a missing node, a
// value out of range). The description is the classic one.
class ControlError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

// A tree whose nodes carry unique keys; nodes are counted in the order they
// were added (the classic node index).
class KeyedTree : public QTreeWidget {
public:
    explicit KeyedTree(QWidget* parent = nullptr);

    // Adds a node under the node keyed `parentKey`, or as a root when
    // `parentKey` is empty. `image` names an entry of the image list (it may be
    // empty). Throws ControlError for a key already used or a parent key that
    // names no node.
    QTreeWidgetItem* addNode(const QString& parentKey, const QString& key, const QString& text,
                             const QString& image = QString());
    // The node with `key`, or nullptr.
    QTreeWidgetItem* node(const QString& key) const;
    // Every node in the order it was added.
    QList<QTreeWidgetItem*> nodes() const;
    int nodeCount() const { return int(order_.size()); }
    // Removes the node and everything under it.
    void removeNode(const QString& key);
    void clearNodes();

    static QString keyOf(const QTreeWidgetItem* item);
    static QString imageOf(const QTreeWidgetItem* item);
    // The parent node's key; empty for a root.
    static QString parentKeyOf(const QTreeWidgetItem* item);

    // The pictures nodes name by their image key.
    void setImageList(const QMap<QString, QIcon>& images);

    // Check boxes in front of every node.
    void setCheckBoxes(bool on);
    bool checkBoxes() const { return checkBoxes_; }
    static bool isChecked(const QTreeWidgetItem* item);
    static void setChecked(QTreeWidgetItem* item, bool on);

    // Runs when the user (or the code) ticks or clears a node's box.
    std::function<void(QTreeWidgetItem*)> onNodeCheck;

private:
    QHash<QString, QTreeWidgetItem*> byKey_;
    QList<QTreeWidgetItem*> order_;
    QMap<QString, QIcon> images_;
    bool checkBoxes_ = false;
};

// A date picker whose value may be empty: with a check box, clearing the box
// empties the value. Dates from 1000-01-01 to 9999-12-31, shown as
// "yyyy-MM-dd" unless set otherwise.
class DatePicker : public QWidget {
public:
    explicit DatePicker(QWidget* parent = nullptr);

    void setCheckBox(bool on);
    bool hasCheckBox() const;

    // The date, or nothing when the check box is cleared.
    std::optional<QDate> value() const;
    // An empty value clears the check box and keeps the date shown; it needs
    // the check box. A date outside the range is refused. Both refusals throw
    // ControlError.
    void setValue(std::optional<QDate> value);
    // The date shown, whether or not the box is ticked.
    QDate date() const;

    void setRange(const QDate& min, const QDate& max);
    QDate minimumDate() const;
    QDate maximumDate() const;
    void setDisplayFormat(const QString& format);

    QDateEdit* edit() const { return edit_; }

    // Run when the value changes (the date or the check box) and on a double
    // click.
    std::function<void()> onChange;
    std::function<void()> onDoubleClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void fitEdit();
    // Takes the date typed over the whole box, or refuses it with a box and
    // keeps it for mending (false).
    bool takeTyped();
    // Moves the focus to the control after the picker (or before it).
    void leave(bool forward);
    QCheckBox* check_;
    QDateEdit* edit_;
    QLineEdit* typed_;
    bool settingValue_ = false;
};

// Combo box that keeps a number with each entry (the classic ItemData).
class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget* parent = nullptr);
    void addItemWithData(const QString& text, qint64 data = 0);
    qint64 dataAt(int index) const;
    void setDataAt(int index, qint64 data);
    // The first entry carrying `data`, or -1.
    int indexOfData(qint64 data) const;
};

// List box that keeps a number with each entry.
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);
    void addItemWithData(const QString& text, qint64 data = 0);
    qint64 dataAt(int index) const;
    void setDataAt(int index, qint64 data);
    int indexOfData(qint64 data) const;
    QString textAt(int index) const;
};

}  // namespace platform
