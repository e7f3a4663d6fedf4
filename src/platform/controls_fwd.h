#pragma once
// The controls a window class holds by pointer, declared ahead: Qt's widgets
// and our own. A window's header includes this one file; its .cpp includes
// the headers that define the controls it builds.

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidgetItem;

namespace platform {
class ColumnFitter;
class ComboBox;
class DatePicker;
class FlexGrid;
class KeyedTree;
class ListBox;
}  // namespace platform
