#pragma once
// What the window tests share: readable QString failures and finding widgets by object name.

#include <QListWidget>
#include <QObject>
#include <QString>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace ambertide::testing {

template <typename T = QWidget> T* child(const QObject* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The row of the queue list that shows the item, or -1.
inline int rowOf(const QListWidget& list, const std::string& id) {
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(Qt::UserRole).toString().toStdString() == id) {
            return row;
        }
    }
    return -1;
}

} // namespace ambertide::testing
